#pragma once
// The exchange with a board: opening the port for it, the commands of a
// read and a write, and the handling of the reply lines, one line per tick,
// by the link state below. The window drives it from its handlers and its
// timer; the command line drives the same code in a loop. What the exchange
// makes happen outside the link (a message, the identification, the sense
// resistor, a completed read) goes to a LinkEvents.

#include "link/serial_line.h"
#include "register/sense_resistor.h"
#include "register/tmc_register.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The link state, owned by whoever drives the exchange (the window, a
// command).
struct BoardLink
{
    bool connected = false;     // the port serialLine is open
    bool replyUnderWay = false;     // a reply is under way: time-outs are silent
    bool okExpected = false;        // the next "OK" is expected
    bool boardFound = false;   // the board has been announced
    bool readRequested = false;     // "#" went out and its read has not ended
    int32_t replyTimeoutMs = 0;    // ms of each receive
    int32_t registerLinesRead = 0;
    int32_t wordsConfirmed = 0;
    // Filled by the reply lines of a read, handed on only when the read is
    // whole: each of the six words, the identification and the sense
    // resistor arrived (wordsArrived has bit i for word i). A read that
    // lacks one changes nothing of what the caller holds.
    std::array<int32_t, WordCount> stagedWords{};
    uint32_t wordsArrived = 0;
    std::optional<QByteArray> stagedIdentification;
    std::optional<SenseResistor> stagedSenseResistor;
    // The port: it exists from a connect attempt until the disconnect, or
    // until the attempt fails.
    std::unique_ptr<SerialLine> serialLine;
};

// How the board's replies ended an exchange.
enum class LinkOutcome {
    Stored,          // every word of a write confirmed ("stored new driver setting")
    BoardNotFound,   // no reply within the time-out ("Board not found")
    UnannouncedOk,   // an "OK" nobody asked for ("OK empfangen, aber String leer oder unbekannt")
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
    // "OK" after a read that lacks a part (fewer than six register lines,
    // a word twice, no ID or RS line); `missing` names what it lacks ("no #5
    // and no RS line"). Nothing of the read is handed on.
    virtual void readIncomplete(const QString &missing) = 0;
};

// What a board sent of a read that lacked a part ("no #5 and no RS line"),
// or an empty text for a whole read.
QString missingFromRead(const BoardLink &state);

// Opens serialLine on the port with the board's line settings (9600 baud, 8N1, no
// flow control), waiting as the board needs; false, with serialLine released, when
// the port cannot be opened or set up (*why, when given, says why, and
// *problem what kind of problem it is).
bool connectBoard(BoardLink &state, const QString &port, QString *why = nullptr,
                  SerialLine::OpenProblem *problem = nullptr);
// Releases serialLine.
void disconnectBoard(BoardLink &state);

// The start of a Read or a Write: the line is purged, or, while a reply is
// still under way (replyUnderWay), first left to fall quiet. Then the
// counters and flags are armed for the new exchange. False when the device
// turned out to be gone.
bool startExchange(BoardLink &state, bool replyUnderWay);
// "#" CR.
void sendReadRequest(BoardLink &state);
// The eight command lines of a write, with a pause of RegisterPauseMs
// after each register command. Returns the register commands sent: all
// six, or fewer when the device went away meanwhile or when the pause says
// to stop. The pause is Wait, or a caller's own: one that takes the replies
// meanwhile returns false to end the write early.
using WritePause = std::function<bool(int ms)>;
int sendWriteCommands(BoardLink &state, const QByteArray &identification, const SenseResistor &senseResistor,
                      const std::array<int32_t, WordCount> &words,
                      const WritePause &pause = {});

// What one tick did.
enum class TickResult {
    Idle,        // not connected: nothing received
    Line,        // a line was handled
    Pending,     // a line is still arriving
    TimedOut,    // nothing within the time-out
    Lost,        // the device is gone; the caller disconnects
    NotConverted,   // a number in the line could not be converted; the
                    // handling of the line stopped there, after what it
                    // changed before
};
// One tick: receives one line and handles it. For NotConverted the
// conversion's report (ConversionError's text) goes to *report.
TickResult replyTick(BoardLink &state, LinkEvents &events, QString *report = nullptr);
// What a tick does with the line it received; true when the line completed
// a read. A conversion that fails throws ConversionError out of it, after
// what the line changed before.
bool handleReplyLine(BoardLink &state, const QByteArray &line, LinkEvents &events);
