#include "link/exchange.h"

#include "link/protocol.h"

#include <QStringList>

namespace {

// The value text of a register line: after the colon, trimmed of codes 0 to 32.
QByteArray registerValueText(const QByteArray &afterColon)
{
    const std::string_view text =
        trimControls(std::string_view(afterColon.constData(), static_cast<size_t>(afterColon.size())));
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Ends a read at its "OK": hands on the read when it is whole, or says what
// it lacks, and clears what it staged. True when the read was whole.
bool endRead(BoardLink &state, LinkEvents &events)
{
    events.stopReplies();
    state.okExpected = false;
    state.registerLinesRead = 0;
    const QString missing = missingFromRead(state);
    if (missing.isEmpty())
        events.readCompleted({*state.stagedIdentification, *state.stagedSenseResistor, state.stagedWords});
    else
        events.readIncomplete(missing);
    state.wordsArrived = 0;
    state.stagedIdentification.reset();
    state.stagedSenseResistor.reset();
    state.replyUnderWay = false;
    state.readRequested = false;
    return missing.isEmpty();
}

}  // namespace

bool connectBoard(BoardLink &state, const QString &port, QString *why, SerialLine::OpenProblem *problem)
{
    const int baudRate = 9600;
    const int dataBits = 8;
    const char parity = 'N';
    const int stopBits = 0;
    const bool softwareFlow = false;
    const bool hardwareFlow = false;

    state.serialLine = std::make_unique<SerialLine>();
    SerialLine &serialLine = *state.serialLine;
    serialLine.connect(port);
    const QString openFailure = serialLine.lastError() != 0 ? serialLine.errorText() : QString();
    if (problem)
        *problem = serialLine.lastOpenProblem();
    blockFor(ConnectWaitMs);
    // Setting the line fails on a port that did not open, so this one test
    // below covers both steps.
    serialLine.config(baudRate, dataBits, parity, stopBits, softwareFlow, hardwareFlow);
    blockFor(ConnectWaitMs);
    if (serialLine.lastError() != 0) {
        if (why)
            *why = openFailure.isEmpty() ? serialLine.errorText() : openFailure;
        disconnectBoard(state);
        return false;
    }
    return true;
}

void disconnectBoard(BoardLink &state)
{
    state.serialLine.reset();
}

QString missingFromRead(const BoardLink &state)
{
    QStringList missing;
    for (int i = 0; i < WordCount; ++i)
        if (!(state.wordsArrived & (1u << i)))
            missing << QStringLiteral("no #%1").arg(i);
    if (!state.stagedIdentification)
        missing << QStringLiteral("no ID line");
    if (!state.stagedSenseResistor)
        missing << QStringLiteral("no RS line");
    if (missing.size() < 2)
        return missing.join(QString());
    const QString last = missing.takeLast();
    return missing.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

bool startExchange(BoardLink &state, bool replyUnderWay)
{
    // Whatever is left of an exchange under way goes: a new exchange starts
    // on a quiet line, so the rest of an earlier reply can neither complete
    // it nor be taken for its answer.
    if (replyUnderWay)
        state.serialLine->settle(ReplyTimeoutMs, 2 * ReplyTimeoutMs);
    else
        state.serialLine->purge();
    if (state.serialLine->lost())
        return false;
    // Every Read or Write starts a fresh exchange: what an exchange cut
    // short left in the counters and flags must not decide the next one.
    state.registerLinesRead = 0;
    state.wordsConfirmed = 0;
    state.wordsArrived = 0;
    state.stagedIdentification.reset();
    state.stagedSenseResistor.reset();
    state.okExpected = false;
    state.replyUnderWay = false;
    state.readRequested = false;
    state.replyTimeoutMs = ReplyTimeoutMs;
    return true;
}

void sendReadRequest(BoardLink &state)
{
    state.serialLine->sendString(readRequestCommand());
    state.readRequested = true;
}

int sendWriteCommands(BoardLink &state, const QByteArray &identification, const SenseResistor &senseResistor,
                      const std::array<int32_t, WordCount> &words,
                      const WritePause &pause)
{
    SerialLine &serialLine = *state.serialLine;
    serialLine.sendString(identificationCommand(identification));
    serialLine.sendString(senseResistorCommand(senseResistor));
    for (int i = 0; i < WordCount; ++i) {
        serialLine.sendString(registerCommand(i, words[static_cast<size_t>(i)]));
        if (serialLine.lost())
            return i;
        if (!pause) {
            blockFor(RegisterPauseMs);
        } else if (!pause(RegisterPauseMs)) {
            return i + 1;
        }
    }
    return WordCount;
}

TickResult replyTick(BoardLink &state, LinkEvents &events, QString *report)
{
    if (!state.connected)
        return TickResult::Idle;

    const QByteArray line = state.serialLine->recvString(state.replyTimeoutMs);
    switch (state.serialLine->lastError()) {
    case ErrNone:
        try {
            handleReplyLine(state, line, events);
        } catch (const ConversionError &error) {
            if (report)
                *report = error.text();
            return TickResult::NotConverted;
        }
        return TickResult::Line;
    case ErrLinePending:
        return TickResult::Pending;   // the next tick goes on with the line
    case ErrLost:
        return TickResult::Lost;
    default:
        // No line. Once a reply is under way, time-outs are silent.
        if (!state.replyUnderWay) {
            events.stopReplies();
            state.boardFound = false;
            events.exchangeEnded(LinkOutcome::BoardNotFound);
        }
        return TickResult::TimedOut;
    }
}

bool handleReplyLine(BoardLink &state, const QByteArray &line, LinkEvents &events)
{
    bool readComplete = false;
    // Every kind is tried on every line, in this order.
    if (isAcknowledgement(line)) {
        // The "OK" that ends a read: after six register lines, or, while a
        // read has begun to arrive, after fewer (a read that lacks a word).
        const bool readBegun = state.readRequested
                               && (state.registerLinesRead > 0 || state.wordsArrived != 0
                                   || state.stagedIdentification || state.stagedSenseResistor);
        if (state.okExpected && state.registerLinesRead == WordCount) {
            readComplete = endRead(state, events);
        } else if (!state.okExpected && readBegun) {
            endRead(state, events);
        } else if (!state.okExpected) {
            events.stopReplies();
            events.exchangeEnded(LinkOutcome::UnannouncedOk);
        } else {
            ++state.wordsConfirmed;
            if (state.wordsConfirmed == WordCount) {
                events.stopReplies();
                events.exchangeEnded(LinkOutcome::Stored);
                state.wordsConfirmed = 0;
                state.replyUnderWay = false;
            }
        }
        state.okExpected = false;
    }

    if (isStoredLine(line)) {
        state.okExpected = true;
        state.replyUnderWay = true;
    }

    // An identification line is the identification whatever it holds: a
    // "#" in it (an identification such as "Axis #2") makes it no register
    // line.
    const bool identification = isIdentificationLine(line);
    if (identification) {
        const QByteArray boardId = replyIdentification(line);
        state.replyUnderWay = true;
        // Staged first: the lines that follow are handled while the
        // announcement's box is open.
        state.stagedIdentification = boardId;
        if (!state.boardFound && events.announceBoard(boardId))
            state.boardFound = true;
    }

    if (isSenseResistorLine(line)) {
        state.replyUnderWay = true;
        state.stagedSenseResistor = replySenseResistor(line.mid(3));
    }

    if (const qsizetype hash = identification ? -1 : line.indexOf('#'); hash >= 0) {
        const int registerIndex = replyRegisterIndex(line.mid(hash + 1, 1));
        if (const qsizetype colon = line.indexOf(':'); colon >= 0) {
            const int32_t registerValue = replyRegisterValue(registerValueText(line.mid(colon + 1)));
            // Indices 6 to 9 name no word: such a line is neither stored nor
            // counted, so a read cannot complete with a stale word in its place.
            if (registerIndex < WordCount) {
                state.stagedWords[static_cast<size_t>(registerIndex)] = registerValue;
                state.wordsArrived |= 1u << registerIndex;
                if (++state.registerLinesRead == WordCount)
                    state.okExpected = true;
            }
        } else {
            state.registerLinesRead = 0;
        }
    }
    return readComplete;
}
