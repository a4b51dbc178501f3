// The port list, connect and disconnect.

#include "link/blockserial.h"
#include "link/protocol.h"
#include "ui/form1.h"
#include "ui/messages.h"

// The one port object: it exists from a connect attempt until the
// disconnect, or until the attempt fails.
TBlockSerial *SERV = nullptr;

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

void TForm1::Button1Click(QObject *)
{
    if (CONNECTED) {
        delete SERV;
        SERV = nullptr;
        CONNECTED = false;
        ComboBox1->setEnabled(true);
        Button1->setText(QStringLiteral("Verbinden"));
        Button3->setEnabled(false);
        Button4->setEnabled(false);
        return;
    }

    const QString PORTNR = ComboBox1->currentText();
    const int BAUD = 9600;
    const int BITS = 8;
    const char PARITY = 'N';
    const int STOP = 0;
    const bool SOFTFLOW = false;
    const bool HARDFLOW = false;

    SERV = new TBlockSerial;
    SERV->Connect(PORTNR);
    Wait(CONNECT_WAIT_MS);
    // Setting the line fails on a port that did not open, so this one test
    // below covers both steps.
    SERV->Config(BAUD, BITS, PARITY, STOP, SOFTFLOW, HARDFLOW);
    Wait(CONNECT_WAIT_MS);
    if (SERV->LastError() != 0) {
        delete SERV;
        SERV = nullptr;
        ShowMessage(QStringLiteral("Verbindung konnte nicht hergestellt werden"));
        return;
    }

    CONNECTED = true;
    ComboBox1->setEnabled(false);
    Button1->setText(QStringLiteral("Trennen"));
    Button3->setEnabled(true);
    Button4->setEnabled(true);
    Button4Click(Button4);
}
