#include "link/exchange.h"

#include "link/protocol.h"

#include <QStringList>

#include <algorithm>

namespace {

// The value text of a register line: after the colon, trimmed of codes 0 to 32.
QByteArray registerValueText(const QByteArray &afterColon)
{
    const std::string_view text =
        trimControls(std::string_view(afterColon.constData(), static_cast<size_t>(afterColon.size())));
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Ends a read: hands on the read when it is whole, or says what it lacks
// (`problem`, when given, says what else is wrong with it), and clears what
// it staged. True when the read was whole.
bool endRead(BoardLink &state, LinkEvents &events, const QString &problem = {})
{
    events.stopReplies();
    state.okExpected = false;
    state.registerLinesRead = 0;
    const QString missing = problem.isEmpty() ? missingFromRead(state) : problem;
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

bool isExchangeLine(const QByteArray &line)
{
    return isAcknowledgement(line) || isStoredLine(line) || isIdentificationLine(line) || isSenseResistorLine(line)
           || line.contains('#');
}

QString confirmedWordsText(int words)
{
    return words <= 0   ? QStringLiteral("none of the six words")
           : words == 1 ? QStringLiteral("word 0 of six")
                        : QStringLiteral("words 0 to %1 of six").arg(std::min(words, WordCount) - 1);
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

QString cutShortReadText(const BoardLink &state)
{
    const QString missing = missingFromRead(state);
    return missing.isEmpty() ? QStringLiteral("every word, the ID line and the RS line, but no OK") : missing;
}

bool endJudgedWrite(BoardLink &state, LinkEvents &events)
{
    if (!state.writeSent || state.wordsConfirmed < WordCount)
        return false;
    if (state.wordsConfirmed == WordCount) {
        events.stopReplies();
        events.exchangeEnded(LinkOutcome::Stored);
        state.wordsConfirmed = 0;
        state.replyUnderWay = false;
        state.okExpected = false;
        return true;
    }
    // More than the words sent: what else the board sends is left to the
    // next exchange's start.
    state.replyMayGoOn = true;
    events.stopReplies();
    events.exchangeEnded(LinkOutcome::ConfirmedOther);
    return true;
}

void armExchange(BoardLink &state)
{
    state.registerLinesRead = 0;
    state.wordsConfirmed = 0;
    state.wordsArrived = 0;
    state.stagedIdentification.reset();
    state.stagedSenseResistor.reset();
    state.okExpected = false;
    state.replyUnderWay = false;
    state.readRequested = false;
    state.writeSent = true;
    state.replyMayGoOn = false;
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
            endJudgedWrite(state, events);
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
        // One identification a read: a second is no read of one board,
        // whatever the rest brings.
        if (state.readRequested && state.stagedIdentification) {
            state.replyMayGoOn = true;
            endRead(state, events, QStringLiteral("the ID line twice"));
            return false;
        }
        state.replyUnderWay = true;
        // Staged first: the lines that follow are handled while the
        // announcement's box is open.
        state.stagedIdentification = boardId;
        if (!state.boardFound && events.announceBoard(boardId))
            state.boardFound = true;
    }

    if (isSenseResistorLine(line)) {
        if (state.readRequested && state.stagedSenseResistor) {
            state.replyMayGoOn = true;
            endRead(state, events, QStringLiteral("the RS line twice"));
            return false;
        }
        state.replyUnderWay = true;
        state.stagedSenseResistor = replySenseResistor(line.mid(3));
    }

    if (const qsizetype hash = identification ? -1 : line.indexOf('#'); hash >= 0) {
        const int registerIndex = replyRegisterIndex(line.mid(hash + 1, 1));
        if (const qsizetype colon = line.indexOf(':'); colon >= 0) {
            const int32_t registerValue = replyRegisterValue(registerValueText(line.mid(colon + 1)));
            state.replyUnderWay = true;
            // Indices 6 to 9 name no word: such a line is neither stored nor
            // counted, so a read cannot complete with a stale word in its place.
            if (registerIndex < WordCount) {
                const uint32_t word = 1u << registerIndex;
                // A word twice is no read of the board's six words, however
                // the rest goes: the read ends here, naming it.
                if (state.readRequested && (state.wordsArrived & word)) {
                    state.replyMayGoOn = true;
                    endRead(state, events, QStringLiteral("#%1 twice").arg(registerIndex));
                    return false;
                }
                state.stagedWords[static_cast<size_t>(registerIndex)] = registerValue;
                state.wordsArrived |= word;
                if (++state.registerLinesRead == WordCount)
                    state.okExpected = true;
            }
        } else {
            // The count starts again, and with it the words that arrived.
            state.registerLinesRead = 0;
            state.wordsArrived = 0;
        }
    }
    return readComplete;
}
