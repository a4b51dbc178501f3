// Reply handling: one reply line per timer tick, driving the exchange, and
// what the exchange makes happen in the window: a completed read applied to
// the settings model, which the controls then show.

#include "link/exchange.h"
#include "link/protocol.h"
#include "ui/form1.h"
#include "ui/messages.h"
#include "settings/regional.h"

#include <QTimer>

void TForm1::Timer1Timer(QObject *)
{
    QString report;
    switch (ReplyTick(*this, *this, &report)) {
    case TickResult::Lost:
        PortLost();
        break;
    case TickResult::NotConverted:
        // Reported as an error that escaped the handler; the timer runs on.
        ShowErrorReport(report);
        break;
    default:
        break;
    }
}

bool TForm1::HandleReplyLine(const QByteArray &SIGNAL)
{
    return ::HandleReplyLine(*this, SIGNAL, *this);
}

void TForm1::StopReplies()
{
    Timer1->stop();
    unsetCursor();
}

void TForm1::ExchangeEnded(LinkOutcome outcome)
{
    switch (outcome) {
    case LinkOutcome::Stored:
        m_boardSettings = m_sentSettings;
        m_fromFile = false;
        NoteExchange(QStringLiteral("written"));
        ShowMessage(QStringLiteral("stored new driver setting"));
        break;
    case LinkOutcome::BoardNotFound:
        NoteExchange(QStringLiteral("no answer"));
        ShowMessage(QStringLiteral("Board not found"));
        break;
    case LinkOutcome::UnannouncedOk:
        NoteExchange(QStringLiteral("not confirmed"));
        ShowMessage(QStringLiteral("OK empfangen, aber String leer oder unbekannt"));
        break;
    }
}

bool TForm1::AnnounceBoard(const QByteArray &identification)
{
    // One box at a time: while one is open (this announcement among them),
    // a further identification line announces nothing.
    if (MessageBoxOpen())
        return false;
    ShowMessage(QStringLiteral("BOARD  ") + IdentificationText(identification) + QStringLiteral("  found"));
    return true;
}

void TForm1::Identification(const QByteArray &identification)
{
    SetIdentification(identification);
}

void TForm1::SenseResistor(double ohms)
{
    m_model.SetDecimal(m_model.FloatSpinEdit1, ohms);
    ShowModel();
}

void TForm1::ReadComplete(const std::array<int32_t, DATA_PAKETS> &words)
{
    m_model.ApplyReadImage(words);
    m_boardSettings = m_model.Settings();
    m_fromFile = false;
    NoteExchange(QStringLiteral("read"));
    ShowModel();
}

void TForm1::ApplyReadImage()
{
    m_model.ApplyReadImage(TMP_TMC_REGISTER);
    ShowModel();
}

void TForm1::SetIdentification(const QByteArray &bytes)
{
    m_model.SetIdentification(bytes);
    ShowModel();
    Edit1->setCursorPosition(0);   // shown from its start, as a line edit shows text the program sets
}
