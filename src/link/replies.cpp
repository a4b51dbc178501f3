// Reply handling: one reply line per timer tick, driving the exchange.

#include "link/blockserial.h"
#include "link/protocol.h"
#include "register/tmc_register.h"
#include "ui/form1.h"
#include "ui/messages.h"
#include "ui/regional.h"

#include <QTimer>

extern TBlockSerial *SERV;

void TForm1::SetIdentification(const QByteArray &bytes)
{
    ID_BYTES = bytes;
    Edit1->setText(IdentificationText(bytes));
    ID_SHOWN = Edit1->text();
}

QByteArray TForm1::IdentificationBytes() const
{
    const QString text = Edit1->text();
    return text == ID_SHOWN ? ID_BYTES : text.toUtf8();
}

void TForm1::Timer1Timer(QObject *)
{
    if (!CONNECTED)
        return;

    const QByteArray SIGNAL = SERV->RecvString(RCV_TIMEOUT);
    if (SERV->LastError() == ErrLinePending)
        return;   // a line is still arriving; the next tick goes on with it
    if (SERV->LastError() == ErrLost) {
        PortLost();
        return;
    }
    if (SERV->LastError() != 0) {
        // No line. Once a reply is under way, time-outs are silent.
        if (!RCV_AKTIV) {
            Timer1->stop();
            BOARD_FOUND = false;
            ShowMessage(QStringLiteral("Board not found"));
        }
        return;
    }
    HandleReplyLine(SIGNAL);
}

void TForm1::HandleReplyLine(const QByteArray &SIGNAL)
{
    // Every kind is tried on every line, in this order.
    if (IsAcknowledgement(SIGNAL)) {
        if (!RCV_OK) {
            Timer1->stop();
            ShowMessage(QStringLiteral("OK empfangen, aber String leer oder unbekannt"));
        } else {
            if (CNT_RD_DATA_PAKET == DATA_PAKETS) {
                Timer1->stop();
                RCV_OK = false;
                CNT_RD_DATA_PAKET = 0;
                ApplyReadImage();
                RCV_AKTIV = false;
            } else {
                ++CNT_WR_DATA_PAKET;
                if (CNT_WR_DATA_PAKET == DATA_PAKETS) {
                    Timer1->stop();
                    ShowMessage(QStringLiteral("stored new driver setting"));
                    CNT_WR_DATA_PAKET = 0;
                    RCV_AKTIV = false;
                }
            }
            RCV_OK = false;
        }
    }

    if (IsStoredLine(SIGNAL)) {
        RCV_OK = true;
        RCV_AKTIV = true;
    }

    if (IsIdentificationLine(SIGNAL)) {
        const QByteArray TEMP_STRING = ReplyIdentification(SIGNAL);
        RCV_AKTIV = true;
        // One box at a time: while one is open (this announcement among
        // them), a further identification line announces nothing.
        if (!BOARD_FOUND && !MessageBoxOpen()) {
            ShowMessage(QStringLiteral("BOARD  ") + IdentificationText(TEMP_STRING) + QStringLiteral("  found"));
            BOARD_FOUND = true;
        }
        SetIdentification(TEMP_STRING);
    }

    if (IsSenseResistorLine(SIGNAL)) {
        RCV_AKTIV = true;
        FloatSpinEdit1->SetValue(ReplySenseResistor(SIGNAL.mid(3, 5), DecimalSeparator()));
    }

    if (const qsizetype hash = SIGNAL.indexOf('#'); hash >= 0) {
        const int REG_NR = ReplyRegisterIndex(SIGNAL.mid(hash + 1, 1));
        if (const qsizetype colon = SIGNAL.indexOf(':'); colon >= 0) {
            const int32_t REG_VALUE = ReplyRegisterValue(TrimControls(SIGNAL.mid(colon + 1)));
            // Indices 6 to 9 name no word: such a line is neither stored nor
            // counted, so a read cannot complete with a stale word in its place.
            if (REG_NR < DATA_PAKETS) {
                TMP_TMC_REGISTER[REG_NR] = REG_VALUE;
                if (++CNT_RD_DATA_PAKET == DATA_PAKETS)
                    RCV_OK = true;
            }
        } else {
            CNT_RD_DATA_PAKET = 0;
        }
    }
}
