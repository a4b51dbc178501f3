// The port list, connect and disconnect.

#include "link/blockserial.h"
#include "link/exchange.h"
#include "ui/form1.h"
#include "ui/messages.h"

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

// Releases the port and shows the disconnected state.
void TForm1::ShowDisconnected()
{
    DisconnectBoard(*this);
    CONNECTED = false;
    ComboBox1->setEnabled(true);
    Button1->setText(QStringLiteral("Verbinden"));
    Button3->setEnabled(false);
    Button4->setEnabled(false);
}

void TForm1::PortLost()
{
    if (!CONNECTED)
        return;
    Timer1->stop();
    ShowDisconnected();
    ShowMessage(QStringLiteral("Verbindung zu ") + CONNECTED_PORT + QStringLiteral(" unterbrochen"));
}

void TForm1::Button1Click(QObject *)
{
    if (CONNECTED) {
        ShowDisconnected();
        return;
    }

    const QString PORTNR = ComboBox1->currentText();
    if (!ConnectBoard(*this, PORTNR)) {
        ShowMessage(QStringLiteral("Verbindung konnte nicht hergestellt werden"));
        return;
    }

    CONNECTED = true;
    CONNECTED_PORT = PORTNR;
    SERV->SetLostHandler([this] { PortLost(); });
    ComboBox1->setEnabled(false);
    Button1->setText(QStringLiteral("Trennen"));
    Button3->setEnabled(true);
    Button4->setEnabled(true);
    Button4Click(Button4);
}
