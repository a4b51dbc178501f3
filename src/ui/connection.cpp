// The port list, connect and disconnect.

#include "link/serial_line.h"
#include "link/exchange.h"
#include "ui/settings_window.h"
#include "ui/messages.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

void SettingsWindow::onPortListOpened()
{
    // The selection is restored by position, not by name.
    const int position = portComboBox->currentIndex();
    portComboBox->clear();
    portComboBox->addItems(extraPortNames);   // ahead of the system's ports, unsorted
    const QString names = GetSerialPortNames();
    if (!names.isEmpty()) {
        QStringList list = names.split(u',');
        list.sort(Qt::CaseInsensitive);
        portComboBox->addItems(list);
    }
    portComboBox->setCurrentIndex(position < portComboBox->count() ? position : -1);
}

namespace {

// What a failed connect says under its first line: the port, the system's
// reason, and the next step where there is one.
QString ConnectFailure(const QString &port, const QString &why, SerialLine::OpenProblem problem)
{
    using Problem = SerialLine::OpenProblem;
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
void SettingsWindow::ShowDisconnected()
{
    disconnectBoard(m_link);
    m_link.connected = false;
    portComboBox->setEnabled(true);
    connectButton->setText(QStringLiteral("Verbinden"));
    writeButton->setEnabled(false);
    readButton->setEnabled(false);
    unsetCursor();
    m_portStatus = m_connectedPort + QStringLiteral(" not connected");
    ShowStatus();
}

void SettingsWindow::PortLost()
{
    if (!m_link.connected)
        return;
    replyTimer->stop();
    ShowDisconnected();
    NoteExchange(QStringLiteral("connection lost"));
    ShowMessage(QStringLiteral("Verbindung zu ") + m_connectedPort + QStringLiteral(" unterbrochen"));
}

void SettingsWindow::onConnectClicked()
{
    if (m_link.connected) {
        ShowDisconnected();
        return;
    }

    // Settings from a file that no board has taken yet are not replaced
    // unasked by the board's.
    bool read = true;
    if (m_fromFile) {
        const QMessageBox::StandardButton answer = Ask(
            QStringLiteral("The window holds the settings of %1, which no board has taken yet.")
                .arg(QFileInfo(m_settingsPath).fileName()),
            QStringLiteral("Connecting shows the board's settings in their place. Keep the file's settings to write "
                           "them to the board with \"Write Settings\"."),
            {{QMessageBox::Yes, QStringLiteral("Show the Board's")},
             {QMessageBox::No, QStringLiteral("Keep the File's")},
             {QMessageBox::Cancel, QStringLiteral("Cancel")}});
        if (answer == QMessageBox::Cancel)
            return;
        read = answer == QMessageBox::Yes;
    }

    const QString PORTNR = portComboBox->currentText();
    QString why;
    SerialLine::OpenProblem problem = SerialLine::OpenProblem::None;
    QApplication::setOverrideCursor(Qt::WaitCursor);   // the connect's waits
    const bool opened = connectBoard(m_link, PORTNR, &why, &problem);
    QApplication::restoreOverrideCursor();
    if (!opened) {
        m_portStatus = PORTNR.isEmpty() ? QString() : PORTNR + QStringLiteral(" not connected");
        ShowStatus();
        ShowMessage(QStringLiteral("Verbindung konnte nicht hergestellt werden"), ConnectFailure(PORTNR, why, problem));
        return;
    }

    m_link.connected = true;
    m_connectedPort = PORTNR;
    m_link.serialLine->SetLostHandler([this] { PortLost(); });
    portComboBox->setEnabled(false);
    connectButton->setText(QStringLiteral("Trennen"));
    writeButton->setEnabled(true);
    readButton->setEnabled(true);
    m_portStatus = PORTNR + QStringLiteral(" connected");
    ShowStatus();
    if (read)
        onReadClicked();
}
