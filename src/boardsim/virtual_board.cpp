/*
 * Plays a serial board with three threads on one wire. The reader gathers host bytes until a CR,
 * applies the command and queues the reply; the streamer queues unasked-for output and watches for
 * an idle line; the writer takes chunks from the queue and sends them, at line speed when paced.
 * They share their state under m_mutex and announce changes on m_changed, but call the wire's
 * receive and send without the mutex. To unplug, writer or streamer asks and leaves, and the
 * reader closes the line once both are out; stop() joins all three before dropping the wire.
 */
#include "virtual_board.h"

#include "board_wire.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cmath>

namespace virtualboard {

namespace {

using Clock = std::chrono::steady_clock;

// 9600 baud 8N1: ten bit times per byte.
constexpr auto ByteTime = std::chrono::nanoseconds(10'000'000'000LL / 9600);

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool parseHexWord(const std::string &text, std::uint32_t &value)
{
    // strtoul alone would accept spaces, a sign or a 0x prefix, so each character is checked
    // first. Eight digits are the most that fit 32 bits.
    if (text.empty() || text.size() > 8 || !std::all_of(text.begin(), text.end(), isHex))
        return false;
    value = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

// Six digits at least, not at most: 0x204 gives "000204", while a value above FFFFFF is printed
// with all its digits.
std::string hex6(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
    return text;
}

// Accepts -1 up to max. The -1 is let through for split's position, where a negative value means
// the middle; callers that need a count or a time check the lower bound themselves. Trailing text
// such as "12x" fails, and value is then left as it was.
bool parseInt(const std::string &text, int &value, long max = 1'000'000)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < -1 || v > max)
        return false;
    value = static_cast<int>(v);
    return true;
}

// A rate in bytes a second: a plain decimal number above zero.
bool parseRate(const std::string &text, double &value)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 1e8)
        return false;
    value = v;
    return true;
}

// Gives at least one part, an empty one for empty text, so callers may read parts[0] unchecked.
// Empty parts are kept: "3::50" gives "3", "" and "50".
std::vector<std::string> splitAt(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The modes that streamLoop() feeds. Chatty still answers commands beside its stream;
// handleCommand() drops the replies of the other three.
bool isStream(FaultMode mode)
{
    return mode == FaultMode::IdFlood || mode == FaultMode::BadNumberFlood || mode == FaultMode::Chatty
           || mode == FaultMode::NoLineEnd;
}

// Line n of FaultMode::Chatty: an NMEA sentence with its checksum, the
// time of day running on by one second a line.
std::string chattyLine(std::uint64_t n)
{
    const unsigned seconds = static_cast<unsigned>(n % 86400);
    char body[96];
    std::snprintf(body, sizeof body, "GPRMC,%02u%02u%02u.00,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W",
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
    // The checksum is the XOR of the characters between the $ and the *, neither of them included.
    unsigned sum = 0;
    for (const char *c = body; *c; ++c)
        sum ^= static_cast<unsigned char>(*c);
    char line[112];
    std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
    return line;
}

// Stream bytes the board holds at most; what falls due beyond is dropped.
constexpr std::size_t StreamBacklog = 64 * 1024;
// Streams go out in pieces at most this often.
constexpr auto StreamStep = std::chrono::milliseconds(5);

} // namespace

const std::array<const char *, 3> GarbageLines{"~?~", "noise 0x55 0xAA", "#X:ZZ"};
const char *const BadNumberLine = "#X:1";

// Counts from the steady clock's own start, not the time of day: good for differences between
// stamps, such as those kept with the commands.
std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

VirtualBoard::VirtualBoard(Options options) : m_options(std::move(options)) {}

// The threads use this object, and destroying a std::thread that is still joinable would end the
// program.
VirtualBoard::~VirtualBoard()
{
    stop();
}

bool VirtualBoard::start()
{
    std::lock_guard lock(m_mutex);
    // An unplugged board still counts as running here, since its threads have not been joined:
    // stop() has to come before it can be started again.
    if (m_running)
        return true;
    std::unique_ptr<BoardWire> wire = m_options.line == Line::InProcess ? makeInProcessWire() : makeSystemWire();
    std::string name;
    // The wire stays local until it is open, so a failure leaves only the error text behind and no
    // thread is started.
    if (!wire->open(name, m_error))
        return false;
    m_wire = std::move(wire);
    m_slavePath = name;
    m_error.clear();
    m_stop = false;
    m_unplug = false;
    m_unplugged = false;
    m_writerOut = false;
    m_streamerOut = false;
    m_running = true;
    m_linesSent = 0;
    m_unplugQueued = false;
    m_heardHost = false;
    m_restartedAt = Clock::now();
    restartStream();
    // The new threads need m_mutex before they do anything, so they wait until start() has
    // returned.
    m_reader = std::thread([this] { readLoop(); });
    m_writer = std::thread([this] { writeLoop(); });
    m_streamer = std::thread([this] { streamLoop(); });
    return true;
}

void VirtualBoard::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        // The flag is set under the lock so that no thread can miss it between checking and
        // waiting. The lock is then let go before the joins, because the threads need it to leave.
        m_stop = true;
    }
    m_changed.notify_all();
    // m_changed reaches the threads that wait on the condition; the reader may be blocked inside
    // the wire instead and needs its own call.
    m_wire->wake();
    m_reader.join();
    m_writer.join();
    m_streamer.join();
    std::lock_guard lock(m_mutex);
    // Only now is no thread left that uses the wire without the mutex. An in-process host's gone
    // handler can run from here, with m_mutex held, so it must not call the board's locking
    // methods.
    m_wire.reset();
    m_queue.clear();
    m_streamQueued = 0;
    m_writing = false;
    m_running = false;
    m_changed.notify_all();
}

bool VirtualBoard::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running && !m_unplugged;
}

bool VirtualBoard::unplugged() const
{
    std::lock_guard lock(m_mutex);
    return m_unplugged;
}

bool VirtualBoard::waitUntilUnplugged(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_unplugged; });
}

std::string VirtualBoard::slavePath() const
{
    std::lock_guard lock(m_mutex);
    return m_slavePath;
}

std::string VirtualBoard::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void VirtualBoard::setId(const std::string &id)
{
    std::lock_guard lock(m_mutex);
    m_options.id = id;
}

std::string VirtualBoard::id() const
{
    std::lock_guard lock(m_mutex);
    return m_options.id;
}

void VirtualBoard::setResistor(const std::string &text)
{
    std::lock_guard lock(m_mutex);
    m_options.resistor = text;
}

std::string VirtualBoard::resistor() const
{
    std::lock_guard lock(m_mutex);
    return m_options.resistor;
}

void VirtualBoard::setWord(int index, std::uint32_t value)
{
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < Words)
        m_options.words[static_cast<std::size_t>(index)] = value;
}

std::uint32_t VirtualBoard::word(int index) const
{
    std::lock_guard lock(m_mutex);
    // An index out of range reads as 0, which can't be told from a word that holds zero; setWord()
    // ignores such an index.
    return index >= 0 && index < Words ? m_options.words[static_cast<std::size_t>(index)] : 0;
}

void VirtualBoard::setWords(const std::array<std::uint32_t, Words> &words)
{
    std::lock_guard lock(m_mutex);
    m_options.words = words;
}

std::array<std::uint32_t, Words> VirtualBoard::words() const
{
    std::lock_guard lock(m_mutex);
    return m_options.words;
}

// The script replaces the whole reply to a read, its OK line included. An empty script means no
// reply at all, which is why a flag and not the list tells whether one is set.
void VirtualBoard::setReadScript(const std::vector<std::string> &lines)
{
    std::lock_guard lock(m_mutex);
    m_script = lines;
    m_scripted = true;
}

void VirtualBoard::clearReadScript()
{
    std::lock_guard lock(m_mutex);
    m_script.clear();
    m_scripted = false;
}

void VirtualBoard::setPaced(bool paced)
{
    std::lock_guard lock(m_mutex);
    m_options.paced = paced;
}

void VirtualBoard::setReplyDelay(int ms)
{
    std::lock_guard lock(m_mutex);
    m_options.replyDelayMs = std::max(ms, 0);
}

void VirtualBoard::setFault(const Fault &fault)
{
    {
        std::lock_guard lock(m_mutex);
        m_options.fault = fault;
        // The fault counts from this moment: lines sent, the stream's clock and the restart period
        // all begin anew. Replies already queued are not taken back. The notify below is needed
        // because streamLoop() may be asleep with no time limit.
        m_linesSent = 0;
        m_unplugQueued = false;
        m_heardHost = false;
        m_restartedAt = Clock::now();
        restartStream();
    }
    m_changed.notify_all();
}

void VirtualBoard::push(const std::string &bytes, int pauseMs)
{
    {
        std::lock_guard lock(m_mutex);
        // The bytes go straight to the writer, so the faults that alter replies do not touch them.
        // The pause is kept before these bytes, after whatever was queued earlier.
        m_queue.push_back({bytes, Clock::now(), std::max(pauseMs, 0)});
    }
    m_changed.notify_all();
}

std::vector<Command> VirtualBoard::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::string VirtualBoard::rawReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_rawIn;
}

std::string VirtualBoard::rawSent() const
{
    std::lock_guard lock(m_mutex);
    return m_rawOut;
}

void VirtualBoard::clearRecord()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
    m_rawIn.clear();
    m_rawOut.clear();
}

bool VirtualBoard::waitForCommands(std::size_t n, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // Counts the commands since the last clearRecord(), not since this call, so a caller waiting
    // for one more has to add those already there.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_commands.size() >= n; });
}

bool VirtualBoard::waitUntilSent(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // m_writing covers the chunk that has left the queue but not the writer. True means handed to
    // the line, not read by the host (bytesForHost() tells that), or that the board was unplugged.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return (m_queue.empty() && !m_writing) || m_unplugged; });
}

std::size_t VirtualBoard::bytesForHost() const
{
    std::lock_guard lock(m_mutex);
    return m_wire ? m_wire->untaken() : 0;
}

void VirtualBoard::readLoop()
{
    char buffer[4096];
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_stop)
                return;
            // The reader does the closing because it is the thread that waits in receive(): the
            // line can't vanish under a call of its own.
            if (m_unplug) {
                closeUnplugged(lock);
                return;
            }
        }
        // Called without the mutex, so the other threads and callers go on while it waits. wake()
        // ends it early; otherwise the flags above are looked at again after 200 ms at the latest.
        const long n = m_wire->receive(buffer, sizeof buffer, 200);
        if (n < 0)
            return;
        if (n == 0)
            continue;
        const auto now = Clock::now();
        const std::int64_t nowMs = steadyMs();
        std::unique_lock lock(m_mutex);
        m_rawIn.append(buffer, static_cast<std::size_t>(n));
        m_lastActivity = now;
        // Bytes lost this way still show in rawReceived() and count as activity, but do not become
        // commands.
        if (m_options.fault.mode == FaultMode::Restarting
            && now < m_restartedAt + std::chrono::milliseconds(m_options.fault.periodMs)) {
            // Still starting: what came is lost, a command begun with it too.
            m_pending.clear();
            continue;
        }
        for (long i = 0; i < n; ++i) {
            const char c = buffer[i];
            m_pending.push_back(c);
            // Paced, the command is complete only once its bytes would
            // have crossed the wire.
            auto ready = now;
            if (m_options.paced) {
                // The bytes of one receive() came at once but are timed as if on a wire, each
                // after the one before it. A two-byte "#\r" on an idle line is complete about 2.08
                // ms after it arrived, at about 1.04 ms a byte.
                m_wireFree = std::max(m_wireFree, now) + ByteTime;
                ready = m_wireFree;
            }
            if (c == '\r') {
                std::string command;
                command.swap(m_pending);
                m_commands.push_back({command, nowMs});
                m_heardHost = true;
                const Fault &fault = m_options.fault;
                // A stream with a delay waits for the first plain read and counts its delay from
                // the end of that command. Later reads do not move the start.
                if (command == "#\r" && isStream(fault.mode) && !m_streamArmed) {
                    m_streamArmed = true;
                    m_streamStart = ready + std::chrono::milliseconds(fault.afterMs);
                }
                handleCommand(command, ready);
            }
        }
        // One notify serves three kinds of waiter: the writer with a reply to send, the streamer
        // that may just have been armed, and callers of waitForCommands().
        lock.unlock();
        m_changed.notify_all();
    }
}

// Applies the command and returns the lines to answer with; none means the board keeps quiet. The
// command must end with its CR, since the last character is cut off unseen, and the caller holds
// m_mutex.
std::vector<std::string> VirtualBoard::replyFor(const std::string &command)
{
    const std::string body = command.substr(0, command.size() - 1);   // without the CR
    if (body == "#") {
        if (m_scripted)
            return m_script;
        std::vector<std::string> lines{"ID:" + m_options.id, "RS:" + m_options.resistor};
        for (int i = 0; i < Words; ++i)
            lines.push_back("#" + std::to_string(i) + ":" + hex6(m_options.words[static_cast<std::size_t>(i)]));
        lines.push_back("OK");
        return lines;
    }
    const bool confirmAll = m_options.fault.mode == FaultMode::ConfirmAll;
    if (body.rfind("ID=\x02", 0) == 0) {
        // The prefix is four bytes long, the 0x02 being one of them. An ID or RS setting is stored
        // without an answer, unless the fault asks for confirmations.
        m_options.id = body.substr(4);
        return confirmAll ? std::vector<std::string>{"stored new driver setting", "OK"} : std::vector<std::string>{};
    }
    if (body.rfind("RS=", 0) == 0) {
        m_options.resistor = body.substr(3);
        return confirmAll ? std::vector<std::string>{"stored new driver setting", "OK"} : std::vector<std::string>{};
    }
    std::uint32_t value = 0;
    // "#3=0A8202" stores 0x0A8202 in word 3. Four characters at least mean one digit at least; a
    // bad index or value falls through to no answer, and nothing is stored.
    if (body.size() >= 4 && body[0] == '#' && body[1] >= '0' && body[1] < '0' + Words && body[2] == '='
        && parseHexWord(body.substr(3), value)) {
        const int index = body[1] - '0';
        // The wrong value is really stored and still confirmed, so only a read shows it: with flip
        // 1, a written 0A8202 reads back as 0A8203.
        if (m_options.fault.mode == FaultMode::WrongWord && index == m_options.fault.count)
            value ^= m_options.fault.flip;
        m_options.words[static_cast<std::size_t>(index)] = value;
        if (m_options.fault.mode == FaultMode::ConfirmTwice)
            return {"stored new driver setting", "OK", "stored new driver setting", "OK"};
        return {"stored new driver setting", "OK"};
    }
    return {};
}

void VirtualBoard::handleCommand(const std::string &command, Clock::time_point ready)
{
    // The command takes effect here, before the fault is looked at: a silent board still stores
    // what it is sent.
    std::vector<std::string> lines = replyFor(command);
    if (lines.empty())
        return;
    const bool isRead = command == "#\r";
    const Fault fault = m_options.fault;
    switch (fault.mode) {
    case FaultMode::None:
    case FaultMode::StopAfter:
    case FaultMode::SplitLine:
    case FaultMode::Chatty:
    case FaultMode::Unplug:
    case FaultMode::UnplugIdle:
    case FaultMode::WrongWord:
    case FaultMode::ConfirmAll:
    case FaultMode::ConfirmTwice:
    case FaultMode::Restarting:
        break;
    case FaultMode::Silent:
    case FaultMode::IdFlood:
    case FaultMode::BadNumberFlood:
    case FaultMode::NoLineEnd:
        return;
    case FaultMode::UnannouncedOk:
        lines = {"OK"};
        break;
    case FaultMode::ExtraRegister:
        // Placed before the last line, so that the OK still ends the reply.
        if (isRead)
            lines.insert(lines.end() - 1, "#6:000000");
        break;
    case FaultMode::Garbage: {
        std::vector<std::string> mixed;
        // Noise goes between lines, not after the last: a confirmation becomes "stored new driver
        // setting", "~?~", "OK".
        for (std::size_t i = 0; i < lines.size(); ++i) {
            mixed.push_back(lines[i]);
            if (i + 1 < lines.size())
                mixed.push_back(GarbageLines[i % GarbageLines.size()]);
        }
        lines.swap(mixed);
        break;
    }
    case FaultMode::LowerCaseOk:
        for (std::string &line : lines)
            if (line == "OK")
                line = "ok";
        break;
    case FaultMode::BadHex:
        if (isRead) {
            const std::string prefix = "#" + std::to_string(fault.count) + ":";
            for (std::string &line : lines) {
                if (line.rfind(prefix, 0) != 0)
                    continue;
                // With a size the whole value is replaced: 5 gives "XYZXY". With a negative size
                // only the first three digits are, so "#2:0E9340" becomes "#2:XYZ340". A value
                // with fewer than three digits is left alone.
                if (fault.size >= 0) {
                    line.resize(prefix.size());
                    for (int i = 0; i < fault.size; ++i)
                        line.push_back("XYZ"[i % 3]);
                } else if (line.size() >= prefix.size() + 3) {
                    line.replace(prefix.size(), 3, "XYZ");
                }
            }
        }
        break;
    }
    const auto notBefore = ready + std::chrono::milliseconds(m_options.replyDelayMs);
    if (fault.mode == FaultMode::StopAfter || fault.mode == FaultMode::Unplug) {
        // The count runs over all replies since the fault was set, not for each one. With a count
        // of 3 and two confirmations of two lines, the first goes out whole and the second loses
        // its OK.
        const int left = std::max(fault.count - m_linesSent, 0);
        if (static_cast<int>(lines.size()) > left)
            lines.resize(static_cast<std::size_t>(left));
        m_linesSent += static_cast<int>(lines.size());
        if (fault.mode == FaultMode::Unplug && m_linesSent >= fault.count && !m_unplugQueued) {
            if (!lines.empty())
                queueReply(std::move(lines), notBefore);
            // The unplug travels in the queue behind the last lines, so they are sent before it
            // acts. With a count of 0 the first command that has a reply gets only the unplug.
            m_queue.push_back({{}, notBefore});
            m_queue.back().unplug = true;
            m_unplugQueued = true;
            return;
        }
        if (lines.empty())
            return;
    }
    queueReply(std::move(lines), notBefore);
}

// Queues one chunk for the whole reply, or two when a line is to be split. The split line is
// counted from 0 within each reply; a reply without that line goes out in one piece.
void VirtualBoard::queueReply(std::vector<std::string> lines, Clock::time_point notBefore)
{
    const Fault fault = m_options.fault;
    std::string first;
    std::string second;
    bool split = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = lines[i] + m_options.lineEnd;
        if (fault.mode == FaultMode::SplitLine && static_cast<int>(i) == fault.count) {
            // The length includes the line end. "#0:0901B4" with a two-byte line end has 11 bytes,
            // so the middle is 5: "#0:09" goes first and the rest follows.
            std::size_t at = fault.splitAt < 0 ? line.size() / 2 : static_cast<std::size_t>(fault.splitAt);
            at = std::min(at, line.size());
            first += line.substr(0, at);
            second += line.substr(at);
            split = true;
        } else {
            (split ? second : first) += line;
        }
    }
    m_queue.push_back({first, notBefore});
    if (split) {
        m_queue.push_back({second, notBefore});
        // The writer keeps a chunk's pause before sending it, so the gap falls inside the line.
        m_queue.back().pauseMs = std::max(fault.pauseMs, 0);
    }
}

void VirtualBoard::writeLoop()
{
    Clock::time_point wireFree{};
    std::unique_lock lock(m_mutex);
    // Reports the writer gone on whichever return it takes. Declared after the lock, it is
    // destroyed before it, so the flag is set with m_mutex still held; closeUnplugged() waits for
    // it.
    struct Out {
        VirtualBoard *board;
        ~Out()
        {
            board->m_writerOut = true;
            board->m_changed.notify_all();
        }
    } out{this};
    const auto leaving = [&] { return m_stop || m_unplug; };
    for (;;) {
        m_changed.wait(lock, [&] { return leaving() || !m_queue.empty(); });
        if (leaving())
            return;
        Chunk chunk = std::move(m_queue.front());
        m_queue.pop_front();
        // The count covers queued stream bytes only; taking them out gives queueStream() room
        // again.
        if (chunk.stream)
            m_streamQueued -= chunk.bytes.size();
        m_writing = true;
        // Other notifies do not cut this short: it ends at the chunk's time, or returns true
        // because the board is leaving, and then the chunk is dropped.
        if (m_changed.wait_until(lock, chunk.notBefore, leaving))
            return;
        if (chunk.pauseMs > 0 && m_changed.wait_for(lock, std::chrono::milliseconds(chunk.pauseMs), leaving))
            return;
        if (chunk.unplug) {
            requestUnplug();
            return;
        }
        std::size_t done = 0;
        while (done < chunk.bytes.size()) {
            const bool paced = m_options.paced;
            std::size_t count = chunk.bytes.size() - done;
            if (paced) {
                // One byte at a time, each when the wire has room for it.
                count = 1;
                // Time the line stood idle is not saved up: after a rest the first byte goes at
                // once and the next about 1.04 ms later. This is the outgoing direction only;
                // m_wireFree keeps the incoming one, so the two do not slow each other.
                wireFree = std::max(wireFree, Clock::now());
                if (m_changed.wait_until(lock, wireFree, leaving))
                    return;
            }
            // send() may wait, or run an in-process host's arrival handler, and the reader must be
            // able to work meanwhile. The chunk is a local, and the wire stays until stop() has
            // joined this thread.
            lock.unlock();
            const long n = m_wire->send(chunk.bytes.data() + done, count);
            lock.lock();
            if (leaving())
                return;
            if (n > 0) {
                m_lastActivity = Clock::now();
                m_rawOut.append(chunk.bytes, done, static_cast<std::size_t>(n));
                done += static_cast<std::size_t>(n);
                if (paced)
                    wireFree += ByteTime * n;
            } else if (n == 0) {
                // The host is not reading (its input queue is full): wait.
                m_changed.wait_for(lock, std::chrono::milliseconds(5), leaving);
            } else {
                break;
            }
        }
        m_writing = !m_queue.empty();
        m_changed.notify_all();
    }
}

void VirtualBoard::restartStream()
{
    const Fault &fault = m_options.fault;
    // A negative delay starts the stream right away; otherwise it stays unarmed until readLoop()
    // sees the first read. m_streamUnits counts lines for the two floods and bytes for the other
    // streams.
    m_streamArmed = isStream(fault.mode) && fault.afterMs < 0;
    m_streamStart = Clock::now();
    m_streamUnits = 0;
    m_streamLines = 0;
}

void VirtualBoard::queueStream(Clock::time_point now)
{
    const Fault &fault = m_options.fault;
    const double seconds = std::chrono::duration<double>(now - m_streamStart).count();
    const bool lines = fault.mode == FaultMode::IdFlood || fault.mode == FaultMode::BadNumberFlood;
    // What is due is counted from the stream's start, not from the last call, so a late wake-up
    // makes up for itself. The +1 is the line due at time zero: 250 ms into a period of 100 ms,
    // three lines are due, for 0, 100 and 200 ms.
    const std::uint64_t due = lines ? static_cast<std::uint64_t>(seconds * 1000.0 / std::max(fault.periodMs, 1)) + 1
                                    : static_cast<std::uint64_t>(seconds * fault.rate);
    std::string bytes;
    const std::size_t room = StreamBacklog - std::min(m_streamQueued, StreamBacklog);
    switch (fault.mode) {
    case FaultMode::IdFlood:
    case FaultMode::BadNumberFlood: {
        const std::string line = (fault.mode == FaultMode::IdFlood ? "ID:" + m_options.id : BadNumberLine) + "\r\n";
        const std::uint64_t count = due > m_streamUnits ? due - m_streamUnits : 0;
        const std::uint64_t kept = std::min<std::uint64_t>(count, room / line.size());
        for (std::uint64_t i = 0; i < kept; ++i)
            bytes += line;
        // Lines dropped for lack of room count as sent too, so a host that starts reading again is
        // not flooded with the past.
        m_streamUnits = std::max(m_streamUnits, due);
        break;
    }
    case FaultMode::Chatty:
        // Whole lines, each once its last byte falls due.
        for (;;) {
            const std::string line = chattyLine(m_streamLines);
            if (m_streamUnits + line.size() > due)
                break;
            m_streamUnits += line.size();
            ++m_streamLines;
            // A line that does not fit is dropped, but its number is used up: the time of day in
            // the next one shows the gap.
            if (bytes.size() + line.size() <= room)
                bytes += line;
        }
        break;
    case FaultMode::NoLineEnd: {
        const std::uint64_t count = due > m_streamUnits ? due - m_streamUnits : 0;
        const std::uint64_t kept = std::min<std::uint64_t>(count, room);
        for (std::uint64_t i = 0; i < kept; ++i)
            bytes.push_back(static_cast<char>('a' + (m_streamUnits + i) % 26));
        m_streamUnits = std::max(m_streamUnits, due);
        break;
    }
    default:
        return;
    }
    if (bytes.empty())
        return;
    m_streamQueued += bytes.size();
    m_queue.push_back({std::move(bytes), now});
    m_queue.back().stream = true;
    m_changed.notify_all();
}

void VirtualBoard::streamLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Leaves by break, not return, so that m_streamerOut is set below; without it
        // closeUnplugged() would wait on.
        if (m_stop || m_unplug)
            break;
        const Fault fault = m_options.fault;
        const auto now = Clock::now();
        Clock::time_point wake = Clock::time_point::max();
        if (isStream(fault.mode) && m_streamArmed) {
            if (now >= m_streamStart) {
                queueStream(now);
                // When the next line or byte falls due, in steps of at least StreamStep.
                const bool lines = fault.mode == FaultMode::IdFlood || fault.mode == FaultMode::BadNumberFlood;
                // The moment when the next unit falls due, in seconds from the start, to match the
                // count in queueStream(). After three lines at 100 ms it is 0.3 s.
                const double next = lines ? m_streamUnits * std::max(fault.periodMs, 1) / 1000.0
                                    : fault.mode == FaultMode::Chatty
                                        ? (m_streamUnits + chattyLine(m_streamLines).size()) / fault.rate
                                        : (m_streamUnits + 1) / fault.rate;
                wake = std::max(m_streamStart + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(next)),
                                now + StreamStep);
            } else {
                wake = m_streamStart;
            }
        } else if (fault.mode == FaultMode::UnplugIdle && m_heardHost) {
            const auto quietUntil = m_lastActivity + std::chrono::milliseconds(fault.periodMs);
            // Traffic either way puts the unplug off, and a reply still waiting or being sent
            // holds it back even when the quiet time is over; the check then comes again after
            // StreamStep.
            if (now >= quietUntil && m_queue.empty() && !m_writing) {
                requestUnplug();
                break;
            }
            wake = std::max(quietUntil, now + StreamStep);
        }
        // With nothing timed ahead the thread sleeps until a notify, such as a new fault or a
        // command that arms the stream.
        if (wake == Clock::time_point::max())
            m_changed.wait(lock);
        else
            m_changed.wait_until(lock, wake);
    }
    m_streamerOut = true;
    m_changed.notify_all();
}

// Only asks for the unplug; the caller holds m_mutex and must leave its loop afterwards. The wake
// gets the reader out of receive() to do the closing.
void VirtualBoard::requestUnplug()
{
    m_unplug = true;
    m_changed.notify_all();
    m_wire->wake();
}

void VirtualBoard::closeUnplugged(std::unique_lock<std::mutex> &lock)
{
    // Writer and streamer must be out first: the writer uses the wire without the mutex, and
    // either could still add to or take from the queue.
    m_changed.wait(lock, [&] { return m_stop || (m_writerOut && m_streamerOut); });
    if (m_stop)
        return;   // stop() closes everything
    // Sleeping with the mutex held would block every caller for up to a second. The wire can't go
    // meanwhile, since stop() joins this thread before it drops it.
    lock.unlock();
    // What went out before is on its way to the host: let it take that
    // first, as it would from a wire (a host that reads nothing gets a
    // second).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < 100 && m_wire->untaken() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lock.lock();
    if (m_stop)
        return;
    // An in-process line runs the host's gone handler inside this call, with m_mutex held. The
    // flag is set afterwards, so whoever waitUntilUnplugged() lets go finds the line already
    // closed.
    m_wire->close();
    m_queue.clear();
    m_streamQueued = 0;
    m_writing = false;
    m_unplugged = true;
    m_changed.notify_all();
}

bool parseWords(const std::string &text, std::array<std::uint32_t, Words> &words)
{
    std::array<std::uint32_t, Words> parsed{};
    std::size_t start = 0;
    for (int i = 0; i < Words; ++i) {
        const std::size_t comma = text.find(',', start);
        const bool last = i == Words - 1;
        // Each value but the last must have a comma after it, and the last none, so too few and
        // too many both fail. The result is built aside: on failure `words` keeps its old content.
        if (last != (comma == std::string::npos))
            return false;
        if (!parseHexWord(text.substr(start, last ? std::string::npos : comma - start),
                          parsed[static_cast<std::size_t>(i)]))
            return false;
        start = comma + 1;
    }
    words = parsed;
    return true;
}

// Reads "name" or "name=arg", with the parts of arg set apart by colons. Parts left out keep
// Fault's defaults, and `fault` is written only when the whole text is valid.
bool parseFault(const std::string &text, Fault &fault)
{
    const std::size_t eq = text.find('=');
    const std::string name = text.substr(0, eq);
    const std::string arg = eq == std::string::npos ? std::string() : text.substr(eq + 1);
    Fault parsed;
    if (name == "none" || name == "silent" || name == "unannounced-ok" || name == "extra-register"
        || name == "garbage" || name == "lower-ok" || name == "confirm-all" || name == "confirm-twice") {
        // These take no argument, and a bare "=" after the name is refused too.
        if (eq != std::string::npos)
            return false;
        parsed.mode = name == "none"             ? FaultMode::None
                      : name == "silent"         ? FaultMode::Silent
                      : name == "unannounced-ok" ? FaultMode::UnannouncedOk
                      : name == "extra-register" ? FaultMode::ExtraRegister
                      : name == "garbage"        ? FaultMode::Garbage
                      : name == "confirm-all"    ? FaultMode::ConfirmAll
                      : name == "confirm-twice"  ? FaultMode::ConfirmTwice
                                                 : FaultMode::LowerCaseOk;
    } else if (name == "stop-after" || name == "unplug") {
        parsed.mode = name == "stop-after" ? FaultMode::StopAfter : FaultMode::Unplug;
        if (!parseInt(arg, parsed.count) || parsed.count < 0)
            return false;
    } else if (name == "bad-hex") {
        parsed.mode = FaultMode::BadHex;
        const std::vector<std::string> parts = splitAt(arg, ':');
        // A number with no such word is accepted and then matches no line of the reply.
        if (parts.size() > 2 || !parseInt(parts[0], parsed.count) || parsed.count < 0)
            return false;
        if (parts.size() > 1 && (!parseInt(parts[1], parsed.size, 100'000'000) || parsed.size < 1))
            return false;
    } else if (name == "wrong-word") {
        parsed.mode = FaultMode::WrongWord;
        const std::vector<std::string> parts = splitAt(arg, ':');
        if (parts.size() > 2 || !parseInt(parts[0], parsed.count) || parsed.count < 0 || parsed.count >= Words)
            return false;
        // A flip of 0 would leave the word right and the fault without effect.
        if (parts.size() > 1 && (!parseHexWord(parts[1], parsed.flip) || parsed.flip == 0))
            return false;
    } else if (name == "unplug-idle" || name == "restarting") {
        parsed.mode = name == "unplug-idle" ? FaultMode::UnplugIdle : FaultMode::Restarting;
        if (!parseInt(arg, parsed.periodMs) || parsed.periodMs < 1)
            return false;
    } else if (name == "id-flood" || name == "bad-number-flood" || name == "chatty" || name == "no-crlf") {
        parsed.mode = name == "id-flood"           ? FaultMode::IdFlood
                      : name == "bad-number-flood" ? FaultMode::BadNumberFlood
                      : name == "chatty"           ? FaultMode::Chatty
                                                   : FaultMode::NoLineEnd;
        const std::vector<std::string> parts = splitAt(arg, ':');
        if (parts.size() > 2)
            return false;
        if (parsed.mode == FaultMode::IdFlood || parsed.mode == FaultMode::BadNumberFlood) {
            if (!parseInt(parts[0], parsed.periodMs) || parsed.periodMs < 1)
                return false;
        } else if (!parseRate(parts[0], parsed.rate)) {
            return false;
        }
        // Giving a delay, even 0, ties the stream to the first read command; that is why a
        // negative one is refused here.
        if (parts.size() > 1 && (!parseInt(parts[1], parsed.afterMs) || parsed.afterMs < 0))
            return false;
    } else if (name == "split") {
        parsed.mode = FaultMode::SplitLine;
        const std::vector<std::string> parts = splitAt(arg, ':');
        if (parts.size() > 3 || !parseInt(parts[0], parsed.count) || parsed.count < 0)
            return false;
        if (parts.size() > 1 && !parseInt(parts[1], parsed.splitAt))
            return false;
        if (parts.size() > 2 && (!parseInt(parts[2], parsed.pauseMs) || parsed.pauseMs < 0))
            return false;
    } else {
        return false;
    }
    fault = parsed;
    return true;
}

bool parseEscapedBytes(const std::string &text, std::string &bytes)
{
    std::string parsed;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            parsed.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            parsed.push_back('\\');
            // Skips the second backslash, which would otherwise be read as the start of another
            // escape.
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3])) {
            // Exactly two digits are taken: "\x0D" becomes one byte of value 13, and a digit after
            // it is plain text. Other escapes, such as "\n", or one cut short at the end fail the
            // whole text and leave `bytes` unchanged.
            parsed.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            return false;
        }
    }
    bytes = parsed;
    return true;
}

} // namespace virtualboard
