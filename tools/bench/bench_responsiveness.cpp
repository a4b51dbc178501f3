// Responsiveness benchmark: how long the settings window's event loop goes
// without handling anything while the window talks to the virtual board.
// A probe, a 1 ms precise timer on the window's thread, notes the steady
// time of each firing; a thread that blocks (a wait slept on it, a receive
// that waits for its line) shows as a long interval between two firings.
// The figures of an exchange are the longest interval and the 99th
// percentile from the last firing before the click to the first firing
// that finds the exchange ended, and the exchange's duration from the click
// to that firing. It checks only that each exchange ended as it should
// and notes one that did not.
//
//   bench_responsiveness [--reps N] [--pty] [--full-speed]
//
// The scenarios, each with a window and a board of its own:
//  1  "Verbinden" on a board that answers, with the read that follows it;
//  1b the same on a silent board (it never replies);
//  2  "Read Settings", connected;
//  3  "Write Settings", connected;
//  4  "Read Settings" once the connected board has fallen silent;
//  5  "Write Settings" to a board that unplugs itself after confirming its
//     second word (a new board for each run: it stays gone).
// N (default 5) runs of each; the board serves on the line inside the
// program, or on a pseudo-terminal with --pty, at 9600 baud 8N1 as a real
// board's line carries it, or as fast as the line goes with --full-speed.
// An exchange that has not ended 10 s after its click ends its scenario,
// which is reported as "did not end".
//
// The click is a zero-timer posted from a probe firing, so the event loop
// is running when the click comes and the firings on either side of it
// bracket whatever the click's handler blocks.

#include "ui/messages.h"
#include "ui/settings_window.h"
#include "virtual_board.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Whether the exchange the last click started is still under way, as the
// window's public surface tells it: the reply ticks run until the exchange
// has ended. What a click blocks before it returns is in the gap anyway.
// The one place that knows how the window shows it: when that changes,
// only this changes.
bool exchangeUnderWay(SettingsWindow &form)
{
    return form.isBusy();
}

using Clock = std::chrono::steady_clock;

constexpr int ProbeIntervalMs = 1;
constexpr int DeadlineMs = 10000;   // from the click
constexpr int LeadInFirings = 20;   // probe firings before the click, the loop settled

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The nearest-rank percentile p (0..100) of the values.
double percentileOf(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t rank = std::clamp(size_t(std::ceil(p / 100.0 * double(v.size()))), size_t(1), v.size());
    return v[rank - 1];
}

struct Run {
    bool ended = false;
    double durationMs = 0;
    std::vector<double> gapsMs;   // the intervals between consecutive firings
    double longestGapMs() const { return gapsMs.empty() ? 0 : *std::max_element(gapsMs.begin(), gapsMs.end()); }
};

// Runs the event loop with the probe going; once the probe has fired
// LeadInFirings times, the button is clicked from a zero-timer, and the
// run ends at the first firing after the click's return that finds no
// exchange under way, or DeadlineMs after the click. Without a button the
// probe runs alone for idleMs.
Run measure(SettingsWindow &form, QPushButton *button, int idleMs = 0)
{
    std::vector<Clock::time_point> firings;
    firings.reserve(16384);
    Clock::time_point clickAt{}, endAt{};
    bool clickPosted = false, clickReturned = false;
    Run run;

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        endAt = Clock::now();
        loop.quit();
    });
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(ProbeIntervalMs);
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        firings.push_back(now);
        if (!clickPosted) {
            if (firings.size() < size_t(LeadInFirings))
                return;
            clickPosted = true;
            QTimer::singleShot(0, &loop, [&] {
                clickAt = Clock::now();
                deadline.start(button ? DeadlineMs : idleMs);
                if (button)
                    button->click();
                clickReturned = true;
            });
            return;
        }
        if (button && clickReturned && !exchangeUnderWay(form)) {
            endAt = now;
            run.ended = true;
            loop.quit();
        }
    });
    probe.start();
    loop.exec();
    probe.stop();

    // From the last firing before the click on.
    size_t first = 0;
    while (first + 1 < firings.size() && firings[first + 1] <= clickAt)
        ++first;
    for (size_t i = first + 1; i < firings.size(); ++i)
        run.gapsMs.push_back(msBetween(firings[i - 1], firings[i]));
    run.durationMs = msBetween(clickAt, endAt);
    return run;
}

// Runs the event loop until no exchange is under way; false after the
// deadline. For the steps that make ready for a measured click.
bool runUntilEnded(SettingsWindow &form, int timeoutMs = DeadlineMs)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (exchangeUnderWay(form) && Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return !exchangeUnderWay(form);
}

enum class Click { Connect, Read, Write };

struct Scenario {
    const char *name;
    Click click;
    bool connectedFirst;           // connected (and read) before the click
    virtualboard::Fault fault;     // the board's fault: from its start, or set once connected
    bool faultFromStart;
    bool boardEachRun;             // the exchange leaves the board gone: a new one for each run
    const char *said;              // what the window says at the end (its start); null: a read applied
};

virtualboard::Fault faultOf(virtualboard::FaultMode mode, int count = 0)
{
    virtualboard::Fault fault;
    fault.mode = mode;
    fault.count = count;
    return fault;
}

// Two word sets in turn, the board's own first, so that every read
// brings a new image.
const std::array<std::uint32_t, virtualboard::Words> WordSets[2] = {
    virtualboard::Options{}.words, {0x0941A3, 0x0D0318, 0x0E5340, 0x000206, 0x0A8202, 0x0D0308}};

struct Setup {
    int reps = 5;
    virtualboard::Line line = virtualboard::Line::InProcess;
    bool paced = true;
};

QString g_lastMessage;

// What differs from the end the scenario expects, or an empty text.
std::string outcomeNote(const Scenario &scenario, const SettingsWindow &form,
                        const virtualboard::VirtualBoard &board)
{
    if (scenario.said) {
        if (!g_lastMessage.startsWith(QString::fromUtf8(scenario.said)))
            return "the window said \"" + g_lastMessage.toStdString() + "\", not \"" + scenario.said + "...\"";
        return {};
    }
    const auto words = board.words();
    for (int i = 0; i < WordCount; ++i)
        if (std::uint32_t(form.registerImage()[size_t(i)]) != words[size_t(i)])
            return "word " + std::to_string(i) + " not read (message \"" + g_lastMessage.toStdString() + "\")";
    return {};
}

// The runs of one scenario and its line of figures. False when the set-up
// failed (no board, a connect that did not get through).
bool runScenario(const Scenario &scenario, const Setup &setup)
{
    std::unique_ptr<virtualboard::VirtualBoard> board;
    auto form = std::make_unique<SettingsWindow>();
    form->show();
    // The window's controls, by their names in its layout.
    auto *const ports = form->findChild<QComboBox *>(QStringLiteral("portComboBox"));
    auto *const connectButton = form->findChild<QPushButton *>(QStringLiteral("connectButton"));
    QPushButton *const button = form->findChild<QPushButton *>(scenario.click == Click::Connect ? QStringLiteral("connectButton")
                                                               : scenario.click == Click::Read  ? QStringLiteral("readButton")
                                                                                                : QStringLiteral("writeButton"));
    if (!ports || !connectButton || !button) {
        std::fprintf(stderr, "the window lacks its port list or a button\n");
        return false;
    }

    std::vector<Run> runs;
    std::vector<std::string> notes;
    for (int r = 0; r < setup.reps; ++r) {
        if (!board || scenario.boardEachRun) {
            // A window that did not notice the board go lets its port go
            // here, before the board it holds is replaced: not measured.
            if (form->isConnected())
                connectButton->click();
            board.reset();
            virtualboard::Options options;
            options.line = setup.line;
            options.paced = setup.paced;
            if (scenario.faultFromStart)
                options.fault = scenario.fault;
            board = std::make_unique<virtualboard::VirtualBoard>(options);
            if (!board->start()) {
                std::fprintf(stderr, "virtual board: %s\n", board->error().c_str());
                return false;
            }
            ports->clear();
            ports->addItem(QString::fromStdString(board->slavePath()));
            ports->setCurrentIndex(0);
        }
        if (form->isConnected() != scenario.connectedFirst) {
            // Connect (with its read), or disconnect before a connect: not measured.
            connectButton->click();
            if (!runUntilEnded(*form) || form->isConnected() != scenario.connectedFirst) {
                std::fprintf(stderr, "%s: the window did not get %s (message \"%s\")\n", scenario.name,
                             scenario.connectedFirst ? "connected" : "disconnected", qPrintable(g_lastMessage));
                return false;
            }
        }
        board->waitUntilSent(2000);
        board->setWords(WordSets[(r + 1) % 2]);
        if (!scenario.faultFromStart)
            board->setFault(scenario.fault);
        g_lastMessage.clear();
        runs.push_back(measure(*form, button));
        if (!runs.back().ended)
            break;
        if (const std::string note = outcomeNote(scenario, *form, *board); !note.empty())
            notes.push_back("run " + std::to_string(r + 1) + ": " + note);
    }
    // The window first: it holds the board's line.
    form.reset();
    board.reset();

    if (!runs.back().ended) {
        std::printf("%-38s did not end within %d s (run %zu of %d; longest gap by then %.1f ms)\n", scenario.name,
                    DeadlineMs / 1000, runs.size(), setup.reps, runs.back().longestGapMs());
    } else {
        std::vector<double> longest, durations, gaps;
        for (const Run &run : runs) {
            longest.push_back(run.longestGapMs());
            durations.push_back(run.durationMs);
            gaps.insert(gaps.end(), run.gapsMs.begin(), run.gapsMs.end());
        }
        std::printf("%-38s %9.1f ms %9.1f ms %9.1f ms %11.1f ms\n", scenario.name,
                    *std::max_element(longest.begin(), longest.end()), medianOf(longest), percentileOf(gaps, 99),
                    medianOf(durations));
    }
    for (const std::string &note : notes)
        std::printf("    %s\n", note.c_str());
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    Setup setup;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reps" && i + 1 < argc) {
            setup.reps = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--pty") {
            setup.line = virtualboard::Line::System;
        } else if (arg == "--full-speed") {
            setup.paced = false;
        } else {
            std::fprintf(stderr, "usage: %s [--reps N] [--pty] [--full-speed]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setMessageSink([](const QString &text) { g_lastMessage = text; });

    using virtualboard::FaultMode;
    const Scenario scenarios[] = {
        {"1  connect with its read", Click::Connect, false, {}, true, false, nullptr},
        {"1b connect to a silent board", Click::Connect, false, faultOf(FaultMode::Silent), true, false,
         "Board not found"},
        {"2  read", Click::Read, true, {}, false, false, nullptr},
        {"3  write", Click::Write, true, {}, false, false, "stored new driver setting"},
        {"4  read of a silent board", Click::Read, true, faultOf(FaultMode::Silent), false, false,
         "Board not found"},
        // Two lines confirm a word: "stored new driver setting" and "OK".
        {"5  unplugged after the 2nd word", Click::Write, true, faultOf(FaultMode::Unplug, 4), false, true,
         "Verbindung zu "},
    };

    // The probe alone, the window idle: what the machine and the probe's
    // own timer give when nothing blocks.
    double idleGapMs = 0;
    {
        SettingsWindow form;
        form.show();
        idleGapMs = measure(form, nullptr, 1000).longestGapMs();
    }

    std::printf("Longest gap of the window's event loop while it talks to the virtual board\n");
    std::printf("(%s, %s), %d runs of each, a window for each scenario\n",
                setup.line == virtualboard::Line::InProcess ? "the line inside the program" : "a pseudo-terminal",
                setup.paced ? "9600 baud 8N1" : "full speed", setup.reps);
    std::printf("probe: a %d ms precise timer on the window's thread; idle, its longest gap in 1 s is %.1f ms\n\n",
                ProbeIntervalMs, idleGapMs);
    std::printf("%-38s %12s %12s %12s %14s\n", "", "longest gap", "median", "p99 gap", "exchange");
    std::printf("%-38s %12s %12s %12s %14s\n", "", "(max)", "(of runs)", "(all runs)", "(median)");
    for (const Scenario &scenario : scenarios)
        if (!runScenario(scenario, setup))
            return 1;
    std::printf("\nlongest gap: the longest time between two firings from the last firing before the\n"
                "click to the first that found the exchange ended; exchange: click to that firing.\n");
    setMessageSink({});
    return 0;
}
