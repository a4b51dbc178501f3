// The menu bar over the controls, what the window remembers across starts
// (the port, the folder, the recent files), the title with its modified
// marker, help, and the question when modified settings would be lost at a
// close or at the session's end.

#include "link/serial_line.h"
#include "settings/shown_text.h"
#include "ui/messages.h"
#include "ui/settings_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSessionManager>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {

const QString WindowName = QStringLiteral("TMC262 Driver Setting");
// Applied when the stored list is read as well as when a file is added.
constexpr int MaxRecentFiles = 8;

// Keys of the stored values; after renaming one, what earlier runs stored under it is no longer
// found.
const QString PortKey = QStringLiteral("port");
const QString FolderKey = QStringLiteral("folder");
const QString RecentFilesKey = QStringLiteral("recentFiles");

// Some platforms bind no key to a standard action; the sequence is then empty and the fallback
// applies.
QKeySequence standardOr(QKeySequence::StandardKey key, const QKeySequence &fallback)
{
    const QKeySequence sequence(key);
    return sequence.isEmpty() ? fallback : sequence;
}

}  // namespace

void SettingsWindow::setUpMenus()
{
    // The window's own, over the layout's form: the window grows by its
    // height, the controls keep their places under it.
    menuBar()->setObjectName(QStringLiteral("menuBar"));

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(openAction);
    recentMenu = file->addMenu(QStringLiteral("Open &Recent"));
    recentMenu->setObjectName(QStringLiteral("recentMenu"));
    file->addAction(saveAction);
    file->addAction(saveAsAction);
    file->addSeparator();
    quitAction = file->addAction(QStringLiteral("&Quit"), this, [this] { close(); });
    quitAction->setObjectName(QStringLiteral("ActionQuit"));
    quitAction->setShortcut(standardOr(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));

    QMenu *board = menuBar()->addMenu(QStringLiteral("&Board"));
    connectAction = board->addAction(QStringLiteral("&Connect"), connectButton, &QAbstractButton::click);
    connectAction->setObjectName(QStringLiteral("ActionConnect"));
    readAction = board->addAction(QStringLiteral("&Read Settings"), readButton, &QAbstractButton::click);
    readAction->setObjectName(QStringLiteral("ActionReadSettings"));
    writeAction = board->addAction(QStringLiteral("&Write Settings"), writeButton, &QAbstractButton::click);
    writeAction->setObjectName(QStringLiteral("ActionWriteSettings"));
    writeVerifyAction = board->addAction(QStringLiteral("Write and &Verify"), this, [this] { writeAndVerify(); });
    writeVerifyAction->setObjectName(QStringLiteral("ActionWriteAndVerify"));
    board->addSeparator();
    cancelAction = board->addAction(QStringLiteral("C&ancel"), this, [this] { cancelExchange(); });
    cancelAction->setObjectName(QStringLiteral("ActionCancel"));
    cancelAction->setShortcut(standardOr(QKeySequence::Cancel, QKeySequence(Qt::Key_Escape)));
    cancelAction->setEnabled(false);
    // Escape reaches it wherever the focus is in the window (a dialog's
    // Escape stays the dialog's).
    cancelAction->setShortcutContext(Qt::WindowShortcut);
    addAction(cancelAction);

    QMenu *settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    settings->addAction(undoAction);
    settings->addAction(redoAction);
    settings->addAction(revertAction);
    settings->addSeparator();
    settings->addAction(motorCurrentAction);
    settings->addAction(tuneAction);
    settings->addAction(advancedAction);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    manualAction = help->addAction(QStringLiteral("&Manual"), this, [this] { showManual(); });
    manualAction->setObjectName(QStringLiteral("ActionManual"));
    manualAction->setShortcut(standardOr(QKeySequence::HelpContents, QKeySequence(Qt::Key_F1)));
    aboutAction = help->addAction(QStringLiteral("&About"), this, [this] { showAbout(); });
    aboutAction->setObjectName(QStringLiteral("ActionAbout"));

    layout()->activate();   // the window's size and its parts' places, before it is shown
    connect(recentMenu, &QMenu::aboutToShow, this, [this] { showRecentFiles(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &SettingsWindow::commitData, Qt::DirectConnection);
    showTitleAndActions();
}

// ---- the title and the board's actions ------------------------------------

bool SettingsWindow::isModified() const
{
    const DriverSettings now = m_model.settings();
    if (m_boardMixed)   // nothing is as on the board
        return now != m_fileSettings;
    if (!m_boardSettings && !m_fileSettings)
        return now != m_startSettings;
    const bool asOnBoard = m_boardSettings && sameOnBoard(now, *m_boardSettings);
    return !asOnBoard && now != m_fileSettings;
}

void SettingsWindow::showTitleAndActions()
{
    QString name;
    if (!m_settingsPath.isEmpty())
        name = shownFileName(QFileInfo(m_settingsPath).fileName());
    else if (m_boardSettings)
        name = identificationText(m_boardSettings->identification).trimmed();
    const bool modified = isModified();
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));   // the marker is the window's own
    if (name.isEmpty() && modified)
        name = QStringLiteral("Untitled");
    const QString title = name.isEmpty() ? WindowName : name + QStringLiteral("[*] - ") + WindowName;
    if (windowTitle() != title)
        setWindowTitle(title);
    setWindowModified(modified && title != WindowName);

    if (!connectAction)
        return;   // still being built
    connectAction->setText(m_session->isConnected() ? QStringLiteral("&Disconnect") : QStringLiteral("&Connect"));
    connectAction->setEnabled(connectButton->isEnabled());
    readAction->setEnabled(readButton->isEnabled());
    writeAction->setEnabled(writeButton->isEnabled());
    writeVerifyAction->setEnabled(writeButton->isEnabled());
    cancelAction->setEnabled(isBusy());
}

// ---- remembered across starts ---------------------------------------------

std::unique_ptr<QSettings> SettingsWindow::rememberedSettings() const
{
    // Without an organisation name there is no store. Callers must check for null; the folder and
    // recent files then last only for this run.
    if (QCoreApplication::organizationName().isEmpty())
        return nullptr;
    return std::make_unique<QSettings>();
}

void SettingsWindow::restoreRemembered()
{
    const auto remembered = rememberedSettings();
    if (!remembered)
        return;
    m_lastFolder = remembered->value(FolderKey).toString();
    m_recentFiles = remembered->value(RecentFilesKey).toStringList().mid(0, MaxRecentFiles);
    // A file gone since is dropped with a word, never a box at start.
    QStringList gone;
    m_recentFiles.removeIf([&gone](const QString &path) {
        if (QFileInfo(path).isFile())
            return false;
        gone << shownFileName(QFileInfo(path).fileName());
        return true;
    });
    if (!gone.isEmpty()) {
        remembered->setValue(RecentFilesKey, m_recentFiles);
        m_fileNote = QStringLiteral("gone: ") + gone.join(QStringLiteral(", "));
        showStatus();
    }
    // The last port, where the system lists it.
    const QString port = remembered->value(PortKey).toString();
    if (!port.isEmpty() && serialPortNames().contains(port)) {
        onPortListOpened();
        portComboBox->setCurrentIndex(portComboBox->findText(port));
    }
}

void SettingsWindow::rememberFile(const QString &path)
{
    // The absolute path makes one file opened by different relative paths a single entry. Removing
    // before prepending moves a known file to the front: a, b, c becomes c, a, b when c is opened;
    // a ninth file pushes out the oldest.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_lastFolder = QFileInfo(absolute).path();
    m_recentFiles.removeAll(absolute);
    m_recentFiles.prepend(absolute);
    m_recentFiles = m_recentFiles.mid(0, MaxRecentFiles);
    m_fileNote.clear();
    if (const auto remembered = rememberedSettings()) {
        remembered->setValue(FolderKey, m_lastFolder);
        remembered->setValue(RecentFilesKey, m_recentFiles);
    }
}

void SettingsWindow::showRecentFiles()
{
    recentMenu->clear();
    // Numbered, the number their mnemonic. A long name is shortened in its
    // middle to half the window's width, so that the menu stays beside the
    // File menu over the window; the whole path is the tip.
    recentMenu->setToolTipsVisible(true);
    int number = 0;
    for (const QString &path : std::as_const(m_recentFiles)) {
        QString text = recentMenu->fontMetrics().elidedText(shownFileName(QFileInfo(path).fileName()), Qt::ElideMiddle,
                                                            width() / 2);
        text.replace(u'&', QStringLiteral("&&"));
        text = QStringLiteral("&%1 ").arg(++number) + text;
        QAction *action = recentMenu->addAction(text, this, [this, path] { openRecentFile(path); });
        action->setToolTip(shownFileName(path));
    }
    if (m_recentFiles.isEmpty())
        recentMenu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
}

void SettingsWindow::openRecentFile(const QString &path)
{
    // The file may have vanished since the list was checked at start. Its entry then leaves both
    // list and store, and the status carries the note instead of a message box.
    if (!QFileInfo(path).isFile()) {
        m_recentFiles.removeAll(path);
        if (const auto remembered = rememberedSettings())
            remembered->setValue(RecentFilesKey, m_recentFiles);
        m_fileNote = QStringLiteral("gone: ") + shownFileName(QFileInfo(path).fileName());
        showStatus();
        return;
    }
    openSettings(path);
}

// ---- help -------------------------------------------------------------------

void SettingsWindow::showManual()
{
    // Resolved against the program's folder, not the working directory, so the starting place does
    // not matter.
    const QString manual =
        QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(DRIVERSETTING_MANUAL_PATH)));
    // A missing file is caught first, so openUrl is tried only on an existing one; either failure
    // leads to the message.
    if (!QFileInfo(manual).isFile() || !QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        showMessage(QStringLiteral("The manual cannot be shown"),
                    QStringLiteral("%1 is not installed, or no program opens it. \"man tmc262-driver-setting\" "
                                   "shows the manual page.")
                        .arg(manual));
}

void SettingsWindow::showAbout()
{
    // The box shows rich text, hence the escaped licence. The two Qt versions are the one built
    // against and the one loaded, which can differ. Passing all texts to one arg() call keeps a
    // "%1" inside one from being replaced.
    QMessageBox::about(
        this, QStringLiteral("About ") + WindowName,
        QStringLiteral("<p><b>%1</b> %2</p>"
                       "<p>Configures a stepper-motor driver board built around the TMC262 over a serial line.</p>"
                       "<p>%3</p><p>Built with Qt %4, running with Qt %5.</p>")
            .arg(WindowName, QStringLiteral(DRIVERSETTING_VERSION), QStringLiteral(DRIVERSETTING_LICENCE).toHtmlEscaped(),
                 QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
}

// ---- nothing lost at close --------------------------------------------------

bool SettingsWindow::mayClose()
{
    if (!isModified())
        return true;
    QList<std::pair<QMessageBox::StandardButton, QString>> buttons;
    if (m_session->isConnected())
        buttons.append({QMessageBox::Apply, m_verifyFailed ? QStringLiteral("Write and Verify")
                                            : m_boardMixed ? QStringLiteral("Write to the Board Again")
                                                           : QStringLiteral("Write to the Board")});
    buttons.append({QMessageBox::Save, QStringLiteral("Save...")});
    buttons.append({QMessageBox::Discard, QStringLiteral("Discard")});
    buttons.append({QMessageBox::Cancel, QStringLiteral("Cancel")});
    // After a write the board did not confirm whole, the board holds
    // neither these settings nor surely its old ones; after a verify that
    // failed it holds others.
    const QString question =
        m_verifyFailed ? QStringLiteral("The last verify failed: the board does not hold these settings, which are not "
                                        "saved.")
        : m_boardMixed ? QStringLiteral("The last write was incomplete: the board may hold a mix of its old settings "
                                        "and these, which are not saved.")
                       : QStringLiteral("The settings are neither written to the board nor saved.");
    const QMessageBox::StandardButton answer =
        ask(question, QStringLiteral("Closing the window loses them."), buttons);
    switch (answer) {
    case QMessageBox::Apply:
        // The window closes once the board has stored them (and, after a
        // failed verify, holds them); a write that fails leaves it open.
        m_closeAfterWrite = true;
        if (m_verifyFailed)
            writeAndVerify();
        else
            onWriteClicked();
        if (!isBusy())
            m_closeAfterWrite = false;
        return false;
    case QMessageBox::Save:
        return saveAs();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // A close during an exchange asks once it has ended, about what is
    // true then.
    if (isBusy() && !m_closeAfterWrite) {
        m_closeWhenIdle = true;
        event->ignore();
        return;
    }
    if (isBusy()) {   // the write a close asked for is under way
        event->ignore();
        return;
    }
    if (mayClose())
        event->accept();
    else
        event->ignore();
}

void SettingsWindow::closeWhenIdle()
{
    if (!m_closeWhenIdle || isBusy())
        return;
    // Looked at again a moment later: the end of an exchange opens its box
    // right after the session has gone idle, and the question waits for it.
    QTimer::singleShot(50, this, [this] {
        if (!m_closeWhenIdle || isBusy())
            return;
        if (messageBoxOpen()) {
            closeWhenIdle();
            return;
        }
        m_closeWhenIdle = false;
        close();
    });
}

bool SettingsWindow::isBusy() const
{
    return m_session->isBusy() || m_verifyPending || !m_toTell.isEmpty();
}

void SettingsWindow::commitData(QSessionManager &manager)
{
    // Permission to interact is asked for only when there is something to lose; without it the
    // session ends with no question.
    if (!isModified() || !manager.allowsInteraction())
        return;
    const bool close = mayClose();
    // Given back once the question is answered, so other programs can have their turn with the
    // user.
    manager.release();
    // Stops the session's end. Choosing to write to the board also leads here, as mayClose returns
    // false while the write is pending.
    if (!close)
        manager.cancel();
}
