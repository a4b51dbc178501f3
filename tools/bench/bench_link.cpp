// Link benchmark: Read Settings and Write Settings against the virtual board
// paced at 9600 baud 8N1, timed from the click to the applied image (read)
// and to the final "stored new driver setting" message (write), printed
// beside the floor that the wire and the protocol's pauses set. It checks
// only that each exchange completed.
//
//   bench_link [--reps N]      (default 10 of each)
//
// The floor, from the bytes the board actually received and sent:
//  - wire: 10 bits a byte at 9600 baud, 1.0417 ms; a line is there once its
//    last byte has crossed.
//  - the board session handles each line as it arrives.
//  - read: the request crosses, the reply lines follow back to back.
//  - write: ID, RS and register command 0 go out at the click, register
//    command i at i * 100 ms (the pause after each one); the board reads
//    them off the wire one after another and answers each register command
//    with two lines. The write is judged once the last pause is over, or
//    when the last confirmation comes, whichever is later.

#include "link/protocol.h"
#include "register/tmc_register.h"
#include "ui/settings_window.h"
#include "ui/messages.h"
#include "virtual_board.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double ByteMs = 10.0 * 1000.0 / 9600.0;   // 8N1: ten bit times

// Reply lines as sent, each with its CR LF.
std::vector<std::string> splitLines(const std::string &raw)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = raw.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(raw.substr(start, end + 2 - start));
    return lines;
}

// When the last of the lines is handled: as it arrives, and not before
// `notBefore` (the end of a write's pauses).
double handledLast(const std::vector<double> &arrivals, double notBefore)
{
    return std::max(arrivals.empty() ? 0.0 : arrivals.back(), notBefore);
}

struct Part {
    std::string what;
    double ms = 0;
    bool counted = true;   // false: overlapped by the counted parts
};

struct Floor {
    double total = 0;   // the sum of the counted parts
    std::vector<Part> parts;
};

Floor readFloorOf(const std::vector<virtualboard::Command> &commands, const std::string &sent)
{
    double requestBytes = 0;
    for (const auto &c : commands)
        requestBytes += c.bytes.size();
    const std::vector<std::string> lines = splitLines(sent);
    double t = requestBytes * ByteMs;
    const double requestMs = t;
    std::vector<double> arrivals;
    double replyBytes = 0;
    for (const std::string &line : lines) {
        t += line.size() * ByteMs;
        replyBytes += line.size();
        arrivals.push_back(t);
    }
    Floor f;
    f.total = handledLast(arrivals, 0);
    f.parts = {{"request on the wire (" + std::to_string(int(requestBytes)) + " bytes)", requestMs},
               {"reply lines on the wire (" + std::to_string(lines.size()) + " lines, "
                    + std::to_string(int(replyBytes)) + " bytes)",
                replyBytes * ByteMs},
               {"handled beyond the wire", f.total - t}};
    return f;
}

Floor writeFloorOf(const std::vector<virtualboard::Command> &commands, const std::string &sent)
{
    // Send times of the commands: everything up to and including register
    // command 0 at the click, register command i at i * 100 ms.
    double wireFree = 0, commandBytes = 0;
    std::vector<double> registerDone;   // when each register command is in
    int registers = 0;
    for (const auto &c : commands) {
        const bool isRegister = c.bytes.size() > 1 && c.bytes[0] == '#';
        const double sendAt = isRegister ? registers * double(RegisterPauseMs) : 0;
        wireFree = std::max(wireFree, sendAt) + c.bytes.size() * ByteMs;
        commandBytes += c.bytes.size();
        if (isRegister) {
            registerDone.push_back(wireFree);
            ++registers;
        }
    }
    const double pausesEnd = registers * double(RegisterPauseMs);

    // Two reply lines per register command, sent as soon as the command
    // is in and the line back is free.
    const std::vector<std::string> lines = splitLines(sent);
    std::vector<double> arrivals;
    double outFree = 0, replyBytes = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const double commandIn = registerDone.empty() ? 0 : registerDone[std::min(k / 2, registerDone.size() - 1)];
        outFree = std::max(outFree, commandIn) + lines[k].size() * ByteMs;
        replyBytes += lines[k].size();
        arrivals.push_back(outFree);
    }
    const double lastReplyIn = arrivals.empty() ? 0 : arrivals.back();
    Floor f;
    f.total = handledLast(arrivals, pausesEnd);
    f.parts = {{"command lines on the wire (" + std::to_string(commands.size()) + " lines, "
                    + std::to_string(int(commandBytes)) + " bytes)",
                commandBytes * ByteMs, false},
               {"reply lines on the wire (" + std::to_string(lines.size()) + " lines, " + std::to_string(int(replyBytes))
                    + " bytes, the last one in at " + std::to_string(int(lastReplyIn + 0.5)) + " ms)",
                replyBytes * ByteMs, false},
               {"pauses after the register commands (" + std::to_string(registers) + " x 100 ms)", pausesEnd, true},
               {"reply bytes still on the wire when the pauses end", std::max(0.0, lastReplyIn - pausesEnd), true}};
    return f;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void report(const char *name, const std::vector<double> &times, const Floor &floor)
{
    const double median = medianOf(times);
    std::printf("\n%s: %zu runs, median %.1f ms (min %.1f, max %.1f)\n", name, times.size(), median,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    std::printf("  floor %.1f ms:\n", floor.total);
    for (const Part &part : floor.parts)
        std::printf("    %-84s %7.1f ms%s\n", part.what.c_str(), part.ms, part.counted ? "" : "  (overlapped)");
    std::printf("  median / floor = %.3f (%+.1f ms against the floor)\n", median / floor.total, median - floor.total);
}

}  // namespace

int main(int argc, char *argv[])
{
    int reps = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--reps" && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--reps N]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    virtualboard::Options options;
    options.paced = true;
    virtualboard::VirtualBoard board(options);
    if (!board.start()) {
        std::fprintf(stderr, "virtual board: %s\n", board.error().c_str());
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    QString lastMessage;
    double lastMessageMs = -1;
    setMessageSink([&](const QString &text) {
        lastMessage = text;
        lastMessageMs = clock.nsecsElapsed() / 1e6;
    });

    SettingsWindow form;
    const auto runUntilIdle = [&](int timeoutMs) {
        const double deadline = clock.nsecsElapsed() / 1e6 + timeoutMs;
        while (form.isBusy() && clock.nsecsElapsed() / 1e6 < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return !form.isBusy();
    };

    // The window's controls, by their names in its layout.
    auto *ports = form.findChild<QComboBox *>(QStringLiteral("portComboBox"));
    auto *connectButton = form.findChild<QPushButton *>(QStringLiteral("connectButton"));
    auto *readButton = form.findChild<QPushButton *>(QStringLiteral("readButton"));
    auto *writeButton = form.findChild<QPushButton *>(QStringLiteral("writeButton"));
    if (!ports || !connectButton || !readButton || !writeButton) {
        std::fprintf(stderr, "the window lacks its port list or a button\n");
        return 1;
    }

    // Connecting takes two seconds, then reads once: not measured.
    ports->clear();
    ports->addItem(QString::fromStdString(board.slavePath()));
    ports->setCurrentIndex(0);
    connectButton->click();
    if (!runUntilIdle(5000) || !form.isConnected() || form.session().replyState().replyUnderWay) {
        std::fprintf(stderr, "connecting to the virtual board failed (message \"%s\")\n", qPrintable(lastMessage));
        return 1;
    }

    // Two word sets in turn, so that every read brings a new image.
    const std::array<std::uint32_t, virtualboard::Words> sets[2] = {
        options.words, {0x0941A3, 0x0D0318, 0x0E5340, 0x000206, 0x0A8202, 0x0D0308}};

    std::vector<double> readTimes, writeTimes;
    Floor readFloor, writeFloor;
    for (int r = 0; r < reps; ++r) {
        const auto &words = sets[(r + 1) % 2];
        board.setWords(words);
        board.waitUntilSent(2000);
        board.clearRecord();
        const double start = clock.nsecsElapsed() / 1e6;
        readButton->click();
        if (!runUntilIdle(5000) || form.session().replyState().replyUnderWay) {
            std::fprintf(stderr, "read %d did not complete (message \"%s\")\n", r, qPrintable(lastMessage));
            return 1;
        }
        readTimes.push_back(clock.nsecsElapsed() / 1e6 - start);
        for (int i = 0; i < WordCount; ++i) {
            if (std::uint32_t(form.registerImage()[size_t(i)]) != words[size_t(i)]) {
                std::fprintf(stderr, "read %d: word %d is %06X, the board holds %06X\n", r, i,
                             unsigned(form.registerImage()[size_t(i)]), unsigned(words[size_t(i)]));
                return 1;
            }
        }
        board.waitUntilSent(2000);
        readFloor = readFloorOf(board.commands(), board.rawSent());
    }

    for (int r = 0; r < reps; ++r) {
        // Every write sends the image; change the board's words first so
        // that each write visibly stores them again.
        board.setWords(sets[r % 2]);
        board.clearRecord();
        lastMessage.clear();
        const double start = clock.nsecsElapsed() / 1e6;
        writeButton->click();
        if (!runUntilIdle(5000) || lastMessage != QStringLiteral("stored new driver setting")) {
            std::fprintf(stderr, "write %d did not complete (message \"%s\")\n", r, qPrintable(lastMessage));
            return 1;
        }
        writeTimes.push_back(lastMessageMs - start);
        for (int i = 0; i < WordCount; ++i) {
            if (board.word(i) != std::uint32_t(form.registerImage()[size_t(i)])) {
                std::fprintf(stderr, "write %d: the board stored %06X for word %d, not %06X\n", r,
                             unsigned(board.word(i)), i, unsigned(form.registerImage()[size_t(i)]));
                return 1;
            }
        }
        board.waitUntilSent(2000);
        writeFloor = writeFloorOf(board.commands(), board.rawSent());
    }

    std::printf("Link exchanges against the virtual board at 9600 baud 8N1 (%.4f ms a byte)\n", ByteMs);
    report("Read Settings (click to image applied)", readTimes, readFloor);
    report("Write Settings (click to \"stored new driver setting\")", writeTimes, writeFloor);
    std::printf("\nThe virtual board hands each byte to the line at the start of its frame, up to one\n"
                "byte time (%.2f ms) before a real wire delivers it: a ratio a hair under 1 is that.\n",
                ByteMs);
    setMessageSink({});
    return 0;
}
