// Link probe: the real window against the in-process virtual board with each
// way a peer misbehaves, one row each, and what the window did, in figures:
//
//   peak RSS      VmHWM of the process (and the highest VmRSS sampled)
//   stall         the longest time the window's thread handled no event,
//                 seen as the largest gap of a 10 ms timer (the connect
//                 click's own blocking waits are left out)
//   boxes         the most message boxes open at once
//   CPU           after an unplug: CPU time of the process per second of
//                 idle (getrusage), in percent of one core, with the read
//                 and write calls a second (/proc/self/io); on a busy
//                 machine a spinning process gets less than a core, the
//                 calls show the spin all the same
//   button        connectButton's caption at the end ("Verbinden" after an unplug
//                 means the window noticed)
//
//   link_probe [--seconds S] [--rows NAME,...] [--cap-boxes N]
//              [--cap-stall S] [--list] [--verbose]
//
// S (default 2) is how long each row lets the peer misbehave; use 60 for
// the minute-long figures. Every row runs in a process of its own (peak RSS
// is per process, and a crash or a freeze stays inside the row). A row that
// opens more than --cap-boxes boxes (default 200) or whose window stalls
// longer than --cap-stall seconds (default 20) is stopped there and marked
// "runaway"; a row process that dies is marked "crashed".
//
// The probe's own load (the 10 ms timer, sampling /proc every 50 ms) shows
// in the "normal" row. A Write blocks the window for its six 100 ms pauses
// by design: rows with a Write show a stall of about 600 ms.

#include "register/tmc_register.h"
#include "ui/settings_window.h"
#include "virtual_board.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using virtualboard::Fault;
using virtualboard::FaultMode;

// A child of the window by its object name; the probe cannot go on
// without it.
template <typename T>
T *namedChild(const QObject &window, const char *name)
{
    T *child = window.findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("link_probe: the window holds no %s", name);
    return child;
}

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// kB from a "Name:   1234 kB" line of /proc/self/status.
long statusKb(const char *name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

// A count from /proc/self/io ("syscr": read calls, "syscw": write calls).
long long ioCount(const char *name)
{
    std::ifstream io("/proc/self/io");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(io, line))
        if (line.rfind(key, 0) == 0)
            return std::strtoll(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Bytes as text: printable ASCII stands, everything else as \xHH.
std::string escaped(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(char(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

struct settings {
    double seconds = 2;
    int capBoxes = 200;
    double capStall = 20;
};

// ---- one row, inside its own process ---------------------------------------

class Probe
{
public:
    Probe(const settings &settings, virtualboard::Options options) : m_settings(settings), m_board(std::move(options))
    {
        m_rowStartNs = nowNs();
        m_form.show();
        m_beat.setTimerType(Qt::PreciseTimer);
        m_beat.setInterval(10);
        QObject::connect(&m_beat, &QTimer::timeout, [this] { beat(); });
        m_beat.start();
        m_lastBeatNs = nowNs();
    }

    virtualboard::VirtualBoard &board() { return m_board; }
    SettingsWindow &form() { return m_form; }
    // The window's buttons, by their names in its layout.
    QPushButton *connectButton() const { return m_connectButton; }
    QPushButton *readButton() const { return m_readButton; }
    QPushButton *writeButton() const { return m_writeButton; }
    int rowMs() const { return int(m_settings.seconds * 1000); }

    // ---- the scenario's thread --------------------------------------------

    // Runs the scenario on a thread of its own, the window's thread runs
    // the event loop; a frozen window cannot freeze the scenario.
    int run(const std::function<void(Probe &)> &scenario)
    {
        if (!m_board.start()) {
            std::printf("FIG error virtual board: %s\n", m_board.error().c_str());
            return 1;
        }
        std::thread([this, scenario] {
            scenario(*this);
            finish({});
        }).detach();
        return QApplication::exec();
    }

    // Runs f on the window's thread; true once it has run, false (after
    // the time-out) when the window did not get to it.
    bool onWindow(std::function<void()> f, int timeoutMs)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            qApp, [f = std::move(f), done] { f(), done->store(true); }, Qt::QueuedConnection);
        return waitFor([&] { return done->load(); }, timeoutMs);
    }

    // Waits until the condition holds (true) or the time is up (false),
    // sampling and watching for a runaway meanwhile.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs)
    {
        const std::int64_t end = nowNs() + std::int64_t(timeoutMs) * 1'000'000;
        for (;;) {
            sample();
            if (condition())
                return true;
            if (nowNs() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void idle(int ms)
    {
        waitFor([] { return false; }, ms);
    }

    // Connects as a user does: the board's device in the port list, a click
    // on "Verbinden". The click blocks the window for the connect's waits;
    // stalls count from its return.
    void connect()
    {
        const QString path = QString::fromStdString(m_board.slavePath());
        if (!onWindow(
                [this, path] {
                    m_ports->clear();
                    m_ports->addItem(path);
                    m_ports->setCurrentIndex(0);
                    m_connectButton->click();
                    m_lastBeatNs = nowNs();
                    m_measuring = true;
                },
                10'000))
            finish("the connect click did not return within 10 s");
    }
    // The exchange under way has ended (replyTimer stopped) and no box is open.
    bool waitExchangeEnd(int timeoutMs)
    {
        return waitFor([this] { return !m_timerActive.load() && m_boxesOpen == 0; }, timeoutMs);
    }
    // Connects and waits for the read that follows; the board then serves
    // with the fault given.
    void connectAndRead(const Fault &fault = {})
    {
        connect();
        if (!waitExchangeEnd(5000))
            note("the first read did not end within 5 s");
        m_board.waitUntilSent(1000);
        m_board.setFault(fault);
    }
    // Posts a click; the time until the window handles it is noted under
    // the name given (when not empty).
    void click(QPushButton *button, const std::string &latencyName = {})
    {
        const std::int64_t posted = nowNs();
        QMetaObject::invokeMethod(
            qApp,
            [this, button, posted, latencyName] {
                if (!latencyName.empty())
                    figure(latencyName, std::to_string((nowNs() - posted) / 1'000'000) + " ms");
                m_clickNs = nowNs();
                button->click();
            },
            Qt::QueuedConnection);
    }

    // Clicks and waits until the click's handler has returned; false when
    // the window did not get to it in time.
    bool clickAndWait(QPushButton *button, int timeoutMs)
    {
        return onWindow(
            [this, button] {
                m_clickNs = nowNs();
                button->click();
            },
            timeoutMs);
    }

    // Boxes are answered this long after they open (-1: left open); until
    // holdUntil (ns) none is answered.
    void answerBoxesAfter(int ms) { m_answerAfterMs = ms; }
    void holdBoxesFor(int ms)
    {
        m_holdUntilNs = nowNs() + std::int64_t(ms) * 1'000'000;
    }

    // CPU time of the process per second over ms, in percent of one core,
    // and the read and write calls a second (the probe's own sampling
    // makes a few dozen reads a second).
    void measureCpu(int ms, const std::string &name)
    {
        const double cpu0 = cpuSeconds();
        const long long reads0 = ioCount("syscr"), writes0 = ioCount("syscw");
        const std::int64_t t0 = nowNs();
        idle(ms);
        const double seconds = (nowNs() - t0) / 1e9;
        figure(name, fixed((cpuSeconds() - cpu0) / seconds * 100, 1) + " %");
        figure(name + "_calls", fixed((ioCount("syscr") - reads0) / seconds, 0) + " read() and "
                                    + fixed((ioCount("syscw") - writes0) / seconds, 0) + " write() a second");
    }

    void figure(const std::string &name, const std::string &value)
    {
        std::lock_guard lock(m_mutex);
        m_figures[name] = value;
    }
    void note(const std::string &text)
    {
        std::lock_guard lock(m_mutex);
        m_notes += (m_notes.empty() ? "" : "; ") + text;
    }
    int boxesOpen() const { return m_boxesOpen; }
    std::size_t messageCount()
    {
        std::lock_guard lock(m_mutex);
        return m_messages.size();
    }
    static std::string rssNow() { return fixed(statusKb("VmRSS") / 1024.0, 1) + " MB"; }

    static std::string fixed(double value, int digits)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", digits, value);
        return text;
    }

    // Prints the figures and ends the process; a reason marks a runaway.
    [[noreturn]] void finish(std::string runaway)
    {
        const std::int64_t now = nowNs();
        if (runaway.empty() && m_maxBoxes >= m_settings.capBoxes)
            runaway = std::to_string(m_maxBoxes.load()) + " boxes open at once";
        std::int64_t stall = m_maxGapNs.load();
        if (m_measuring)
            stall = std::max(stall, now - m_lastBeatNs.load());
        std::lock_guard lock(m_mutex);
        m_maxRssKb = std::max(m_maxRssKb, statusKb("VmRSS"));
        std::printf("FIG peak_rss %.1f MB\n", statusKb("VmHWM") / 1024.0);
        std::printf("FIG max_rss %.1f MB\n", m_maxRssKb / 1024.0);
        std::printf("FIG stall %lld ms\n", static_cast<long long>(stall / 1'000'000));
        std::printf("FIG boxes %d\n", m_maxBoxes.load());
        std::printf("FIG button %s\n", m_verbinden.load() ? "Verbinden" : "Trennen");
        for (const auto &[name, value] : m_figures)
            std::printf("FIG %s %s\n", name.c_str(), value.c_str());
        // The boxes' texts, alike ones counted together.
        std::map<std::string, int> counts;
        std::vector<std::string> order;
        for (const std::string &text : m_messages)
            if (counts[text]++ == 0)
                order.push_back(text);
        std::string messages;
        for (const std::string &text : order)
            messages += (messages.empty() ? "" : "; ") + ("\"" + text + "\"")
                        + (counts[text] > 1 ? " x" + std::to_string(counts[text]) : "");
        std::printf("FIG messages %zu%s%s\n", m_messages.size(), messages.empty() ? "" : ": ", messages.c_str());
        if (!m_notes.empty())
            std::printf("FIG notes %s\n", m_notes.c_str());
        if (!runaway.empty())
            std::printf("FIG runaway %s\n", runaway.c_str());
        std::printf("END\n");
        std::fflush(stdout);
        _exit(0);
    }

private:
    // Every 10 ms on the window's thread, inside message boxes too.
    void beat()
    {
        const std::int64_t now = nowNs();
        if (m_measuring)
            m_maxGapNs = std::max(m_maxGapNs.load(), now - m_lastBeatNs.load());
        m_lastBeatNs = now;
        m_timerActive = m_form.isBusy();
        m_verbinden = m_connectButton->text() == QStringLiteral("Verbinden");

        int open = 0;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            ++open;
            if (!box->property("probeSeen").isValid()) {
                box->setProperty("probeSeen", QVariant::fromValue<qlonglong>(now));
                const QString text = box->text();
                std::string shown = text.left(60).toStdString();
                if (text.size() > 60)
                    shown += "... (" + std::to_string(text.size()) + " characters)";
                std::lock_guard lock(m_mutex);
                if (m_clickNs > 0)
                    m_figures["box_opened_after_click"] = std::to_string((now - m_clickNs) / 1'000'000) + " ms";
                m_clickNs = 0;
                m_messages.push_back(shown);
            }
        }
        m_boxesOpen = open;
        m_maxBoxes = std::max(m_maxBoxes.load(), open);

        // Answer the innermost box once it has been open long enough.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && m_answerAfterMs >= 0 && now >= m_holdUntilNs
            && now - box->property("probeSeen").toLongLong() >= std::int64_t(m_answerAfterMs) * 1'000'000) {
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            if (!ok)
                ok = box->buttons().value(0);
            if (ok)
                ok->click();
        }
    }

    // From the scenario's thread, at most every 50 ms.
    void sample()
    {
        const std::int64_t now = nowNs();
        if (now - m_lastSampleNs < 50'000'000)
            return;
        m_lastSampleNs = now;
        const long rss = statusKb("VmRSS");
        {
            std::lock_guard lock(m_mutex);
            m_maxRssKb = std::max(m_maxRssKb, rss);
        }
        // The board's record of what it sent would grow with a stream.
        m_board.clearRecord();
        if (m_boxesOpen >= m_settings.capBoxes)
            finish(std::to_string(m_boxesOpen.load()) + " boxes open at once");
        if (m_measuring && now - m_lastBeatNs > std::int64_t(m_settings.capStall * 1e9))
            finish("the window's thread stalled for more than " + fixed(m_settings.capStall, 0) + " s");
        if (now - m_rowStartNs > std::int64_t((m_settings.seconds * 3 + 30 + m_settings.capStall) * 1e9))
            finish("the row did not end in time");
    }

    settings m_settings;
    virtualboard::VirtualBoard m_board;
    SettingsWindow m_form;
    // Looked up once on the window's thread: the scenarios click them from
    // theirs.
    QComboBox *const m_ports = namedChild<QComboBox>(m_form, "portComboBox");
    QPushButton *const m_connectButton = namedChild<QPushButton>(m_form, "connectButton");
    QPushButton *const m_readButton = namedChild<QPushButton>(m_form, "readButton");
    QPushButton *const m_writeButton = namedChild<QPushButton>(m_form, "writeButton");
    QTimer m_beat;

    std::atomic<std::int64_t> m_lastBeatNs{0};
    std::atomic<std::int64_t> m_maxGapNs{0};
    std::atomic<bool> m_measuring{false};
    std::atomic<bool> m_timerActive{false};
    std::atomic<bool> m_verbinden{true};
    std::atomic<int> m_boxesOpen{0};
    std::atomic<int> m_maxBoxes{0};
    std::atomic<int> m_answerAfterMs{200};
    std::atomic<std::int64_t> m_holdUntilNs{0};
    std::atomic<std::int64_t> m_clickNs{0};
    std::int64_t m_rowStartNs = 0;
    std::int64_t m_lastSampleNs = 0;

    std::mutex m_mutex;
    long m_maxRssKb = 0;
    std::map<std::string, std::string> m_figures;
    std::vector<std::string> m_messages;
    std::string m_notes;
};

// ---- the rows ---------------------------------------------------------------

struct Row {
    const char *name;
    const char *what;   // what the peer does
    std::function<virtualboard::Options()> options;
    std::function<void(Probe &)> scenario;
};

virtualboard::Options plain()
{
    return {};
}

Fault parsed(const std::string &text)
{
    Fault fault;
    if (!virtualboard::parseFault(text, fault))
        std::abort();
    return fault;
}

// A flood from the moment the port is open; nobody answers the boxes for
// the row's time, then they are answered one after another.
Row flood(const char *name, const char *what, const std::string &fault)
{
    return {name, what,
            [fault] {
                virtualboard::Options options;
                options.fault = parsed(fault);
                return options;
            },
            [](Probe &p) {
                p.answerBoxesAfter(0);
                p.holdBoxesFor(60'000'000);
                p.connect();
                p.holdBoxesFor(p.rowMs());
                p.idle(p.rowMs());
                p.board().setFault({});
                p.figure("boxes_closed_when_answered",
                         p.waitFor([&] { return p.boxesOpen() == 0; }, 5000) ? "yes" : "no, within 5 s");
            }};
}

// A chatty device after a read: idle for the row's time, then a Read.
Row chattyIdle(const char *name, const char *what, double rate)
{
    return {name, what, plain, [rate](Probe &p) {
                p.connectAndRead(Fault{FaultMode::Chatty, 0, 700, -1, rate});
                p.idle(p.rowMs());
                p.figure("rss_after_idle", Probe::rssNow());
                p.clickAndWait(p.readButton(), 5000);
                p.figure("read_ended", p.waitExchangeEnd(3000) ? "yes" : "no, within 3 s");
            }};
}

// Bytes without CR LF arrive while a Read waits; "Trennen" is clicked a
// second in; the stream ends after the row's time.
Row noLineEnd(const char *name, const char *what, double rate)
{
    return {name, what, plain, [rate](Probe &p) {
                p.connectAndRead(Fault{FaultMode::NoLineEnd, 0, 700, -1, rate});
                p.click(p.readButton());
                p.idle(1000);
                p.click(p.connectButton(), "trennen_handled_after");
                p.idle(std::max(p.rowMs() - 1000, 0));
                p.board().setFault({});
                p.idle(1500);
            }};
}

// The board is gone; what does the window do, and what does it cost?
void afterUnplug(Probe &p)
{
    p.idle(500);
    p.measureCpu(p.rowMs(), "cpu_after_unplug");
}

// A Write (or a second Read) clicked `delayMs` after a Read, against a
// board at 9600 baud; the board's words change in between, so the read
// brings other words than the window writes.
Row secondClick(const char *name, const char *what, bool write, int delayMs)
{
    return {name, what,
            [] {
                virtualboard::Options options;
                options.paced = true;
                return options;
            },
            [write, delayMs](Probe &p) {
                p.connectAndRead();
                p.board().setWords({0x0941A3, 0x0D0318, 0x0E5340, 0x000206, 0x0A8202, 0x0D0308});
                SettingsWindow &form = p.form();
                QPushButton *const readButton = p.readButton();
                QPushButton *const second = write ? p.writeButton() : p.readButton();
                auto secondDone = std::make_shared<std::atomic<bool>>(false);
                p.onWindow(
                    [&form, readButton, second, secondDone, delayMs] {
                        readButton->click();
                        QTimer::singleShot(delayMs, &form, [second, secondDone] {
                            second->click();
                            *secondDone = true;
                        });
                    },
                    5000);
                p.waitFor([&] { return secondDone->load(); }, 5000);
                p.idle(100);
                p.waitExchangeEnd(8000);
                // Whatever comes late comes within this.
                p.idle(1500);
                p.waitExchangeEnd(8000);
                std::array<std::uint32_t, virtualboard::Words> window{};
                p.onWindow(
                    [&window, &p] {
                        for (int i = 0; i < WordCount; ++i)
                            window[size_t(i)] = std::uint32_t(p.form().registerImage()[size_t(i)]);
                    },
                    5000);
                p.figure("window_shows_board_words", window == p.board().words() ? "yes" : "no");
            }};
}

// The identification is read, then written back without being touched.
Row idRoundTrip(const char *name, const char *what, const std::string &id)
{
    return {name, what,
            [id] {
                virtualboard::Options options;
                options.id = id;
                return options;
            },
            [id](Probe &p) {
                p.connectAndRead();
                p.clickAndWait(p.writeButton(), 5000);
                p.idle(100);
                p.waitExchangeEnd(5000);
                const std::string after = p.board().id();
                p.figure("id_after_write", after == id ? "unchanged" : "rewritten to \"" + escaped(after) + "\"");
            }};
}

std::vector<Row> probeRows()
{
    std::vector<Row> rows;
    rows.push_back({"normal", "a board that behaves, connected and idle", plain, [](Probe &p) {
                        p.connectAndRead();
                        p.measureCpu(p.rowMs(), "cpu_idle");
                    }});
    rows.push_back(flood("id-flood", "an ID line every 10 ms, boxes left open", "id-flood=10"));
    rows.push_back(flood("bad-number-flood", "a line \"#X:1\" every 10 ms, boxes left open", "bad-number-flood=10"));
    rows.push_back({"two-id-lines", "two ID lines in one reply, boxes left open", plain, [](Probe &p) {
                        p.board().setReadScript({"ID:first", "ID:second", "RS:0.15", "#0:080180", "#1:0D001F",
                                                 "#2:0EF010", "#3:000004", "#4:0A8202", "#5:0D0005", "OK"});
                        p.answerBoxesAfter(0);
                        p.holdBoxesFor(60'000'000);
                        p.connect();
                        p.holdBoxesFor(p.rowMs());
                        p.idle(p.rowMs() + 500);
                    }});
    rows.push_back(chattyIdle("chatty-1MB-idle", "text lines at 1 MB/s after a read, idle, then a Read", 1e6));
    rows.push_back({"chatty-1MB-mid-read", "text lines at 1 MB/s, no reply: a Read under way", plain, [](Probe &p) {
                        p.connectAndRead(Fault{FaultMode::Chatty, 0, 700, -1, 1e6});
                        p.board().setReadScript({});   // the read request goes unanswered
                        p.click(p.readButton());
                        p.idle(p.rowMs());
                        p.figure("read_ended", p.waitExchangeEnd(0) ? "yes" : "no");
                    }});
    rows.push_back(chattyIdle("chatty-960-idle", "text lines at 960 bytes/s after a read, idle, then a Read", 960));
    rows.push_back(noLineEnd("no-crlf-1MB", "1 MB/s without CR LF during a Read, Trennen clicked 1 s in", 1e6));
    rows.push_back(
        noLineEnd("no-crlf-trickle", "1.2 bytes/s without CR LF during a Read, Trennen clicked 1 s in", 1.2));
    rows.push_back({"unplug-idle", "unplugged while idle", plain, [](Probe &p) {
                        p.connectAndRead();
                        p.board().stop();
                        afterUnplug(p);
                    }});
    rows.push_back({"unplug-then-read", "unplugged while idle, then Read clicked", plain, [](Probe &p) {
                        p.connectAndRead();
                        p.board().stop();
                        p.idle(300);
                        p.click(p.readButton());
                        afterUnplug(p);
                    }});
    rows.push_back({"unplug-mid-read", "unplugged after 3 lines of a read", plain, [](Probe &p) {
                        p.connectAndRead(parsed("unplug=3"));
                        p.click(p.readButton());
                        p.board().waitUntilUnplugged(3000);
                        afterUnplug(p);
                    }});
    rows.push_back({"huge-bad-value", "a register line with 1,000,000 bytes that are not hex", plain, [](Probe &p) {
                        p.connectAndRead(parsed("bad-hex=0:1000000"));
                        const std::size_t before = p.messageCount();
                        p.click(p.readButton());
                        // The error report is answered 200 ms after it opens.
                        if (!p.waitFor([&] { return p.messageCount() > before; }, 60'000))
                            p.note("no box within 60 s");
                        p.idle(p.rowMs());
                        p.waitExchangeEnd(3000);
                    }});
    rows.push_back(secondClick("write-1ms-into-read", "Write clicked 1 ms after Read, board at 9600 baud", true, 1));
    rows.push_back(secondClick("write-30ms-into-read", "Write clicked 30 ms after Read, board at 9600 baud", true, 30));
    rows.push_back(secondClick("read-twice-30ms", "Read clicked twice 30 ms apart, board at 9600 baud", false, 30));
    rows.push_back(idRoundTrip("id-not-utf8", "identification \"Achse \\xE4 \\xFF\\xFE\", then a Write",
                               "Achse \xe4 \xff\xfe"));
    rows.push_back(idRoundTrip("id-cut-splits", "identification whose 50-byte cut splits \\xC3\\xA4, then a Write",
                               std::string(49, 'x') + "\xc3\xa4" "b"));
    return rows;
}

// ---- the driver: one process per row, then the table -----------------------

struct Result {
    std::map<std::string, std::string> figures;
    std::string status;   // "", "runaway: ...", "crashed ..."
};

Result runRow(const QString &program, const Row &row, const settings &settings, bool verbose)
{
    QProcess child;
    child.setProcessChannelMode(verbose ? QProcess::ForwardedErrorChannel : QProcess::SeparateChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(program, {"--row", row.name, "--seconds", QString::number(settings.seconds), "--cap-boxes",
                          QString::number(settings.capBoxes), "--cap-stall", QString::number(settings.capStall)});
    Result result;
    const int limitMs = int((settings.seconds * 3 + 60 + settings.capStall) * 1000);
    if (!child.waitForFinished(limitMs)) {
        child.kill();
        child.waitForFinished(5000);
        result.status = "runaway: killed after " + std::to_string(limitMs / 1000) + " s";
    } else if (child.exitStatus() == QProcess::CrashExit) {
        result.status = "crashed";
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("FIG "))
            continue;
        const QByteArray rest = line.mid(4);
        const qsizetype space = rest.indexOf(' ');
        result.figures[rest.left(space).toStdString()] = space < 0 ? "" : rest.mid(space + 1).toStdString();
    }
    if (result.figures.count("runaway"))
        result.status = "runaway: " + result.figures["runaway"];
    if (result.status.empty() && child.exitCode() != 0)
        result.status = "failed (exit code " + std::to_string(child.exitCode()) + ")";
    return result;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: link_probe [--seconds S] [--rows NAME,...] [--cap-boxes N] [--cap-stall S] [--list] "
                 "[--verbose]\n");
    return 2;
}

}  // namespace

int main(int argc, char *argv[])
{
    settings settings;
    std::string only, childRow;
    bool list = false, verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue)
            settings.seconds = std::max(0.5, std::atof(argv[++i]));
        else if (arg == "--rows" && hasValue)
            only = "," + std::string(argv[++i]) + ",";
        else if (arg == "--cap-boxes" && hasValue)
            settings.capBoxes = std::max(2, std::atoi(argv[++i]));
        else if (arg == "--cap-stall" && hasValue)
            settings.capStall = std::max(1.0, std::atof(argv[++i]));
        else if (arg == "--row" && hasValue)
            childRow = argv[++i];
        else if (arg == "--list")
            list = true;
        else if (arg == "--verbose")
            verbose = true;
        else
            return usage();
    }
    const std::vector<Row> rows = probeRows();

    if (!childRow.empty()) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row &r) { return childRow == r.name; });
        if (row == rows.end())
            return usage();
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QApplication::setApplicationDisplayName(QStringLiteral("TMC262 Driver Setting"));
        Probe probe(settings, row->options());
        return probe.run(row->scenario);
    }

    if (list) {
        for (const Row &row : rows)
            std::printf("%-22s %s\n", row.name, row.what);
        return 0;
    }

    QCoreApplication app(argc, argv);
    std::printf("Link probe: the window against the virtual board, %.1f s of each fault "
                "(caps: %d boxes, %.0f s stall)\n\n",
                settings.seconds, settings.capBoxes, settings.capStall);
    std::printf("%-22s %9s %9s %9s %6s %9s %-9s  %s\n", "row", "peak RSS", "max RSS", "stall", "boxes", "CPU",
                "button", "outcome");
    std::vector<std::pair<const Row *, Result>> results;
    for (const Row &row : rows) {
        if (!only.empty() && only.find("," + std::string(row.name) + ",") == std::string::npos)
            continue;
        Result result = runRow(QCoreApplication::applicationFilePath(), row, settings, verbose);
        auto figure = [&](const char *name) {
            const auto it = result.figures.find(name);
            return it == result.figures.end() ? std::string("-") : it->second;
        };
        std::string cpu = figure("cpu_after_unplug");
        if (cpu == "-")
            cpu = figure("cpu_idle");
        std::printf("%-22s %9s %9s %9s %6s %9s %-9s  %s\n", row.name, figure("peak_rss").c_str(),
                    figure("max_rss").c_str(), figure("stall").c_str(), figure("boxes").c_str(), cpu.c_str(),
                    figure("button").c_str(), result.status.empty() ? "ended" : result.status.c_str());
        std::fflush(stdout);
        results.emplace_back(&row, std::move(result));
    }

    std::printf("\nDetails:\n");
    for (const auto &[row, result] : results) {
        std::printf("%s: %s\n", row->name, row->what);
        for (const auto &[name, value] : result.figures) {
            static const char *const inTable[] = {"peak_rss", "max_rss", "stall", "boxes", "button",
                                                  "cpu_after_unplug", "cpu_idle", "runaway"};
            if (std::find_if(std::begin(inTable), std::end(inTable), [&](const char *n) { return name == n; })
                == std::end(inTable))
                std::printf("    %-26s %s\n", name.c_str(), value.c_str());
        }
    }
    return 0;
}
