#pragma once
// The undo history of the settings: each step holds the whole model before
// and after it, so an undo or a redo puts back the exact state (words,
// shadow words, every control with its enabled and shown states, captions,
// the identification and its bytes) without running a rule again, which
// could land elsewhere than where the edit started.
//
// Kept in the settings layer (Qt Core) rather than as the toolkit's undo
// stack, which lives in Qt GUI: the model's sessions are undone and tested
// without a window, and the window only binds its actions to it.

#include "settings/settings_model.h"

#include <QString>

#include <cstddef>
#include <vector>

class SettingsHistory
{
public:
    // At most this many steps are kept; the oldest go first. A step holds
    // two models of a few kilobytes.
    static constexpr std::size_t StepLimit = 1000;

    // Records the step from `before` to `after`, named `text` ("Drive Current
    // Scale"); the steps undone before it can no longer be redone. A step
    // that changes nothing is not recorded: false.
    bool push(const SettingsModel &before, const SettingsModel &after, const QString &text);

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }
    // The name of the step an undo or a redo would take back or make again;
    // empty when there is none.
    QString undoText() const { return canUndo() ? m_steps[m_done - 1].text : QString(); }
    QString redoText() const { return canRedo() ? m_steps[m_done].text : QString(); }

    // The state to show after taking back the last step done, or after
    // making the next step undone again. Only when canUndo() or canRedo().
    const SettingsModel &undo() { return m_steps[--m_done].before; }
    const SettingsModel &redo() { return m_steps[m_done++].after; }

    std::size_t count() const { return m_steps.size(); }
    void clear();

private:
    struct Step {
        SettingsModel before;
        SettingsModel after;
        QString text;
    };
    std::vector<Step> m_steps;
    std::size_t m_done = 0;   // the steps before this index are done, the rest undone
};
