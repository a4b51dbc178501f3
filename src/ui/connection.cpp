// The port list, connect and disconnect.

#include "link/serial_line.h"
#include "link/exchange.h"
#include "ui/settings_window.h"
#include "ui/messages.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

void SettingsWindow::onPortListOpened()
{
    // The selection is restored by position, not by name.
    const int position = portComboBox->currentIndex();
    portComboBox->clear();
    portComboBox->addItems(extraPortNames);   // ahead of the system's ports, unsorted
    const QString names = getSerialPortNames();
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
QString connectFailure(const QString &port, const QString &why, SerialLine::OpenProblem problem)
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
void SettingsWindow::showDisconnected()
{
    disconnectBoard(m_link);
    m_link.connected = false;
    m_verifyAfterWrite = m_verifying = false;
    portComboBox->setEnabled(true);
    connectButton->setText(QStringLiteral("Verbinden"));
    writeButton->setEnabled(false);
    readButton->setEnabled(false);
    unsetCursor();
    m_portStatus = m_connectedPort + QStringLiteral(" not connected");
    showStatus();
}

void SettingsWindow::portLost()
{
    if (!m_link.connected)
        return;
    replyTimer->stop();
    m_closeAfterWrite = false;
    showDisconnected();
    noteExchange(QStringLiteral("connection lost"));
    showMessage(QStringLiteral("Verbindung zu ") + m_connectedPort + QStringLiteral(" unterbrochen"));
}

void SettingsWindow::onConnectClicked()
{
    if (m_link.connected) {
        showDisconnected();
        return;
    }

    // Settings from a file that no board has taken yet are not replaced
    // unasked by the board's.
    bool read = true;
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
        read = answer == QMessageBox::Yes;
    }

    const QString portName = portComboBox->currentText();
    QString why;
    SerialLine::OpenProblem problem = SerialLine::OpenProblem::None;
    QApplication::setOverrideCursor(Qt::WaitCursor);   // the connect's waits
    const bool opened = connectBoard(m_link, portName, &why, &problem);
    QApplication::restoreOverrideCursor();
    if (!opened) {
        m_portStatus = portName.isEmpty() ? QString() : portName + QStringLiteral(" not connected");
        showStatus();
        showMessage(QStringLiteral("Verbindung konnte nicht hergestellt werden"), connectFailure(portName, why, problem));
        return;
    }

    m_link.connected = true;
    m_connectedPort = portName;
    m_link.serialLine->setLostHandler([this] { portLost(); });
    portComboBox->setEnabled(false);
    connectButton->setText(QStringLiteral("Trennen"));
    writeButton->setEnabled(true);
    readButton->setEnabled(true);
    m_portStatus = portName + QStringLiteral(" connected");
    showStatus();
    if (const auto remembered = rememberedSettings())
        remembered->setValue(QStringLiteral("port"), portName);
    if (read)
        onReadClicked();
}
