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

void TForm1::Button4Click(QObject *)
{
    if (!CONNECTED)
        return;
    SERV->Purge();
    ArmReplyHandling();
    SERV->SendString(ReadRequestCommand());
}

void TForm1::Button3Click(QObject *)
{
    if (!CONNECTED)
        return;
    SERV->Purge();
    ArmReplyHandling();
    SERV->SendString(IdentificationCommand(Edit1->text()));
    SERV->SendString(SenseResistorCommand(FloatSpinEdit1->value(), DecimalSeparator()));
    for (int i = 0; i < DATA_PAKETS; ++i) {
        SERV->SendString(RegisterCommand(i, TMC_REGISTER[i]));
        Wait(REGISTER_PAUSE_MS);
    }
}
