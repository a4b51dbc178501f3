// Fuzz target for the reply handling: bytes as they come in from the board
// are cut into lines at CR LF, as the port does (bytes after the last CR LF
// never make a line), and each line goes to SettingsWindow::handleReplyLine on one
// long-lived window, one line per tick. Every input starts a fresh exchange,
// as Read Settings and Write Settings do; within it the lines alone move the
// flags and counters.
//
// After every line:
//  - the only exception is ConversionError, with the text of a bad number;
//  - the register image and the chopper shadow words change only in a line
//    that applied a completed read, and that line is an "OK";
//  - a line stages at most one word, and only a line with a '#' does;
//  - an applied read leaves the staged words as they were and the link idle,
//    and the image holds the staged words but for what the window itself
//    settles: CHOPCONF keeps its address bit; every other bit, a hold scale
//    above the drive scale and the bits above bit 19 among them, is the
//    board's;
//  - every message is one the reply handling can give.
// Under AddressSanitizer a write past the staged words is reported too.
//
// Plain build (always built; CTest runs it with the default corpus):
//   build/tests/fuzz_replies [--iterations N] [--seed S]   seeded, mutated replies
//   build/tests/fuzz_replies FILE...                        replays inputs (e.g. a libFuzzer crash)
//   build/tests/fuzz_replies --write-seeds DIR              writes a seed corpus
//
// libFuzzer build (clang with -fsanitize=fuzzer; on Debian 12 the runtime is
// in libclang-rt-14-dev), in a build tree of its own, from the top folder;
// DRIVERSETTING_SANITIZE=ON adds AddressSanitizer and UBSan, and may be left
// out for speed:
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DDRIVERSETTING_SANITIZE=ON -DDRIVERSETTING_LIBFUZZER=ON
//   cmake --build build-fuzz -j2 --target fuzz_replies fuzz_replies_libfuzzer
//   mkdir -p fuzz-corpus && build-fuzz/tests/fuzz_replies --write-seeds fuzz-corpus
//   export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
//   build-fuzz/tests/fuzz_replies_libfuzzer -max_total_time=600 -max_len=4096 fuzz-corpus
// A crash is saved as crash-<hash>; replay it with fuzz_replies crash-<hash>.

#include "register/tmc_register.h"
#include "ui/settings_window.h"
#include "support/fuzz_driver.h"
#include "ui/messages.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The harness: one application and one window for the whole run.

struct Harness {
    SettingsWindow *form = nullptr;
    QStringList messages;
    long lines = 0, applied = 0, stored = 0, convertErrors = 0;
};

Harness &theHarness()
{
    static Harness *harness = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_replies";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);   // lives as long as the process
        auto *h = new Harness;
        setMessageSink([h](const QString &text) { h->messages << text; });
        h->form = new SettingsWindow;
        return h;
    }();
    return *harness;
}

std::string printable(const QByteArray &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\') {
            out += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
        if (out.size() > 400) {
            out += "...";
            break;
        }
    }
    return out;
}

[[noreturn]] void fail(const QByteArray &input, const QByteArray &line, const std::string &what)
{
    std::fprintf(stderr, "fuzz_replies: %s\n  line:  \"%s\"\n  input: \"%s\"\n", what.c_str(),
                 printable(line).c_str(), printable(input).c_str());
    std::abort();
}

struct Words {
    int32_t image[WordCount];
    int32_t shadow[2];
    int32_t staged[WordCount];

    static Words now(const SettingsWindow &form)
    {
        Words w;
        std::copy(form.registerImage().begin(), form.registerImage().end(), w.image);
        std::copy(form.settings().chopperShadows().begin(), form.settings().chopperShadows().end(), w.shadow);
        const BoardLink &replies = form.session().replyState();
        std::copy(replies.stagedWords.begin(), replies.stagedWords.end(), w.staged);
        return w;
    }
};

bool isOk(const QByteArray &line)
{
    return line.size() == 2 && (line[0] | 0x20) == 'o' && (line[1] | 0x20) == 'k';
}

bool knownMessage(const QString &text)
{
    return text == QStringLiteral("stored new driver setting")
           || text == QStringLiteral("OK empfangen, aber String leer oder unbekannt")
           || (text.startsWith(QStringLiteral("BOARD  ")) && text.endsWith(QStringLiteral("  found")))
           || (text.startsWith(QStringLiteral("Incomplete read: the board sent no "))
               && text.endsWith(QStringLiteral("; the window keeps its settings")))
           || QRegularExpression(QStringLiteral("^Incomplete read: the board sent (#[0-5]|the ID line|the RS line) twice; the window keeps its "
                                                "settings$"))
                  .match(text)
                  .hasMatch()
           || text.startsWith(QStringLiteral("The board holds values the window cannot show as they are:\n"));
}

// The image after a completed read, against the staged words it came from.
std::string appliedImageFault(const Words &after)
{
    const auto *s = reinterpret_cast<const uint32_t *>(after.staged);
    uint32_t want[WordCount] = {s[0] | uint32_t(ChopconfAddress), s[1], s[2], s[3], s[4], s[5]};
    for (int i = 0; i < WordCount; ++i) {
        if (uint32_t(after.image[i]) != want[i]) {
            char text[128];
            std::snprintf(text, sizeof text, "applied word %d is %08X, expected %08X from the staged %08X", i,
                          unsigned(after.image[i]), unsigned(want[i]), unsigned(s[i]));
            return text;
        }
    }
    const int mode = fieldValue(after.staged[0], ChmBits);
    if ((after.shadow[mode] & ModeFieldBits) != (after.staged[0] & ModeFieldBits))
        return "the shadow word of the chopper mode read does not hold its fields";
    return {};
}

void handleOneLine(const QByteArray &input, const QByteArray &line)
{
    Harness &h = theHarness();
    SettingsWindow &form = *h.form;
    const Words before = Words::now(form);
    const qsizetype messagesBefore = h.messages.size();

    bool applied = false;
    try {
        applied = form.handleReplyLine(line);
    } catch (const ConversionError &error) {
        const QString &text = error.text();
        const bool complete = text.endsWith(QLatin1String("\" is an invalid integer"))
                              || text.endsWith(QLatin1String("\" is an invalid float"));
        if (!text.startsWith(u'"') || !complete)
            fail(input, line, "conversion error with the text: " + text.toStdString());
        ++h.convertErrors;
    } catch (const std::exception &error) {
        fail(input, line, std::string("unexpected exception: ") + error.what());
    }
    ++h.lines;

    const Words after = Words::now(form);
    const bool imageSame = std::equal(std::begin(before.image), std::end(before.image), after.image)
                           && std::equal(std::begin(before.shadow), std::end(before.shadow), after.shadow);
    int stagedChanged = 0;
    for (int i = 0; i < WordCount; ++i)
        stagedChanged += before.staged[i] != after.staged[i];

    if (applied) {
        ++h.applied;
        if (!isOk(line))
            fail(input, line, "a read was applied on a line that is no \"OK\"");
        if (stagedChanged)
            fail(input, line, "applying a read changed the staged words");
        const BoardLink &replies = form.session().replyState();
        if (replies.replyUnderWay || replies.okExpected || replies.registerLinesRead != 0)
            fail(input, line, "the link is not idle after a read was applied");
        if (const std::string fault = appliedImageFault(after); !fault.empty())
            fail(input, line, fault);
    } else {
        if (!imageSame)
            fail(input, line, "the image or a shadow word changed without a read applied");
        if (stagedChanged > 1)
            fail(input, line, "one line changed more than one staged word");
        if (stagedChanged && !line.contains('#'))
            fail(input, line, "a line without '#' changed a staged word");
    }

    for (qsizetype i = messagesBefore; i < h.messages.size(); ++i) {
        if (!knownMessage(h.messages[i]))
            fail(input, line, "unknown message: " + h.messages[i].toStdString());
        if (h.messages[i] == QStringLiteral("stored new driver setting"))
            ++h.stored;
    }
    if (h.messages.size() > 1000)
        h.messages.clear();
}

// One input: a fresh exchange, then its lines.
void runInput(const uint8_t *data, size_t size)
{
    Harness &h = theHarness();
    SettingsWindow &form = *h.form;
    // As Read Settings and Write Settings arm the reply handling, the board
    // not yet announced, so that every input may announce it. An input
    // whose first byte is odd (as the "I" of a read's first line) answers a
    // read request, the others a write.
    form.expectReplies(size > 0 && (data[0] & 1));

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype start = 0;
    for (qsizetype end; (end = input.indexOf("\r\n", start)) >= 0; start = end + 2)
        handleOneLine(input, input.mid(start, end - start));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    theHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    runInput(data, size);
    return 0;
}

#ifndef FUZZ_REPLIES_LIBFUZZER

// ---------------------------------------------------------------------------
// The seeded corpus of the plain build: valid replies, mutated the way a
// noisy line or a different firmware would, and raw bytes.

namespace {

using Random = FuzzRandom;

std::string hexText(uint64_t value, int minDigits, bool lower)
{
    char text[32];
    std::snprintf(text, sizeof text, lower ? "%0*llx" : "%0*llX", minDigits, static_cast<unsigned long long>(value));
    return text;
}

uint32_t randomWord(Random &r)
{
    switch (r.below(6)) {
    case 0: return uint32_t(r.next());                       // any 32 bits
    case 1: return uint32_t(r.next()) & 0xFFFFFF;             // 24 bits
    case 2: return 0;
    case 3: return 0xFFFFFFFFu;
    default: return uint32_t(r.next()) & 0xFFFFF;            // a datagram
    }
}

std::string registerLine(Random &r, int index)
{
    return "#" + std::to_string(index) + ":" + hexText(randomWord(r), 6, r.chance(10));
}

std::string senseResistorLine(Random &r)
{
    static const char *const values[] = {"0.15", "0.075", "0.1", "0,15", "0.01", "+0.1", "-0.05", "1e3", ".5", "5.",
                                         "", " 0.12", "0.1.2", "abc", "\xD9\xA3", "99999", "0.0001", "1,2.3", "-",
                                         "00000000000000000000000001"};
    return std::string("RS:") + r.pick(values);
}

std::string idLine(Random &r)
{
    static const char *const ids[] = {"TMC262 virtual board", "", "TMC262 #1", "a:b", "\xC3\xA4\xC3\xB6", "x"};
    std::string id = r.pick(ids);
    if (r.chance(10))
        id.append(size_t(r.below(200)), 'Z');
    return "ID:" + id;
}

// One line mutated the way a disturbed line or another firmware might.
std::string mutate(Random &r, std::string line)
{
    static const char *const garbage[] = {"\x00", "\r", "\n", "\xFF", "#", ":", " ", "\t", "#9", "OK", "\x02"};
    switch (r.below(14)) {
    case 0:   // case flips
        for (char &c : line)
            if (r.chance(30) && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
                c ^= 0x20;
        break;
    case 1: line.insert(size_t(r.below(int(line.size()) + 1)), r.pick(garbage), 1); break;
    case 2: if (!line.empty()) line.erase(size_t(r.below(int(line.size()))), 1); break;
    case 3: if (!line.empty()) line[size_t(r.below(int(line.size())))] = char(r.next()); break;
    case 4: line.resize(size_t(r.below(int(line.size()) + 1))); break;   // cut short
    case 5: line = "#" + std::to_string(6 + r.below(4)) + ":" + hexText(randomWord(r), 6, false); break;
    case 6: line = "#" + std::string(1, "x-A /"[r.below(5)]) + ":000000"; break;
    case 7: line = "#" + std::to_string(r.below(6)) + ":" + hexText(r.next(), 9 + r.below(12), false); break;
    case 8: line = "#" + std::to_string(r.below(6)) + (r.chance(50) ? "" : "=080180"); break;   // no colon
    case 9: line = std::string(" \t\x01", size_t(r.below(4))) + line + std::string("  \x1F", size_t(r.below(4))); break;
    case 10: line.append(size_t(500 + r.below(3000)), char("A0#:"[r.below(4)])); break;   // long line
    case 11: line = ":" + line; break;   // a colon before the '#'
    case 12: line += line; break;
    default: line = "#" + std::to_string(r.below(6)) + ":" + std::string(size_t(r.below(3)), ' '); break;
    }
    return line;
}

std::vector<std::string> readReply(Random &r)
{
    std::vector<std::string> lines = {idLine(r), senseResistorLine(r)};
    for (int i = 0; i < WordCount; ++i)
        lines.push_back(registerLine(r, i));
    lines.push_back(r.chance(90) ? "OK" : "ok");
    return lines;
}

std::vector<std::string> writeReply(Random &r)
{
    std::vector<std::string> lines;
    for (int i = 0; i < WordCount; ++i) {
        lines.push_back(r.chance(95) ? "stored new driver setting" : "STORED NEW DRIVER SETTING");
        lines.push_back("OK");
    }
    return lines;
}

std::string makeInput(Random &r)
{
    std::vector<std::string> lines;
    const int exchanges = 1 + r.below(3);
    for (int e = 0; e < exchanges; ++e) {
        const int kind = r.below(10);
        std::vector<std::string> part;
        if (kind < 5) {
            part = readReply(r);
        } else if (kind < 8) {
            part = writeReply(r);
        } else {
            static const char *const singles[] = {"OK", "stored new driver setting", "ID:", "RS:", "#", "", "#0:"};
            for (int n = r.below(12); n > 0; --n)
                part.push_back(r.chance(50) ? std::string(r.pick(singles)) : registerLine(r, r.below(10)));
        }
        // Mostly intact, sometimes lightly, sometimes heavily disturbed.
        const int percent = r.pick({0, 0, 5, 20, 60});
        for (std::string &line : part) {
            if (r.chance(percent))
                line = mutate(r, line);
        }
        if (r.chance(10) && !part.empty())
            part.erase(part.begin() + r.below(int(part.size())));
        if (r.chance(10) && !part.empty())
            part.insert(part.begin() + r.below(int(part.size())), part[size_t(r.below(int(part.size())))]);
        lines.insert(lines.end(), part.begin(), part.end());
    }

    std::string bytes;
    for (const std::string &line : lines)
        bytes += line + (r.chance(3) ? std::string(r.chance(50) ? "\r" : "\n") : std::string("\r\n"));
    if (r.chance(20) && bytes.size() >= 2)
        bytes.resize(bytes.size() - size_t(1 + r.below(2)));   // the last line not closed
    for (int n = r.chance(10) ? r.below(8) : 0; n > 0 && !bytes.empty(); --n)
        bytes[size_t(r.below(int(bytes.size())))] = char(r.next());
    if (r.chance(3)) {   // raw bytes with a few line ends
        bytes.clear();
        for (int n = r.below(300); n > 0; --n)
            bytes += r.chance(5) ? std::string("\r\n") : std::string(1, char(r.next()));
    }
    return bytes;
}

}  // namespace

int main(int argc, char *argv[])
{
    return fuzzMain(argc, argv,
                    {"fuzz_replies", 20240601, makeInput,
                     [](const uint8_t *data, size_t size) { runInput(data, size); },
                     [](long iterations) {
                         const Harness &h = theHarness();
                         std::printf("fuzz_replies: %ld inputs, %ld lines, %ld reads applied, %ld writes confirmed, "
                                     "%ld conversion errors, no fault\n",
                                     iterations, h.lines, h.applied, h.stored, h.convertErrors);
                         // A corpus that never completes a read or a write would test little.
                         if (iterations >= 100 && (h.applied == 0 || h.stored == 0)) {
                             std::fprintf(stderr, "fuzz_replies: the corpus completed no read or no write\n");
                             return 1;
                         }
                         return 0;
                     }});
}

#endif
