#pragma once
// The reply handling of an exchange with a board: what each reply line
// does to the reply state below, as a function of the line and the state
// alone. The board session (board_session.h) owns the state and the line
// and hands each line here; what the replies make happen outside the link
// (a message, the identification, the sense resistor, a completed read)
// goes to a LinkEvents.

#include "register/sense_resistor.h"
#include "register/tmc_register.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The reply state of the exchange under way, owned by the board session.
struct BoardLink
{
    // A reply is under way: a stored, identification, sense resistor or
    // register line has come. Time-outs are silent, until ReplySilenceMs
    // pass without a line of the exchange.
    bool replyUnderWay = false;
    bool okExpected = false;        // the next "OK" is expected
    bool boardFound = false;   // the board has been announced
    bool readRequested = false;     // "#" went out and its read has not ended
    // Every command of the write under way has gone out: only then does
    // the sixth confirmation end it (a board that confirms more than the
    // words would otherwise end a write before its last words went out).
    bool writeSent = true;
    int32_t registerLinesRead = 0;
    int32_t wordsConfirmed = 0;
    // An exchange ended before its reply did (a register index twice, a
    // reply that stopped part way): the rest may still come, so the next
    // exchange first lets the line fall quiet.
    bool replyMayGoOn = false;
    // Filled by the reply lines of a read, handed on only when the read is
    // whole: each of the six words, the identification and the sense
    // resistor arrived (wordsArrived has bit i for word i). A read that
    // lacks one changes nothing of what the caller holds.
    std::array<int32_t, WordCount> stagedWords{};
    uint32_t wordsArrived = 0;
    std::optional<QByteArray> stagedIdentification;
    std::optional<SenseResistor> stagedSenseResistor;
};

// How the board's replies ended an exchange.
enum class LinkOutcome {
    Stored,          // every word of a write confirmed ("stored new driver setting")
    BoardNotFound,   // no reply within the time-out ("Board not found")
    UnannouncedOk,   // an "OK" nobody asked for ("OK empfangen, aber String leer oder unbekannt")
    // A reply under way stopped part way: no line of the exchange for
    // ReplySilenceMs. When it is told, the link state still says what
    // arrived: wordsConfirmed of a write, missingFromRead() of a read
    // (readRequested).
    CutShort,
    // Every command of a write went out and no line of a reply came back
    // within the time-out: the board may hold the new settings, or a mix.
    NotConfirmed,
    // Every command of a write went out and the board confirmed more
    // commands than words were sent (wordsConfirmed says how many).
    ConfirmedOther,
    // The person (or a signal) ended the exchange; what arrived is in the
    // state as for CutShort.
    Cancelled,
};

// A whole read: the identification's bytes as the "ID:" line gave them,
// the sense resistor as the "RS:" line gave it (its text and its value),
// and the six words.
struct BoardRead
{
    QByteArray identification;
    SenseResistor senseResistor;
    std::array<int32_t, WordCount> words{};
};

// What the reply handling makes happen outside the link.
class LinkEvents
{
public:
    virtual ~LinkEvents() = default;
    // The exchange has ended: no more ticks.
    virtual void stopReplies() = 0;
    // What the user is told of the end of an exchange.
    virtual void exchangeEnded(LinkOutcome outcome) = 0;
    // Announces the board with its identification; false when it cannot
    // be announced now (it is then announced by a later line).
    virtual bool announceBoard(const QByteArray &identification) = 0;
    // Six register lines and "OK", with every word, the identification and
    // the sense resistor among them: what the board holds.
    virtual void readCompleted(const BoardRead &read) = 0;
    // A read that ended lacking a part: "OK" after fewer than six words or
    // with no ID or RS line (`missing` names what it lacks: "no #5 and no RS
    // line"), or a register index that came twice, which ends the read at
    // once ("#0 twice"). Nothing of the read is handed on.
    virtual void readIncomplete(const QString &missing) = 0;
};

// What a board sent of a read that lacked a part ("no #5 and no RS line"),
// or an empty text for a whole read.
QString missingFromRead(const BoardLink &state);
// The words of a write the board confirmed, in the words of a message:
// "none of the six words", "word 0 of six", "words 0 to 3 of six".
QString confirmedWordsText(int words);

// What a read cut short brought, in the words of its message: what it
// lacks ("no #5 and no RS line"), or, when nothing but the OK is missing,
// that.
QString cutShortReadText(const BoardLink &state);
// Once every command of a write is out (writeSent), ends the write the
// board has confirmed at least word for word: Stored when it confirmed
// each word, ConfirmedOther when it confirmed more; true when it ended it.
bool endJudgedWrite(BoardLink &state, LinkEvents &events);

// A line of a kind an exchange takes: an acknowledgement, a stored, an
// identification, a sense resistor or a register line. Other lines (a
// device's chatter) do not keep a reply under way.
bool isExchangeLine(const QByteArray &line);
// Arms the state for a new exchange: what an exchange cut short left in
// the counters and flags must not decide the next one.
void armExchange(BoardLink &state);

// What a tick does with the line it received; true when the line completed
// a read. A conversion that fails throws ConversionError out of it, after
// what the line changed before.
bool handleReplyLine(BoardLink &state, const QByteArray &line, LinkEvents &events);
