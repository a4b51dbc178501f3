#pragma once
// A stand-in for the driver board: it speaks the board's ASCII protocol on
// the master side of a pseudo-terminal, so the tool (or a test) opens the
// slave device path like a real serial port.
//
// Protocol as the board speaks it (host commands end in CR alone, every
// reply line ends in CR LF):
//   "#" CR             -> "ID:<id>", "RS:<resistor>", "#0:<word0>" .. "#5:<word5>"
//                         (upper-case hex, at least six digits), "OK"
//   "ID=" STX text CR  -> stores the identification, no reply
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
// Faults change only what the board sends; every command is still recorded
// and carried out.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace virtualboard {

constexpr int kWords = 6;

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
    BadHex,         // the value of register line `count` of a read is not hex
};

struct Fault {
    FaultMode mode = FaultMode::None;
    int count = 0;
    int pauseMs = 700;
    int splitAt = -1;
};

// The garbage lines of FaultMode::Garbage, used in turn.
extern const std::array<const char *, 3> kGarbageLines;

// Milliseconds on the steady clock, the time base of every record.
std::int64_t SteadyMs();

struct Command {
    std::string bytes;       // exactly as received, with the closing CR
    std::int64_t ms = 0;     // SteadyMs() when the closing CR was read
};

struct Options {
    std::string id = "TMC262 virtual board";
    std::string resistor = "0.15";
    std::array<std::uint32_t, kWords> words{0x080180, 0x0D001F, 0x0EF010, 0x000004, 0x0A8202, 0x0D0005};
    bool paced = false;   // 9600 baud 8N1 in both directions, else full speed
    int replyDelayMs = 0; // time the board takes before it starts a reply
    Fault fault;
};

class VirtualBoard
{
public:
    explicit VirtualBoard(Options options = {});
    ~VirtualBoard();   // Stop()
    VirtualBoard(const VirtualBoard &) = delete;
    VirtualBoard &operator=(const VirtualBoard &) = delete;

    // Opens the pseudo-terminal and starts serving. False (with the reason
    // in Error()) when the system gives no pseudo-terminal.
    bool Start();
    // Ends serving and closes the pseudo-terminal: a host still connected
    // then gets read errors, as from an unplugged adapter.
    void Stop();
    bool Running() const;
    // The device the host opens, e.g. /dev/pts/3; empty before Start().
    std::string SlavePath() const;
    std::string Error() const;

    // Contents.
    void SetId(const std::string &id);
    std::string Id() const;
    void SetResistor(const std::string &text);
    std::string Resistor() const;
    void SetWord(int index, std::uint32_t value);
    std::uint32_t Word(int index) const;
    void SetWords(const std::array<std::uint32_t, kWords> &words);
    std::array<std::uint32_t, kWords> Words() const;

    // Replaces the whole reply to "#" by these lines (each gets CR LF);
    // faults still apply to it. ClearReadScript() returns to the normal reply.
    void SetReadScript(const std::vector<std::string> &lines);
    void ClearReadScript();

    void SetPaced(bool paced);
    void SetReplyDelay(int ms);
    void SetFault(const Fault &fault);   // also restarts the StopAfter count

    // Sends these bytes as they are (no CR LF added) after what is queued,
    // and after pauseMs of silence following it.
    void Push(const std::string &bytes, int pauseMs = 0);

    // Record of what came in and went out.
    std::vector<Command> Commands() const;
    std::string RawReceived() const;
    std::string RawSent() const;
    void ClearRecord();
    // Waits until at least n commands are recorded; false on time-out.
    bool WaitForCommands(std::size_t n, int timeoutMs) const;
    // Waits until nothing is left to send; false on time-out.
    bool WaitUntilSent(int timeoutMs) const;

private:
    struct Chunk {
        std::string bytes;
        std::chrono::steady_clock::time_point notBefore;
        int pauseMs = 0;   // silence before this chunk, after the one before it
    };

    void ReadLoop();
    void WriteLoop();
    void HandleCommand(const std::string &command, std::chrono::steady_clock::time_point ready);
    std::vector<std::string> ReplyFor(const std::string &command);   // under m_mutex
    void QueueReply(std::vector<std::string> lines, std::chrono::steady_clock::time_point ready);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Options m_options;
    bool m_scripted = false;
    std::vector<std::string> m_script;
    int m_linesSent = 0;   // reply lines counted for FaultMode::StopAfter

    std::vector<Command> m_commands;
    std::string m_rawIn;
    std::string m_rawOut;
    std::string m_pending;   // command bytes before their CR
    std::chrono::steady_clock::time_point m_wireFree{};   // paced input: when the line is free again

    std::deque<Chunk> m_queue;
    bool m_writing = false;

    bool m_stop = false;
    bool m_running = false;
    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
    std::string m_slavePath;
    std::string m_error;
    std::thread m_reader;
    std::thread m_writer;
};

// "080180,0D0005,..." -> six words; false when there are not exactly six
// hex values of at most eight digits.
bool ParseWords(const std::string &text, std::array<std::uint32_t, kWords> &words);
// "silent", "stop-after=N", "split=LINE[:AT[:PAUSE]]", "unannounced-ok",
// "extra-register", "garbage", "lower-ok", "bad-hex=I", "none".
bool ParseFault(const std::string &text, Fault &fault);

} // namespace virtualboard
