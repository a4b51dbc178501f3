// Read Settings and Write Settings: the two actions that send commands.

#include "link/exchange.h"
#include "link/protocol.h"
#include "register/tmc_register.h"
#include "ui/form1.h"
#include "ui/regional.h"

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
    return true;
}

void TForm1::Button4Click(QObject *)
{
    if (!CONNECTED || !StartExchangeOrLose())
        return;
    SendReadRequest();
}

void TForm1::Button3Click(QObject *)
{
    if (!CONNECTED || !StartExchangeOrLose())
        return;
    if (SendWriteCommands(IdentificationBytes(), FloatSpinEdit1->value(), DecimalSeparator(), TMC_REGISTER)
        < DATA_PAKETS)
        PortLost();
}
