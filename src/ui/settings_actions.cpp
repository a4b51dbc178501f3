// Settings files from the window: Ctrl+S and Ctrl+O with the platform's file
// dialogs, the same two actions in the window's context menu, and a file
// dropped onto the window.

#include "ui/form1.h"
#include "ui/messages.h"
#include "settings/settings_file.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

namespace {

const QString kFileFilter = QStringLiteral("TMC262 settings (*.tmc262);;All files (*)");

// The one local file a drag carries, or an empty string.
QString DroppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

void TForm1::SetUpSettingsFileActions()
{
    auto *save = new QAction(QStringLiteral("Save Settings..."), this);
    save->setObjectName(QStringLiteral("ActionSaveSettings"));
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Settings"), m_settingsPath,
                                                          kFileFilter);
        if (!path.isEmpty())
            SaveSettings(path);
    });
    auto *open = new QAction(QStringLiteral("Open Settings..."), this);
    open->setObjectName(QStringLiteral("ActionOpenSettings"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Settings"), m_settingsPath,
                                                          kFileFilter);
        if (!path.isEmpty())
            OpenSettings(path);
    });
    addActions({open, save});
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setAcceptDrops(true);
}

DriverSettings TForm1::CurrentSettings() const
{
    return m_model.Settings();
}

bool TForm1::SaveSettings(const QString &path)
{
    // A drive scale still being typed is committed first (a shortcut leaves
    // the focus where it is).
    if (SpinEdit1->hasFocus())
        SpinEdit1Change(SpinEdit1);
    QString error;
    if (!SaveSettingsFile(path, CurrentSettings(), &error)) {
        ShowMessage(error);
        return false;
    }
    m_settingsPath = path;
    return true;
}

bool TForm1::OpenSettings(const QString &path)
{
    QString error;
    const std::optional<DriverSettings> settings = ReadSettingsFile(path, &error);
    if (!settings) {
        ShowMessage(error);
        return false;
    }
    m_settingsPath = path;
    ShowSettings(*settings, ShownFileName(path));
    return true;
}

void TForm1::ShowSettings(const DriverSettings &settings, const QString &fileName)
{
    const QStringList changes = m_model.OpenSettings(settings);
    ShowModel();
    Edit1->setCursorPosition(0);
    if (!changes.isEmpty())
        ShowMessage(fileName + QStringLiteral(": the window's rules changed what the file holds:\n")
                    + changes.join(u'\n'));
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over, so that a message box does not hold the
    // drag source.
    QTimer::singleShot(0, this, [this, path] { OpenSettings(path); });
}
