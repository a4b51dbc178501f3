#include "link/exchange.h"

#include "link/protocol.h"

namespace {

// The value text of a register line: after the colon, trimmed of codes 0 to 32.
QByteArray RegisterValueText(const QByteArray &afterColon)
{
    const std::string_view text =
        TrimControls(std::string_view(afterColon.constData(), static_cast<size_t>(afterColon.size())));
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool ConnectBoard(TLinkState &state, const QString &port, QString *why, TBlockSerial::OpenProblem *problem)
{
    const int BAUD = 9600;
    const int BITS = 8;
    const char PARITY = 'N';
    const int STOP = 0;
    const bool SOFTFLOW = false;
    const bool HARDFLOW = false;

    state.SERV = std::make_unique<TBlockSerial>();
    TBlockSerial &SERV = *state.SERV;
    SERV.Connect(port);
    const QString openFailure = SERV.LastError() != 0 ? SERV.ErrorText() : QString();
    if (problem)
        *problem = SERV.LastOpenProblem();
    Wait(CONNECT_WAIT_MS);
    // Setting the line fails on a port that did not open, so this one test
    // below covers both steps.
    SERV.Config(BAUD, BITS, PARITY, STOP, SOFTFLOW, HARDFLOW);
    Wait(CONNECT_WAIT_MS);
    if (SERV.LastError() != 0) {
        if (why)
            *why = openFailure.isEmpty() ? SERV.ErrorText() : openFailure;
        DisconnectBoard(state);
        return false;
    }
    return true;
}

void DisconnectBoard(TLinkState &state)
{
    state.SERV.reset();
}

bool StartExchange(TLinkState &state, bool replyUnderWay)
{
    // Whatever is left of an exchange under way goes: a new exchange starts
    // on a quiet line, so the rest of an earlier reply can neither complete
    // it nor be taken for its answer.
    if (replyUnderWay)
        state.SERV->Settle(REPLY_TIMEOUT_MS, 2 * REPLY_TIMEOUT_MS);
    else
        state.SERV->Purge();
    if (state.SERV->Lost())
        return false;
    // Every Read or Write starts a fresh exchange: what an exchange cut
    // short left in the counters and flags must not decide the next one.
    state.CNT_RD_DATA_PAKET = 0;
    state.CNT_WR_DATA_PAKET = 0;
    state.RCV_OK = false;
    state.RCV_AKTIV = false;
    state.RCV_TIMEOUT = REPLY_TIMEOUT_MS;
    return true;
}

void SendReadRequest(TLinkState &state)
{
    state.SERV->SendString(ReadRequestCommand());
}

int SendWriteCommands(TLinkState &state, const QByteArray &identification, double senseResistorOhms,
                      const QString &decimalSeparator, const std::array<int32_t, DATA_PAKETS> &words,
                      const WritePause &pause)
{
    TBlockSerial &SERV = *state.SERV;
    SERV.SendString(IdentificationCommand(identification));
    SERV.SendString(SenseResistorCommand(senseResistorOhms, decimalSeparator));
    for (int i = 0; i < DATA_PAKETS; ++i) {
        SERV.SendString(RegisterCommand(i, words[static_cast<size_t>(i)]));
        if (SERV.Lost())
            return i;
        if (!pause) {
            Wait(REGISTER_PAUSE_MS);
        } else if (!pause(REGISTER_PAUSE_MS)) {
            return i + 1;
        }
    }
    return DATA_PAKETS;
}

TickResult ReplyTick(TLinkState &state, TLinkEvents &events, QString *report)
{
    if (!state.CONNECTED)
        return TickResult::Idle;

    const QByteArray SIGNAL = state.SERV->RecvString(state.RCV_TIMEOUT);
    switch (state.SERV->LastError()) {
    case ErrNone:
        try {
            HandleReplyLine(state, SIGNAL, events);
        } catch (const EConvertError &error) {
            if (report)
                *report = error.Text();
            return TickResult::NotConverted;
        }
        return TickResult::Line;
    case ErrLinePending:
        return TickResult::Pending;   // the next tick goes on with the line
    case ErrLost:
        return TickResult::Lost;
    default:
        // No line. Once a reply is under way, time-outs are silent.
        if (!state.RCV_AKTIV) {
            events.StopReplies();
            state.BOARD_FOUND = false;
            events.ExchangeEnded(LinkOutcome::BoardNotFound);
        }
        return TickResult::TimedOut;
    }
}

bool HandleReplyLine(TLinkState &state, const QByteArray &SIGNAL, TLinkEvents &events)
{
    bool readComplete = false;
    // Every kind is tried on every line, in this order.
    if (IsAcknowledgement(SIGNAL)) {
        if (!state.RCV_OK) {
            events.StopReplies();
            events.ExchangeEnded(LinkOutcome::UnannouncedOk);
        } else {
            if (state.CNT_RD_DATA_PAKET == DATA_PAKETS) {
                events.StopReplies();
                state.RCV_OK = false;
                state.CNT_RD_DATA_PAKET = 0;
                events.ReadComplete(state.TMP_TMC_REGISTER);
                readComplete = true;
                state.RCV_AKTIV = false;
            } else {
                ++state.CNT_WR_DATA_PAKET;
                if (state.CNT_WR_DATA_PAKET == DATA_PAKETS) {
                    events.StopReplies();
                    events.ExchangeEnded(LinkOutcome::Stored);
                    state.CNT_WR_DATA_PAKET = 0;
                    state.RCV_AKTIV = false;
                }
            }
            state.RCV_OK = false;
        }
    }

    if (IsStoredLine(SIGNAL)) {
        state.RCV_OK = true;
        state.RCV_AKTIV = true;
    }

    // An identification line is the identification whatever it holds: a
    // "#" in it (an identification such as "Axis #2") makes it no register
    // line.
    const bool identification = IsIdentificationLine(SIGNAL);
    if (identification) {
        const QByteArray TEMP_STRING = ReplyIdentification(SIGNAL);
        state.RCV_AKTIV = true;
        if (!state.BOARD_FOUND && events.AnnounceBoard(TEMP_STRING))
            state.BOARD_FOUND = true;
        events.Identification(TEMP_STRING);
    }

    if (IsSenseResistorLine(SIGNAL)) {
        state.RCV_AKTIV = true;
        events.SenseResistor(ReplySenseResistor(SIGNAL.mid(3, 5)));
    }

    if (const qsizetype hash = identification ? -1 : SIGNAL.indexOf('#'); hash >= 0) {
        const int REG_NR = ReplyRegisterIndex(SIGNAL.mid(hash + 1, 1));
        if (const qsizetype colon = SIGNAL.indexOf(':'); colon >= 0) {
            const int32_t REG_VALUE = ReplyRegisterValue(RegisterValueText(SIGNAL.mid(colon + 1)));
            // Indices 6 to 9 name no word: such a line is neither stored nor
            // counted, so a read cannot complete with a stale word in its place.
            if (REG_NR < DATA_PAKETS) {
                state.TMP_TMC_REGISTER[static_cast<size_t>(REG_NR)] = REG_VALUE;
                if (++state.CNT_RD_DATA_PAKET == DATA_PAKETS)
                    state.RCV_OK = true;
            }
        } else {
            state.CNT_RD_DATA_PAKET = 0;
        }
    }
    return readComplete;
}
