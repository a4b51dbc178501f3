// Undo, redo and the way back to the board's settings: the window's actions
// over the settings history (settings/settings_history.h). Each step holds
// the whole model before and after it, so taking one back shows exactly what
// the window showed before it.

#include "ui/settings_window.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Ctrl+Z and its redo inside a box whose text has keys of its own to take
// back go to the box: the toolkit's line edit claims them whenever it has
// the focus. With nothing to take back there, they undo and redo the
// window's steps instead of doing nothing.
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
        // Kept from the box, the keys stay unclaimed and reach the actions.
        return undo ? !edit->isUndoAvailable() : !edit->isRedoAvailable();
    }
};

// A step's name by the control whose edit it is.
QString controlStepText(const QString &objectName)
{
    static const std::pair<const char *, const char *> names[] = {
        {"boardIdEdit", "Identification"},
        {"senseResistorSpinBox", "R-Sense"},
        {"senseVoltageComboBox", "V-Sense"},
        {"driveScaleSpinBox", "Drive Current Scale"},
        {"holdScaleSpinBox", "Hold Current Scale"},
        {"shortProtectionCheckBox", "Short to GND Protection"},
        {"shortDelayComboBox", "Short to GND Delay Time"},
        {"chopperModeComboBox", "Chopper Mode"},
        {"blankTimeComboBox", "Blank Time"},
        {"offTimeSpinBox", "Driver off Time"},
        {"hysteresisDecrementComboBox", "Hysteresis DEC"},
        {"fastDecayTimeComboBox", "Fast Decay Time"},
        {"hysteresisEndSpinBox", "Hysteresis END"},
        {"hysteresisStartSpinBox", "Hysteresis START"},
        {"randomOffTimeCheckBox", "Random Off Time"},
        {"comparatorOffCheckBox", "Disable Current Comparator"},
        {"interpolationCheckBox", "Interpolation"},
        {"resolutionComboBox", "Microstep Resolution"},
        {"stallGuardFilterCheckBox", "stallGuard Filter"},
        {"stallGuardThresholdSpinBox", "stallGuard Threshold"},
        {"highSideSlopeComboBox", "High Side Slope"},
        {"lowSideSlopeComboBox", "Low Side Slope"},
    };
    for (const auto &[name, text] : names)
        if (objectName == QLatin1String(name))
            return QString::fromUtf8(text);
    return {};
}

}  // namespace

void SettingsWindow::setUpHistory()
{
    undoAction = new QAction(QStringLiteral("Undo"), this);
    undoAction->setObjectName(QStringLiteral("ActionUndo"));
    undoAction->setShortcut(QKeySequence::Undo);
    connect(undoAction, &QAction::triggered, this, &SettingsWindow::undo);
    redoAction = new QAction(QStringLiteral("Redo"), this);
    redoAction->setObjectName(QStringLiteral("ActionRedo"));
    // Every key the desktop gives for redo, the menu showing its first, and
    // Ctrl+Shift+Z on desktops whose first is Ctrl+Y as well.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)))
        redoKeys << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    redoAction->setShortcuts(redoKeys);
    connect(redoAction, &QAction::triggered, this, &SettingsWindow::redo);
    revertAction = new QAction(QStringLiteral("Revert to the Board's Settings"), this);
    revertAction->setObjectName(QStringLiteral("ActionRevert"));
    connect(revertAction, &QAction::triggered, this, &SettingsWindow::revertToBoardSettings);
    // On the window, so that the shortcuts work without a menu, and in its
    // context menu after the file actions.
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    addActions({separator, undoAction, redoAction, revertAction});

    // A typed entry is committed when its box says so (Return, or the focus
    // leaving it); a drive scale's commit is an edit of its own, which ends
    // the step itself.
    const auto commit = [this](const QObject *source) {
        if (m_openStep && m_openStep->source == source) {
            endStep();
            showHistory();
        }
    };
    // The sense resistor box rounds its value right after it reports the
    // focus leaving it: its commit waits for that rounding, which joins the
    // step.
    for (QAbstractSpinBox *box : findChildren<QAbstractSpinBox *>())
        connect(box, &QAbstractSpinBox::editingFinished, this, [commit, box] { commit(box); },
                box == senseResistorSpinBox ? Qt::QueuedConnection : Qt::AutoConnection);
    for (QComboBox *box : findChildren<QComboBox *>()) {
        if (box->isEditable() && box != portComboBox)
            connect(box->lineEdit(), &QLineEdit::editingFinished, this, [commit, box] { commit(box); });
    }
    connect(boardIdEdit, &QLineEdit::editingFinished, this, [commit, this] { commit(boardIdEdit); });
    auto *boxKeys = new BoxUndoKeys(this);
    for (QWidget *box : findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(box) || qobject_cast<QAbstractSpinBox *>(box) || qobject_cast<QComboBox *>(box))
            box->installEventFilter(boxKeys);
    }
    showHistory();
}

void SettingsWindow::beginStep(const QObject *source, const QString &text)
{
    if (m_openStep && (m_openStep->source != source || !source))
        endStep();
    if (m_openStep)
        return;
    QString name = text;
    if (name.isEmpty() && source)
        name = source == hysteresisEndSpinBox ? m_model.hysteresisEndCaption.text : controlStepText(source->objectName());
    m_openStep = OpenStep{m_model, source, name};
}

void SettingsWindow::endStep()
{
    if (!m_openStep)
        return;
    m_history.push(m_openStep->before, m_model, m_openStep->text);
    m_openStep.reset();
}

void SettingsWindow::undo()
{
    endStep();
    if (!m_history.canUndo())
        return;
    m_model = m_history.undo();
    showModel();
}

void SettingsWindow::redo()
{
    endStep();
    if (!m_history.canRedo())
        return;
    m_model = m_history.redo();
    showModel();
}

void SettingsWindow::revertToBoardSettings()
{
    if (!m_boardModel)
        return;
    beginStep(nullptr, revertAction->text());
    m_model = *m_boardModel;
    endStep();
    showModel();
}

void SettingsWindow::showHistory()
{
    if (!undoAction)
        return;   // still being built
    // An open step counts once it has changed something.
    const bool openChanged = m_openStep && !(m_openStep->before == m_model);
    const QString undoText = openChanged ? m_openStep->text : m_history.undoText();
    undoAction->setEnabled(openChanged || m_history.canUndo());
    undoAction->setText(undoText.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + undoText);
    // A step made since the last undo leaves nothing to redo.
    const bool redo = !openChanged && m_history.canRedo();
    redoAction->setEnabled(redo);
    const QString redoText = redo ? m_history.redoText() : QString();
    redoAction->setText(redoText.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + redoText);
    revertAction->setEnabled(m_boardModel && m_model.settings() != m_boardModel->settings());
}
