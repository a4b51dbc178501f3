#include "ui/edit_history.h"

#include "settings/setting_table.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUndoCommand>
#include <QUndoStack>

#include <utility>

// A step: the model before and after it. Steps of one source that is still
// being typed into merge; a merged step that ends where it began is gone.
class SettingsStep : public QUndoCommand
{
public:
    static constexpr int Id = 1;

    SettingsStep(EditHistory &history, const SettingsModel &before, const SettingsModel &after, const QString &text,
                 const QObject *source, bool open)
        : m_history(history), m_before(before), m_after(after), m_source(source), m_open(open)
    {
        // The menu's text shows an & in the name instead of taking it as
        // a mnemonic.
        setText(text + u'\n' + QString(text).replace(u'&', QStringLiteral("&&")));
    }

    int id() const override { return Id; }

    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const SettingsStep *>(other);
        if (!m_open || !m_source || next->m_source != m_source)
            return false;
        m_after = next->m_after;
        m_open = next->m_open;
        setObsolete(EditHistory::showsSame(m_before, m_after));
        return true;
    }

    void undo() override
    {
        m_open = false;   // keys typed after an undo are a step of their own
        m_history.restore(m_before);
    }

    void redo() override
    {
        if (std::exchange(m_done, true))   // the first redo is the edit itself, already made
            m_history.restore(m_after);
    }

    bool isOpenFor(const QObject *source) const { return m_open && m_source == source; }
    void close() { m_open = false; }

private:
    EditHistory &m_history;
    SettingsModel m_before;
    SettingsModel m_after;
    const QObject *m_source;
    bool m_open;
    bool m_done = false;
};

EditHistory::EditHistory(SettingsModel &model, std::function<void()> show, QObject *parent)
    : QObject(parent), m_model(model), m_show(std::move(show)), m_stack(new QUndoStack(this))
{
    m_stack->setUndoLimit(StepLimit);
}

EditHistory::~EditHistory() = default;

bool EditHistory::showsSame(const SettingsModel &a, const SettingsModel &b)
{
    if (a.settings() != b.settings() || a.identification != b.identification)
        return false;
    for (const SettingEntry &entry : settingEntries()) {
        if (entry.spin && !(a.*entry.spin == b.*entry.spin))
            return false;
        if (entry.list && !(a.*entry.list == b.*entry.list))
            return false;
        if (entry.check && !(a.*entry.check == b.*entry.check))
            return false;
        if (entry.senseResistor && !(a.senseResistor == b.senseResistor))
            return false;
    }
    // The captions and displays the controls' values do not fix.
    for (SettingsModel::LabelControl SettingsModel::*label :
         {&SettingsModel::drivePeak, &SettingsModel::driveRms, &SettingsModel::holdRms,
          &SettingsModel::hysteresisDecrementCaption, &SettingsModel::hysteresisEndCaption,
          &SettingsModel::hysteresisStartCaption, &SettingsModel::driverOffWarning, &SettingsModel::driverOffHint,
          &SettingsModel::steppingOffWarning})
        if (!(a.*label == b.*label))
            return false;
    return true;
}

void EditHistory::record(const SettingsModel &before, const QString &text, const QObject *source, bool open)
{
    SettingsStep *top = topStep();
    const bool joins = top && m_stack->index() == m_stack->count() && top->isOpenFor(source);
    // Another source's step, or one after an undo, ends the open step.
    if (top && !joins)
        top->close();
    // A step of its own that changes nothing is no step; one that joins an
    // open step may bring it back to where it began, which removes it.
    if (!joins && showsSame(before, m_model))
        return;
    m_stack->push(new SettingsStep(*this, before, m_model, text, source, open));
}

void EditHistory::commit(const QObject *source)
{
    if (SettingsStep *top = topStep(); top && top->isOpenFor(source))
        top->close();
}

SettingsStep *EditHistory::topStep() const
{
    // The stack hands out its steps as const; they are this history's own.
    if (m_stack->index() == 0)
        return nullptr;
    return const_cast<SettingsStep *>(static_cast<const SettingsStep *>(m_stack->command(m_stack->index() - 1)));
}

void EditHistory::clear()
{
    m_stack->clear();
}

QAction *EditHistory::createUndoAction(QObject *parent) const
{
    return m_stack->createUndoAction(parent, QStringLiteral("&Undo"));
}

QAction *EditHistory::createRedoAction(QObject *parent) const
{
    return m_stack->createRedoAction(parent, QStringLiteral("&Redo"));
}

void EditHistory::restore(const SettingsModel &state)
{
    m_model = state;
    m_show();
}

namespace {

// The toolkit's line edit claims Ctrl+Z and its redo whenever it has the
// focus. With nothing to take back there, the keys are kept from the box:
// unclaimed, they reach the actions.
class BoxUndoKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        if (!undo && !key->matches(QKeySequence::Redo))
            return false;
        // A spin box or a list hands the keys to its line edit itself.
        const auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit)
            edit = watched->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
        if (!edit || edit->isReadOnly())
            return false;
        return undo ? !edit->isUndoAvailable() : !edit->isRedoAvailable();
    }
};

}  // namespace

void routeBoxUndoKeys(QWidget *form)
{
    auto *keys = new BoxUndoKeys(form);
    for (QWidget *box : form->findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(box) || qobject_cast<QAbstractSpinBox *>(box) || qobject_cast<QComboBox *>(box))
            box->installEventFilter(keys);
    }
}
