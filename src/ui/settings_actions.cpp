// Settings files from the window: Ctrl+S and Ctrl+O with the platform's file
// dialogs, the same two actions in the window's context menu, and a file
// dropped onto the window.

#include "settings/current_choice.h"
#include "ui/motor_current_dialog.h"
#include "ui/advanced_dialog.h"
#include "ui/tune_dialog.h"
#include "ui/settings_window.h"
#include "ui/messages.h"
#include "settings/settings_file.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

namespace {

const QString FileFilter = QStringLiteral("TMC262 settings (*.tmc262);;All files (*)");

// The one local file a drag carries, or an empty string.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

void SettingsWindow::setUpSettingsFileActions()
{
    // Save writes to the file last opened or saved, Save As asks for one.
    saveAction = new QAction(QStringLiteral("Save"), this);
    saveAction->setObjectName(QStringLiteral("ActionSaveSettings"));
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, [this] {
        if (m_settingsPath.isEmpty())
            saveAs();
        else
            saveSettings(m_settingsPath);
    });
    saveAsAction = new QAction(QStringLiteral("Save As..."), this);
    saveAsAction->setObjectName(QStringLiteral("ActionSaveSettingsAs"));
    saveAsAction->setShortcut(QKeySequence::SaveAs);
    if (saveAsAction->shortcut().isEmpty())   // where the desktop names none
        saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(saveAsAction, &QAction::triggered, this, [this] { saveAs(); });
    openAction = new QAction(QStringLiteral("Open..."), this);
    openAction->setObjectName(QStringLiteral("ActionOpenSettings"));
    openAction->setShortcut(QKeySequence::Open);
    connect(openAction, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Settings"),
                                                          QFileInfo(suggestedSettingsPath()).path(), FileFilter);
        if (!path.isEmpty())
            openSettings(path);
    });
    // The motor current in amperes.
    motorCurrentAction = new QAction(QStringLiteral("Motor Current..."), this);
    motorCurrentAction->setObjectName(QStringLiteral("ActionMotorCurrent"));
    motorCurrentAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(motorCurrentAction, &QAction::triggered, this, [this] {
        MotorCurrentDialog dialog(m_model, this);
        if (dialog.exec() == QDialog::Accepted)
            setMotorCurrent(dialog.driveAmperes(), dialog.holdAmperes());
    });
    tuneAction = new QAction(QStringLiteral("Tune from Motor..."), this);
    tuneAction->setObjectName(QStringLiteral("ActionTuneFromMotor"));
    connect(tuneAction, &QAction::triggered, this, &SettingsWindow::tuneFromMotor);
    advancedAction = new QAction(QStringLiteral("Advanced..."), this);
    advancedAction->setObjectName(QStringLiteral("ActionAdvanced"));
    connect(advancedAction, &QAction::triggered, this, &SettingsWindow::editAdvancedSettings);
    addActions({openAction, saveAction, saveAsAction, motorCurrentAction, tuneAction, advancedAction});
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setAcceptDrops(true);
}

// A name from the identification in the last folder used; a name without
// an extension gets the settings files' own. False when the dialog was
// cancelled or the save failed.
bool SettingsWindow::saveAs()
{
    QFileDialog dialog(this, QStringLiteral("Save Settings"), QString(), FileFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("tmc262"));
    const QFileInfo suggested(suggestedSettingsPath());
    dialog.setDirectory(suggested.path());
    dialog.selectFile(suggested.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString path = dialog.selectedFiles().first();
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".tmc262");
    return saveSettings(path);
}

QStringList SettingsWindow::setMotorCurrent(double driveAmperes, std::optional<double> holdAmperes)
{
    // Chosen again on the settings as they are now: a read may have come
    // in while the dialog was open.
    QString problem;
    beginStep(nullptr, QStringLiteral("Motor Current"));
    const QStringList chosen = applyMotorCurrent(m_model, driveAmperes, holdAmperes, &problem);
    endStep();
    showModel();
    if (!problem.isEmpty())
        showMessage(problem);
    return chosen;
}

void SettingsWindow::tuneFromMotor()
{
    TuneDialog dialog(m_model, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Proposed again on the settings as they are now: a read may have come
    // in while the dialog was open. One step of the history, none when it
    // changes nothing.
    QString problem;
    beginStep(nullptr, QStringLiteral("Tune from Motor"));
    if (const std::optional<ChopperTuning> tuning = proposeTuning(m_model, dialog.motor(), dialog.options(), &problem))
        m_model.applyTuning(*tuning);
    endStep();
    showModel();
    showStatus();
    if (!problem.isEmpty())
        showMessage(problem);
}

void SettingsWindow::editAdvancedSettings()
{
    AdvancedDialog dialog(m_model, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // One step, none when OK changes nothing.
    beginStep(nullptr, QStringLiteral("Advanced Settings"));
    m_model.applyAdvanced(dialog.values());
    endStep();
    showModel();
    showStatus();
}

DriverSettings SettingsWindow::currentSettings() const
{
    return m_model.settings();
}

QString SettingsWindow::suggestedSettingsPath() const
{
    // The identification's letters and digits, the rest as "_".
    QString name;
    for (const QChar c : m_model.identification.left(60)) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'.')
            name += c;
        else if (!name.endsWith(u'_'))
            name += u'_';
    }
    while (name.startsWith(u'_') || name.startsWith(u'.'))
        name.remove(0, 1);
    while (name.endsWith(u'_') || name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("settings");
    const QString folder = !m_settingsPath.isEmpty() ? QFileInfo(m_settingsPath).path()
                           : !m_lastFolder.isEmpty() ? m_lastFolder
                                                     : QDir::currentPath();
    return QDir(folder).filePath(name + QStringLiteral(".tmc262"));
}

bool SettingsWindow::saveSettings(const QString &path)
{
    // A drive scale still being typed is committed first (a shortcut leaves
    // the focus where it is).
    if (driveScaleSpinBox->hasFocus())
        onDriveScaleChanged();
    QString error;
    if (!saveSettingsFile(path, currentSettings(), &error)) {
        showMessage(error);
        return false;
    }
    m_settingsPath = path;
    m_fileSettings = currentSettings();
    rememberFile(path);
    showStatus();
    return true;
}

bool SettingsWindow::openSettings(const QString &path)
{
    QString error;
    const std::optional<DriverSettings> settings = readSettingsFile(path, &error);
    if (!settings) {
        showMessage(error);
        return false;
    }
    m_settingsPath = path;
    m_fromFile = true;
    rememberFile(path);
    showSettings(*settings, shownFileName(path));
    return true;
}

void SettingsWindow::showSettings(const DriverSettings &settings, const QString &fileName)
{
    beginStep(nullptr, QStringLiteral("Open Settings"));
    const QStringList changes = m_model.openSettings(settings);
    if (m_fromFile)   // the file as the window's rules make it is what the file holds
        m_fileSettings = m_model.settings();
    endStep();
    showModel();
    boardIdEdit->setCursorPosition(0);
    QStringList lines;
    if (!changes.isEmpty())
        lines << fileName + QStringLiteral(": the window's rules changed what the file holds:") << changes;
    if (const QStringList shown = m_model.shownInPlace(); !shown.isEmpty())
        lines << fileName + QStringLiteral(": the file holds values the window cannot show as they are:") << shown;
    if (!lines.isEmpty())
        showMessage(lines.join(u'\n'));
}

void SettingsWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void SettingsWindow::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over, so that a message box does not hold the
    // drag source.
    QTimer::singleShot(0, this, [this, path] { openSettings(path); });
}
