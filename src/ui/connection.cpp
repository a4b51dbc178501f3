// The port list, connect and disconnect.

#include "link/blockserial.h"
#include "link/exchange.h"
#include "ui/form1.h"
#include "ui/messages.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

void TForm1::ComboBox1DropDown(QObject *)
{
    // The selection is restored by position, not by name.
    const int position = ComboBox1->currentIndex();
    ComboBox1->clear();
    ComboBox1->addItems(EXTRA_PORT_NAMES);   // ahead of the system's ports, unsorted
    const QString names = GetSerialPortNames();
    if (!names.isEmpty()) {
        QStringList list = names.split(u',');
        list.sort(Qt::CaseInsensitive);
        ComboBox1->addItems(list);
    }
    ComboBox1->setCurrentIndex(position < ComboBox1->count() ? position : -1);
}

namespace {

// What a failed connect says under its first line: the port, the system's
// reason, and the next step where there is one.
QString ConnectFailure(const QString &port, const QString &why, TBlockSerial::OpenProblem problem)
{
    using Problem = TBlockSerial::OpenProblem;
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
void TForm1::ShowDisconnected()
{
    DisconnectBoard(*this);
    CONNECTED = false;
    ComboBox1->setEnabled(true);
    Button1->setText(QStringLiteral("Verbinden"));
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    unsetCursor();
    m_portStatus = CONNECTED_PORT + QStringLiteral(" not connected");
    ShowStatus();
}

void TForm1::PortLost()
{
    if (!CONNECTED)
        return;
    Timer1->stop();
    ShowDisconnected();
    NoteExchange(QStringLiteral("connection lost"));
    ShowMessage(QStringLiteral("Verbindung zu ") + CONNECTED_PORT + QStringLiteral(" unterbrochen"));
}

void TForm1::Button1Click(QObject *)
{
    if (CONNECTED) {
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

    const QString PORTNR = ComboBox1->currentText();
    QString why;
    TBlockSerial::OpenProblem problem = TBlockSerial::OpenProblem::None;
    QApplication::setOverrideCursor(Qt::WaitCursor);   // the connect's waits
    const bool connected = ConnectBoard(*this, PORTNR, &why, &problem);
    QApplication::restoreOverrideCursor();
    if (!connected) {
        m_portStatus = PORTNR.isEmpty() ? QString() : PORTNR + QStringLiteral(" not connected");
        ShowStatus();
        ShowMessage(QStringLiteral("Verbindung konnte nicht hergestellt werden"), ConnectFailure(PORTNR, why, problem));
        return;
    }

    CONNECTED = true;
    CONNECTED_PORT = PORTNR;
    SERV->SetLostHandler([this] { PortLost(); });
    ComboBox1->setEnabled(false);
    Button1->setText(QStringLiteral("Trennen"));
    Button3->setEnabled(true);
    Button4->setEnabled(true);
    m_portStatus = PORTNR + QStringLiteral(" connected");
    ShowStatus();
    if (read)
        Button4Click(Button4);
}
