#pragma once
// The history of the window's settings on the toolkit's undo stack: every
// edit of a control, a read, an opened file, a motor current choice, a
// tuning, the advanced fields' OK and a return to the board's settings is a
// step, which Undo takes back and Redo makes again. Each step holds the
// whole model before and after it, so taking one back shows exactly what
// the window showed before it (words, shadow words, every control with its
// enabled and shown states, captions, the identification and its bytes)
// without running a rule again, which could land elsewhere than where the
// edit started. A value being typed is one step once committed; a step
// that changes nothing the window shows or sends records nothing.

#include "settings/settings_model.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QWidget;
class QUndoStack;
class SettingsStep;

class EditHistory : public QObject
{
    Q_OBJECT
public:
    // At most this many steps are kept; the oldest go first. A step holds
    // two models of a few kilobytes.
    static constexpr int StepLimit = 1000;

    // Steps change `model`, then call `show` to show it.
    EditHistory(SettingsModel &model, std::function<void()> show, QObject *parent = nullptr);
    ~EditHistory() override;

    // The step from `before` to the model as it stands now, named `text`,
    // from `source` (the control edited; none for an action). A step still
    // open (a value being typed: `open`) takes the next steps of the same
    // source into it, until it is committed or another step comes.
    void record(const SettingsModel &before, const QString &text, const QObject *source = nullptr, bool open = false);
    // The typed entry of `source` is committed: its open step is closed.
    void commit(const QObject *source);
    // Forgets every step (start-up).
    void clear();

    // The undo and redo actions, their texts and enabled states the stack's
    // ("&Undo Drive Current Scale").
    QAction *createUndoAction(QObject *parent) const;
    QAction *createRedoAction(QObject *parent) const;
    QUndoStack *stack() const { return m_stack; }

    // Whether two states show and send the same.
    static bool showsSame(const SettingsModel &a, const SettingsModel &b);

private:
    friend class SettingsStep;
    void restore(const SettingsModel &state);
    SettingsStep *topStep() const;

    SettingsModel &m_model;
    std::function<void()> m_show;
    QUndoStack *m_stack;
};

// Ctrl+Z and its redo inside a box whose text has keys of its own to take
// back go to the box; with nothing to take back there, they reach the
// window's Undo and Redo. For every box of `form`.
void routeBoxUndoKeys(QWidget *form);
