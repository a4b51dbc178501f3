// Read Settings and Write Settings: the two actions that send commands.

#include "link/blockserial.h"
#include "link/protocol.h"
#include "register/tmc_register.h"
#include "ui/form1.h"
#include "ui/regional.h"

#include <QTimer>

extern TBlockSerial *SERV;

// Every Read or Write starts a fresh exchange: what an exchange cut short
// left in the counters and flags must not decide the next one.
void TForm1::ArmReplyHandling()
{
    CNT_RD_DATA_PAKET = 0;
    CNT_WR_DATA_PAKET = 0;
    RCV_OK = false;
    RCV_AKTIV = false;
    RCV_TIMEOUT = REPLY_TIMEOUT_MS;
    Timer1->setInterval(REPLY_TICK_MS);
    Timer1->start();
}

// Discards what is left of the exchange under way, if any: a new exchange
// starts on a quiet line, so the rest of an earlier reply can neither
// complete it nor be taken for its answer.
void TForm1::StartExchange()
{
    if (Timer1->isActive())
        SERV->Settle(REPLY_TIMEOUT_MS, 2 * REPLY_TIMEOUT_MS);
    else
        SERV->Purge();
}

void TForm1::Button4Click(QObject *)
{
    if (!CONNECTED)
        return;
    StartExchange();
    if (SERV->Lost()) {
        PortLost();
        return;
    }
    ArmReplyHandling();
    SERV->SendString(ReadRequestCommand());
}

void TForm1::Button3Click(QObject *)
{
    if (!CONNECTED)
        return;
    StartExchange();
    if (SERV->Lost()) {
        PortLost();
        return;
    }
    ArmReplyHandling();
    SERV->SendString(IdentificationCommand(IdentificationBytes()));
    SERV->SendString(SenseResistorCommand(FloatSpinEdit1->value(), DecimalSeparator()));
    for (int i = 0; i < DATA_PAKETS; ++i) {
        SERV->SendString(RegisterCommand(i, TMC_REGISTER[i]));
        if (SERV->Lost()) {
            PortLost();
            return;
        }
        Wait(REGISTER_PAUSE_MS);
    }
}
