// Read Settings and Write Settings: the two actions that send commands.

#include "link/exchange.h"
#include "link/protocol.h"
#include "ui/form1.h"
#include "settings/regional.h"

#include <QTimer>

// Starts an exchange and the reply ticks; false (the window disconnected)
// when the device turned out to be gone.
bool TForm1::StartExchangeOrLose()
{
    if (!StartExchange(*this, Timer1->isActive())) {
        PortLost();
        return false;
    }
    Timer1->setInterval(REPLY_TICK_MS);
    Timer1->start();
    setCursor(Qt::BusyCursor);   // until the exchange ends
    return true;
}

void TForm1::Button4Click(QObject *)
{
    if (!CONNECTED || !StartExchangeOrLose())
        return;
    SendReadRequest(*this);
}

void TForm1::Button3Click(QObject *)
{
    if (!CONNECTED || !StartExchangeOrLose())
        return;
    m_sentSettings = m_model.Settings();
    if (SendWriteCommands(*this, m_sentSettings.identification, m_sentSettings.senseResistor, DecimalSeparator(),
                          m_sentSettings.words)
        < DATA_PAKETS)
        PortLost();
}
