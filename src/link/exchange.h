#pragma once
// The exchange with a board: opening the port for it, the commands of a
// read and a write, and the handling of the reply lines, one line per tick,
// by the link state below. The window drives it from its handlers and its
// timer; the command line drives the same code in a loop. What the exchange
// makes happen outside the link (a message, the identification, the sense
// resistor, a completed read) goes to a TLinkEvents.

#include "link/blockserial.h"
#include "register/tmc_register.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

// The link state, owned by whoever drives the exchange (the window, a
// command).
struct TLinkState
{
    bool CONNECTED = false;     // the port SERV is open
    bool RCV_AKTIV = false;     // a reply is under way: time-outs are silent
    bool RCV_OK = false;        // the next "OK" is expected
    bool BOARD_FOUND = false;   // the board has been announced
    int32_t RCV_TIMEOUT = 0;    // ms of each receive
    int32_t CNT_RD_DATA_PAKET = 0;
    int32_t CNT_WR_DATA_PAKET = 0;
    // Filled by the register lines of a read, handed on when the read
    // completes; a word no line of the current read has written keeps its
    // earlier value.
    std::array<int32_t, DATA_PAKETS> TMP_TMC_REGISTER{};
    // The port: it exists from a connect attempt until the disconnect, or
    // until the attempt fails.
    std::unique_ptr<TBlockSerial> SERV;
};

// How the board's replies ended an exchange.
enum class LinkOutcome {
    Stored,          // every word of a write confirmed ("stored new driver setting")
    BoardNotFound,   // no reply within the time-out ("Board not found")
    UnannouncedOk,   // an "OK" nobody asked for ("OK empfangen, aber String leer oder unbekannt")
};

// What the reply handling makes happen outside the link.
class TLinkEvents
{
public:
    virtual ~TLinkEvents() = default;
    // The exchange has ended: no more ticks.
    virtual void StopReplies() = 0;
    // What the user is told of the end of an exchange.
    virtual void ExchangeEnded(LinkOutcome outcome) = 0;
    // Announces the board with its identification; false when it cannot
    // be announced now (it is then announced by a later line).
    virtual bool AnnounceBoard(const QByteArray &identification) = 0;
    virtual void Identification(const QByteArray &identification) = 0;
    // The value read (ReplySenseResistor).
    virtual void SenseResistor(double ohms) = 0;
    // Six register lines and "OK": the words read (TMP_TMC_REGISTER).
    virtual void ReadComplete(const std::array<int32_t, DATA_PAKETS> &words) = 0;
};

// Opens SERV on the port with the board's line settings (9600 baud, 8N1, no
// flow control), waiting as the board needs; false, with SERV released, when
// the port cannot be opened or set up (*why, when given, says why, and
// *problem what kind of problem it is).
bool ConnectBoard(TLinkState &state, const QString &port, QString *why = nullptr,
                  TBlockSerial::OpenProblem *problem = nullptr);
// Releases SERV.
void DisconnectBoard(TLinkState &state);

// The start of a Read or a Write: the line is purged, or, while a reply is
// still under way (replyUnderWay), first left to fall quiet. Then the
// counters and flags are armed for the new exchange. False when the device
// turned out to be gone.
bool StartExchange(TLinkState &state, bool replyUnderWay);
// "#" CR.
void SendReadRequest(TLinkState &state);
// The eight command lines of a write, with a pause of REGISTER_PAUSE_MS
// after each register command. Returns the register commands sent: all
// six, or fewer when the device went away meanwhile or when the pause says
// to stop. The pause is Wait, or a caller's own: one that takes the replies
// meanwhile returns false to end the write early.
using WritePause = std::function<bool(int ms)>;
int SendWriteCommands(TLinkState &state, const QByteArray &identification, double senseResistorOhms,
                      const QString &decimalSeparator, const std::array<int32_t, DATA_PAKETS> &words,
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
// conversion's report (EConvertError's text) goes to *report.
TickResult ReplyTick(TLinkState &state, TLinkEvents &events, QString *report = nullptr);
// What a tick does with the line it received; true when the line completed
// a read. A conversion that fails throws EConvertError out of it, after
// what the line changed before.
bool HandleReplyLine(TLinkState &state, const QByteArray &SIGNAL, TLinkEvents &events);
