// The port list, connect and disconnect.

#include "link/serial_line.h"
#include "link/exchange.h"
#include "ui/settings_window.h"
#include "ui/messages.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <utility>

void SettingsWindow::onPortListOpened()
{
    // The selection is restored by position, not by name.
    const int position = portComboBox->currentIndex();
    portComboBox->clear();
    portComboBox->addItems(extraPortNames);   // ahead of the system's ports, unsorted
    QStringList names = serialPortNames();
    names.sort(Qt::CaseInsensitive);
    portComboBox->addItems(names);
    portComboBox->setCurrentIndex(position < portComboBox->count() ? position : -1);
}

namespace {

// What a failed connect says under its first line: the port, the system's
// reason, and the next step where there is one.
QString connectFailure(const QString &port, const QString &why, SerialLine::OpenProblem problem)
{
    using Problem = SerialLine::OpenProblem;
    // Comes before the switch because without a port name the reason in why is of no use to the
    // user; a name of blanks counts as none.
    if (port.trimmed().isEmpty())
        return QStringLiteral("No port is chosen: open the port list and pick the board's port.");
    switch (problem) {
    case Problem::InUse:
        return why + QStringLiteral(". Close the program that has it open and connect again.");
    case Problem::NotPermitted:
        return why + QStringLiteral(". Serial ports belong to the group dialout: add yourself with "
                                    "\"sudo usermod -aG dialout $USER\", then log out and in again.");
    case Problem::NoSuchDevice:
        return why + QStringLiteral(". Plug the adapter in, or open the port list for the ports there are.");
    case Problem::None:
    case Problem::Other:
        break;
    }
    return why + u'.';
}

}  // namespace

// Releases the port and shows the disconnected state.
void SettingsWindow::showDisconnected()
{
    m_session->disconnectFromBoard();
    m_verifyAfterWrite = m_verifyPending = m_verifying = false;
    m_portStatus = m_connectedPort + QStringLiteral(" not connected");
    showSessionState();
}

QString SettingsWindow::mixNote(const QString &what) const
{
    return what + QStringLiteral(": the board confirmed ") + confirmedWordsText(link().wordsConfirmed)
           + QStringLiteral(" and may hold a mix of its old settings and the new ones. Write them again, or read "
                            "the board to see what it holds.");
}

void SettingsWindow::onLineFailed(const QString &why, BoardSession::State during)
{
    m_closeAfterWrite = false;
    const bool writing = during == BoardSession::State::Writing && !m_verifying;
    showDisconnected();
    noteExchange(QStringLiteral("connection lost"));
    QString detail = why == QStringLiteral("the device is gone") ? QString() : why.left(1).toUpper() + why.mid(1) + u'.';
    if (writing) {
        // Some words may be stored, the rest not.
        m_boardMixed = true;
        showStatus();
        detail = (detail.isEmpty() ? QString() : detail + u' ') + mixNote(QStringLiteral("The write ended early"));
    }
    tell(QStringLiteral("Verbindung zu ") + m_connectedPort + QStringLiteral(" unterbrochen"), detail);
}

void SettingsWindow::onConnectClicked()
{
    // While connecting the button is off: the second click of a double
    // click does not undo the first.
    if (m_session->state() == BoardSession::State::Connecting)
        return;
    if (m_session->isConnected()) {
        // An exchange under way ends as a cancel does: a write says what the
        // board confirmed.
        if (m_session->isExchanging())
            m_session->cancel();
        showDisconnected();
        return;
    }

    // Settings from a file that no board has taken yet are not replaced
    // unasked by the board's.
    m_readAfterConnect = true;
    if (m_fromFile) {
        const QMessageBox::StandardButton answer = ask(
            QStringLiteral("The window holds the settings of %1, which no board has taken yet.")
                .arg(QFileInfo(m_settingsPath).fileName()),
            QStringLiteral("Connecting shows the board's settings in their place. Keep the file's settings to write "
                           "them to the board with \"Write Settings\"."),
            {{QMessageBox::Yes, QStringLiteral("Show the Board's")},
             {QMessageBox::No, QStringLiteral("Keep the File's")},
             {QMessageBox::Cancel, QStringLiteral("Cancel")}});
        if (answer == QMessageBox::Cancel)
            return;
        m_readAfterConnect = answer == QMessageBox::Yes;
    }

    m_connectingPort = portComboBox->currentText();
    m_session->connectToBoard(m_connectingPort);
    showSessionState();
}

void SettingsWindow::onConnectFinished(bool opened, const QString &why, SerialLine::OpenProblem problem)
{
    const QString portName = m_connectingPort;
    if (!opened) {
        m_portStatus = portName.isEmpty() ? QString() : portName + QStringLiteral(" not connected");
        showSessionState();
        if (why.isEmpty()) {   // cancelled
            noteExchange(QStringLiteral("connect cancelled"));
            return;
        }
        tell(QStringLiteral("Verbindung konnte nicht hergestellt werden"), connectFailure(portName, why, problem));
        return;
    }
    m_connectedPort = portName;
    m_portStatus = portName + QStringLiteral(" connected");
    showSessionState();
    if (const auto remembered = rememberedSettings())
        remembered->setValue(QStringLiteral("port"), portName);
    if (m_readAfterConnect)
        onReadClicked();
}

void SettingsWindow::cancelExchange()
{
    if (!isBusy())
        return;
    m_closeAfterWrite = false;
    m_verifyAfterWrite = false;
    if (std::exchange(m_verifyPending, false)) {
        // The write was stored; only its read back is given up.
        showSessionState();
        noteExchange(QStringLiteral("written, not verified"));
        return;
    }
    m_session->cancel();
}

void SettingsWindow::tell(const QString &text, const QString &detail, bool errorReport)
{
    // Shown from the event loop, once the session's handler has returned:
    // the box's own loop then runs where the line goes on being served as
    // everywhere else. The messages follow each other in order, one box at
    // a time; an error report while one is open or waiting is dropped.
    // Until a message is shown the window counts as busy, so that what it
    // is about to say is said before the next exchange begins.
    if (hasMessageSink()) {   // no box: a harness takes the text at once
        showTold({text, detail, errorReport});
        return;
    }
    if (errorReport) {
        if (messageBoxOpen())
            return;
        for (const Told &told : std::as_const(m_toTell))
            if (told.errorReport)
                return;
    }
    m_toTell.append({text, detail, errorReport});
    if (m_toTell.size() == 1)
        QTimer::singleShot(0, this, [this] { tellNext(); });
}

void SettingsWindow::showTold(const Told &told)
{
    if (told.errorReport)
        showErrorReport(told.text);
    else
        showMessage(told.text, told.detail);
}

void SettingsWindow::tellNext()
{
    if (m_toTell.isEmpty())
        return;
    if (messageBoxOpen()) {   // another box first (a question, a box of the window's own)
        QTimer::singleShot(20, this, [this] { tellNext(); });
        return;
    }
    showTold(m_toTell.takeFirst());
    showSessionState();
    if (!m_toTell.isEmpty())
        QTimer::singleShot(0, this, [this] { tellNext(); });
}

void SettingsWindow::showSessionState()
{
    const bool connected = m_session->isConnected();
    const bool busy = isBusy();
    portComboBox->setEnabled(m_session->state() == BoardSession::State::Disconnected);
    connectButton->setText(connected ? QStringLiteral("Trennen") : QStringLiteral("Verbinden"));
    // Disconnecting ends an exchange under way; a connect under way is
    // cancelled (Escape), not undone by a second click.
    connectButton->setEnabled(m_session->state() != BoardSession::State::Connecting);
    writeButton->setEnabled(connected && !busy);
    readButton->setEnabled(connected && !busy);
    if (cancelAction)
        cancelAction->setEnabled(busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // While busy the panel of the last exchange says what the session waits
    // for; the exchange's end says how it went.
    const QString activity = m_session->activity();
    if (!activity.isEmpty())
        m_exchangeStatus = activity;
    else if (m_exchangeStatus == m_shownActivity)
        m_exchangeStatus.clear();
    m_shownActivity = activity;
    showStatus();
    closeWhenIdle();
}
