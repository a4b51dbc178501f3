// Settings files from the window: Ctrl+S and Ctrl+O with the platform's file
// dialogs, the same two actions in the window's context menu, and a file
// dropped onto the window.

#include "settings/current_choice.h"
#include "ui/motor_current_dialog.h"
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
    auto *save = new QAction(QStringLiteral("Save Settings..."), this);
    save->setObjectName(QStringLiteral("ActionSaveSettings"));
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] {
        // A name from the identification in the last folder used; a name
        // without an extension gets the settings files' own.
        QFileDialog dialog(this, QStringLiteral("Save Settings"), QString(), FileFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("tmc262"));
        const QFileInfo suggested(suggestedSettingsPath());
        dialog.setDirectory(suggested.path());
        dialog.selectFile(suggested.fileName());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        QString path = dialog.selectedFiles().first();
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".tmc262");
        saveSettings(path);
    });
    auto *open = new QAction(QStringLiteral("Open Settings..."), this);
    open->setObjectName(QStringLiteral("ActionOpenSettings"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Settings"),
                                                          QFileInfo(suggestedSettingsPath()).path(), FileFilter);
        if (!path.isEmpty())
            openSettings(path);
    });
    // The motor current in amperes.
    auto *current = new QAction(QStringLiteral("Motor Current..."), this);
    current->setObjectName(QStringLiteral("ActionMotorCurrent"));
    current->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(current, &QAction::triggered, this, [this] {
        MotorCurrentDialog dialog(m_model, this);
        if (dialog.exec() == QDialog::Accepted)
            setMotorCurrent(dialog.driveAmperes(), dialog.holdAmperes());
    });
    addActions({open, save, current});
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setAcceptDrops(true);
}

QStringList SettingsWindow::setMotorCurrent(double driveAmperes, std::optional<double> holdAmperes)
{
    // Chosen again on the settings as they are now: a read may have come
    // in while the dialog was open.
    QString problem;
    const QStringList chosen = applyMotorCurrent(m_model, driveAmperes, holdAmperes, &problem);
    showModel();
    if (!problem.isEmpty())
        showMessage(problem);
    return chosen;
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
    const QString folder = m_settingsPath.isEmpty() ? QDir::currentPath() : QFileInfo(m_settingsPath).path();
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
    showSettings(*settings, shownFileName(path));
    return true;
}

void SettingsWindow::showSettings(const DriverSettings &settings, const QString &fileName)
{
    const QStringList changes = m_model.openSettings(settings);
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
