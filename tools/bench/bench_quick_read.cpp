// Quick read benchmark: the program's `--read -` of a board that answers
// at once, with --quick and as always, against the program's start-up and
// the wire, and four boards read at once. The boards are virtual boards on
// pseudo-terminals, paced at 9600 baud 8N1; each run is the real program,
// timed from its start to its end. It checks only that each read
// succeeded.
//
//   bench_quick_read [--runs N]      (default 15 of each, after one warm-up run)
//
// - start-up: the program's `--version`, started and ended: what a
//   command pays before any port is opened;
// - wire: 10 bits a byte at 9600 baud for the bytes the board received and
//   sent (the request and its reply), 1.0417 ms a byte;
// - the goal: a quick read within 1.3 times start-up plus wire.

#include "virtual_board.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double ByteMs = 10.0 * 1000.0 / 9600.0;   // 8N1: ten bit times

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The program with these arguments, started and awaited: its time in ms,
// or -1 when it failed.
double timedRun(const QStringList &arguments)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(BENCH_PROGRAM), arguments);
    if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        std::fprintf(stderr, "%s %s: failed: %s\n", BENCH_PROGRAM, qPrintable(arguments.join(u' ')),
                     program.readAllStandardError().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

virtualboard::Options pacedBoard(int n)
{
    virtualboard::Options options;
    options.id = "Axis " + std::to_string(n);
    options.words = {0x0901B4, 0x0D0A14, 0x0E9340, 0x000204, 0x0A8202, 0x0D0A08};
    options.paced = true;
    return options;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 15;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--runs") && i + 1 < arguments.size()) {
            runs = std::max(1, arguments[++i].toInt());
        } else {
            std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
            return 2;
        }
    }

    std::vector<std::unique_ptr<virtualboard::VirtualBoard>> boards;
    QStringList allPorts;
    for (int n = 1; n <= 4; ++n) {
        boards.push_back(std::make_unique<virtualboard::VirtualBoard>(pacedBoard(n)));
        if (!boards.back()->start()) {
            std::fprintf(stderr, "no pseudo-terminal: %s\n", boards.back()->error().c_str());
            return 1;
        }
        allPorts << QStringLiteral("--port") << QString::fromStdString(boards.back()->slavePath());
    }
    const QStringList one = allPorts.mid(0, 2);

    // The wire of one read, from what the board received and sent.
    virtualboard::VirtualBoard &first = *boards.front();
    first.clearRecord();
    if (timedRun(one + QStringList{"--quick", "--read", "-"}) < 0)
        return 1;
    first.waitUntilSent(1000);
    const size_t wireBytes = first.rawReceived().size() + first.rawSent().size();
    const double wireMs = double(wireBytes) * ByteMs;

    std::vector<double> startUp, quick, plain, fourQuick;
    // One warm-up run of each (the file cache), not counted; then in turns,
    // so that drift of the machine hits all alike.
    for (int i = -1; i < runs; ++i) {
        const double a = timedRun({QStringLiteral("--version")});
        const double b = timedRun(one + QStringList{"--quick", "--read", "-"});
        const double c = i < 3 ? timedRun(one + QStringList{"--read", "-"}) : 0;   // 2 s each: a few
        const double d = timedRun(allPorts + QStringList{"--quick", "--dump"});
        if (a < 0 || b < 0 || c < 0 || d < 0)
            return 1;
        if (i < 0)
            continue;
        startUp.push_back(a);
        quick.push_back(b);
        if (c > 0)
            plain.push_back(c);
        fourQuick.push_back(d);
    }

    const double s = median(startUp), q = median(quick), p = median(plain), f = median(fourQuick);
    std::printf("--read - of a virtual board on a pseudo-terminal, paced at 9600 baud 8N1\n");
    std::printf("%d runs (as always: %zu), after one warm-up run; medians\n\n", runs, plain.size());
    std::printf("%-40s %9.1f ms\n", "start-up (--version)", s);
    std::printf("%-40s %9.1f ms  (%zu bytes)\n", "wire of one read", wireMs, wireBytes);
    std::printf("%-40s %9.1f ms\n", "start-up + wire", s + wireMs);
    std::printf("%-40s %9.1f ms  %6.2fx start-up + wire\n", "--read - (as always)", p, p / (s + wireMs));
    std::printf("%-40s %9.1f ms  %6.2fx start-up + wire\n", "--quick --read -", q, q / (s + wireMs));
    std::printf("%-40s %9.1f ms  %6.2fx one quick read\n", "--quick --dump, four boards at once", f, f / q);
    std::printf("\ngoal: a quick read within 1.3x start-up + wire: %s\n", q <= 1.3 * (s + wireMs) ? "met" : "NOT met");
    return 0;
}
