#pragma once
// A stand-in for the driver board: it speaks the board's ASCII protocol on
// the master side of a pseudo-terminal, so the tool (or a test) opens the
// slave device path like a real serial port; or, where the system has no
// pseudo-terminals or when asked, on a line inside the program that the
// link opens by the board's name (in_process_line.h).
//
// Protocol as the board speaks it (host commands end in CR alone, every
// reply line ends in CR LF):
//   "#" CR             -> "ID:<id>", "RS:<resistor>", "#0:<word0>" .. "#5:<word5>"
//                         (upper-case hex, at least six digits), "OK"
//   "ID=" StartOfText text CR  -> stores the identification, no reply
//   "RS=" text CR      -> stores the sense resistor text, no reply
//   "#i=HEX" CR        -> (i = 0..5, 1 to 8 hex digits) stores word i,
//                         replies "stored new driver setting", "OK"
//   anything else      -> ignored
//
// The board works on two threads of its own: one reads and answers, one
// sends (at 9600 baud 8N1 pace when asked), so a caller that blocks while it
// waits for a reply is answered all the same. Every public member is safe to
// call from any thread.
//
// Faults change only what the board sends (or, for the unplugged adapter,
// whether it is there at all, and for a word stored wrong, that word); every
// command received is still recorded and carried out, but those a
// restarting board does not hear.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace virtualboard {

constexpr int Words = 6;

enum class FaultMode {
    None,
    Silent,         // never sends a reply (pushed bytes still go out)
    StopAfter,      // sends `count` reply lines in all, then falls silent
    SplitLine,      // reply line `count` of each reply (0-based) goes out in two
                    // pieces, `pauseMs` apart, cut after byte `splitAt`
                    // (-1: in the middle of the line with its CR LF)
    UnannouncedOk,  // a lone "OK" instead of each reply
    ExtraRegister,  // a seventh register line "#6:000000" before the "OK" of a read
    Garbage,        // a garbage line after every reply line but the last
    LowerCaseOk,    // "ok" instead of "OK"
    BadHex,         // the value of register line `count` of a read is not hex: its
                    // first three digits become "XYZ", or (`size` >= 0) the whole
                    // value is `size` bytes of "XYZXYZ..."
    WrongWord,      // word `count` of a write is stored with the bits `flip`
                    // inverted, and confirmed as always
    ConfirmAll,     // the "ID=" and "RS=" commands are confirmed as a word is
    ConfirmTwice,   // each word is confirmed twice

    // Streams: sent asked or not, from the start (a host sees them from the
    // moment it opens the port) or, with `afterMs` >= 0, from `afterMs`
    // after the next read request. They go out between reply lines, never
    // inside one. A device on a wire does not wait for its host: what the
    // host does not take in time is dropped, so the board never holds more
    // than a few kilobytes of a stream.
    IdFlood,         // a line "ID:<id>" every `periodMs`, on and on, in place of every reply
    BadNumberFlood,  // a line BadNumberLine every `periodMs`, on and on, in place of every reply
    Chatty,          // text lines (NMEA sentences, as from a GPS) at `rate` bytes a second, besides the replies
    NoLineEnd,       // bytes without CR or LF ("abc...z" over and over) at `rate` bytes a
                     // second, in place of every reply

    // The unplugged adapter: the board closes its pseudo-terminal, so the
    // host's reads end in an error or end of file, and stays gone until
    // stop() and start(). What it sent before goes first: it waits (up to a
    // second) until the host has read it.
    Unplug,          // after `count` reply lines in all (mid-exchange when the
                     // count ends inside a reply)
    UnplugIdle,      // once nothing has crossed the line either way for
                     // `periodMs`, counted from the host's first command

    // A board that restarts when its port is opened (its reset tied to DTR)
    // and loses what comes while it starts: the bytes that arrive within
    // `periodMs` of start() or setFault() are dropped unheard (rawReceived()
    // still has them). A test starts the board, or sets the fault, as the
    // host opens the port.
    Restarting,
};

struct Fault {
    FaultMode mode = FaultMode::None;
    int count = 0;
    int pauseMs = 700;
    int splitAt = -1;
    double rate = 0;     // bytes a second of Chatty and noLineEnd
    int periodMs = 0;    // line period of the floods, quiet time of UnplugIdle
    int afterMs = -1;    // streams: -1 from the start, else this long after the next read request
    int size = -1;       // BadHex: bytes of the bad value, -1 for the normal six digits
    std::uint32_t flip = 0x10;   // WrongWord: the bits stored inverted
};

// The garbage lines of FaultMode::Garbage, used in turn.
extern const std::array<const char *, 3> GarbageLines;
// The line of FaultMode::BadNumberFlood: a register line whose index is no digit.
extern const char *const BadNumberLine;

// Milliseconds on the steady clock, the time base of every record.
std::int64_t steadyMs();

struct Command {
    std::string bytes;       // exactly as received, with the closing CR
    std::int64_t ms = 0;     // steadyMs() when the closing CR was read
};

// The line a board serves on: the system's (a pseudo-terminal where the
// system has them, else a line inside the program), or inside the program.
enum class Line { System, InProcess };

class BoardWire;

struct Options {
    Line line = Line::System;
    std::string id = "TMC262 virtual board";
    std::string resistor = "0.15";
    std::array<std::uint32_t, Words> words{0x080180, 0x0D001F, 0x0EF010, 0x000004, 0x0A8202, 0x0D0005};
    bool paced = false;   // 9600 baud 8N1 in both directions, else full speed
    int replyDelayMs = 0; // time the board takes before it starts a reply
    Fault fault;
    std::string lineEnd = "\r\n";   // what ends each reply line (a board may send LF or CR alone)
};

class VirtualBoard
{
public:
    explicit VirtualBoard(Options options = {});
    ~VirtualBoard();   // stop()
    VirtualBoard(const VirtualBoard &) = delete;
    VirtualBoard &operator=(const VirtualBoard &) = delete;

    // Opens the pseudo-terminal (or the in-process line) and starts serving.
    // False (with the reason in error()) when the system gives no
    // pseudo-terminal.
    bool start();
    // Ends serving and closes the pseudo-terminal: a host still connected
    // then gets read errors, as from an unplugged adapter.
    void stop();
    // Serving: started, not stopped, and not gone as an unplugged adapter.
    bool running() const;
    // The pseudo-terminal was closed by FaultMode::Unplug or UnplugIdle.
    bool unplugged() const;
    // Waits until the board has unplugged itself; false on time-out.
    bool waitUntilUnplugged(int timeoutMs) const;
    // The device the host opens, e.g. /dev/pts/3, or the in-process line's
    // name, e.g. VirtualBoard1; empty before start().
    std::string slavePath() const;
    std::string error() const;

    // Contents.
    void setId(const std::string &id);
    std::string id() const;
    void setResistor(const std::string &text);
    std::string resistor() const;
    void setWord(int index, std::uint32_t value);
    std::uint32_t word(int index) const;
    void setWords(const std::array<std::uint32_t, Words> &words);
    std::array<std::uint32_t, Words> words() const;

    // Replaces the whole reply to "#" by these lines (each gets CR LF);
    // faults still apply to it. clearReadScript() returns to the normal reply.
    void setReadScript(const std::vector<std::string> &lines);
    void clearReadScript();

    void setPaced(bool paced);
    void setReplyDelay(int ms);
    void setFault(const Fault &fault);   // also restarts the StopAfter count

    // Sends these bytes as they are (no CR LF added) after what is queued,
    // and after pauseMs of silence following it.
    void push(const std::string &bytes, int pauseMs = 0);

    // Record of what came in and went out.
    std::vector<Command> commands() const;
    std::string rawReceived() const;
    std::string rawSent() const;
    void clearRecord();
    // Waits until at least n commands are recorded; false on time-out.
    bool waitForCommands(std::size_t n, int timeoutMs) const;
    // Waits until nothing is left to send (or the board is unplugged);
    // false on time-out. A stream always has something left to send.
    bool waitUntilSent(int timeoutMs) const;
    // Bytes sent that wait on the host's side of the line, not yet read by
    // it (0 once unplugged).
    std::size_t bytesForHost() const;

private:
    struct Chunk {
        std::string bytes;
        std::chrono::steady_clock::time_point notBefore;
        int pauseMs = 0;   // silence before this chunk, after the one before it
        bool stream = false;   // part of a stream fault (counted in m_streamQueued)
        bool unplug = false;   // no bytes: the board unplugs itself here
    };

    void readLoop();
    void writeLoop();
    void streamLoop();
    void restartStream();                 // under m_mutex
    void queueStream(std::chrono::steady_clock::time_point now);   // under m_mutex
    void requestUnplug();                 // under m_mutex
    void closeUnplugged(std::unique_lock<std::mutex> &lock);   // reader thread
    void handleCommand(const std::string &command, std::chrono::steady_clock::time_point ready);
    std::vector<std::string> replyFor(const std::string &command);   // under m_mutex
    void queueReply(std::vector<std::string> lines, std::chrono::steady_clock::time_point ready);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Options m_options;
    bool m_scripted = false;
    std::vector<std::string> m_script;
    int m_linesSent = 0;   // reply lines counted for FaultMode::StopAfter and Unplug
    bool m_unplugQueued = false;

    // Stream faults.
    bool m_streamArmed = false;   // start time known
    std::chrono::steady_clock::time_point m_streamStart{};
    std::uint64_t m_streamUnits = 0;    // lines (floods) or bytes (rates) due so far, sent or dropped
    std::uint64_t m_streamLines = 0;    // Chatty lines made so far
    std::size_t m_streamQueued = 0;     // stream bytes waiting in m_queue

    // When a restarting board has started (start(), setFault()).
    std::chrono::steady_clock::time_point m_restartedAt{};

    // Unplugging.
    bool m_heardHost = false;   // a command came in since start() or setFault()
    std::chrono::steady_clock::time_point m_lastActivity{};   // last byte in or out
    bool m_unplug = false;      // requested: the threads leave, the reader closes the pty
    bool m_unplugged = false;   // done
    bool m_writerOut = false;
    bool m_streamerOut = false;

    std::vector<Command> m_commands;
    std::string m_rawIn;
    std::string m_rawOut;
    std::string m_pending;   // command bytes before their CR
    std::chrono::steady_clock::time_point m_wireFree{};   // paced input: when the line is free again

    std::deque<Chunk> m_queue;
    bool m_writing = false;

    bool m_stop = false;
    bool m_running = false;
    std::unique_ptr<BoardWire> m_wire;
    std::string m_slavePath;
    std::string m_error;
    std::thread m_reader;
    std::thread m_writer;
    std::thread m_streamer;
};

// "080180,0D0005,..." -> six words; false when there are not exactly six
// hex values of at most eight digits.
bool parseWords(const std::string &text, std::array<std::uint32_t, Words> &words);
// "silent", "stop-after=N", "split=LINE[:AT[:PAUSE]]", "unannounced-ok",
// "extra-register", "garbage", "lower-ok", "bad-hex=I[:SIZE]", "wrong-word=I[:HEX]",
// "id-flood=MS[:AFTER]", "bad-number-flood=MS[:AFTER]",
// "chatty=RATE[:AFTER]", "no-crlf=RATE[:AFTER]" (RATE in bytes a second,
// may have a fraction), "unplug=N", "unplug-idle=MS", "restarting=MS", "none".
bool parseFault(const std::string &text, Fault &fault);
// "\xHH" gives the byte HH, "\\" a backslash, every other byte stands as
// it is; false for any other escape.
bool parseEscapedBytes(const std::string &text, std::string &bytes);

} // namespace virtualboard
