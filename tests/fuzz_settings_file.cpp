// Fuzz target for the settings-file reader: any bytes go to
// parseSettingsText. After every input:
//  - nothing is thrown;
//  - a refused file's message names the file and a line of it, and holds
//    no control character (it quotes the file safely);
//  - an accepted file holds only what a file may hold (words of 20 bits
//    with their register's address bits, CHOPCONF bit 19 aside; a sense
//    resistor within the box; at most 50 bytes of identification), and the
//    file written from it reads back as the same settings, as valid UTF-8
//    without control bytes but its line ends.
//
// Plain build (always built; CTest runs it with the default corpus):
//   build/tests/fuzz_settings_file [--iterations N] [--seed S]   seeded, mutated files
//   build/tests/fuzz_settings_file FILE...                        replays inputs
//   build/tests/fuzz_settings_file --write-seeds DIR              writes a seed corpus
//
// libFuzzer build, as for fuzz_replies (see there), with the targets
// fuzz_settings_file and fuzz_settings_file_libfuzzer:
//   mkdir -p fuzz-settings && build-fuzz/tests/fuzz_settings_file --write-seeds fuzz-settings
//   build-fuzz/tests/fuzz_settings_file_libfuzzer -runs=1000000 -max_len=8192 fuzz-settings

#include "register/tmc_fields.h"
#include "register/text.h"
#include "settings/settings_file.h"
#include "settings/settings_model.h"
#include "support/fuzz_driver.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

long g_accepted = 0;
long g_refused = 0;

std::string printable(const QByteArray &bytes)
{
    return shownText(std::string_view(bytes.constData(), size_t(bytes.size())), 300);
}

[[noreturn]] void fail(const QByteArray &input, const std::string &what)
{
    std::fprintf(stderr, "fuzz_settings_file: %s\n  input: \"%s\"\n", what.c_str(), printable(input).c_str());
    std::abort();
}

// What a file may hold; the fault, or an empty text.
std::string contentFault(const DriverSettings &settings)
{
    if (settings.identification.size() > IdentificationMaxBytes)
        return "an identification longer than a read takes";
    for (const char c : settings.identification)
        if (c == '\r' || c == '\n' || c == '\0')
            return "an identification with a CR, LF or NUL";
    const std::optional<SenseResistor> resistor = SenseResistor::fromText(settings.senseResistor.text());
    if (!resistor || *resistor != settings.senseResistor)
        return "a sense resistor whose text is not its value";
    for (int w = 0; w < WordCount; ++w) {
        const uint32_t word = uint32_t(settings.words[size_t(w)]);
        const uint32_t address = (w == ChopconfWord ? word | uint32_t(ChopconfAddress) : word)
                                 & uint32_t(registerWords[w].addressBits);
        if (address != uint32_t(registerWords[w].address))
            return "a word with another register's address";
    }
    return {};
}

void runInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    std::optional<DriverSettings> parsed;
    try {
        parsed = parseSettingsText(input, QStringLiteral("f.tmc262"), &error);
    } catch (...) {
        fail(input, "the reader threw");
    }
    if (!parsed) {
        ++g_refused;
        if (!error.startsWith(QStringLiteral("f.tmc262: line ")))
            fail(input, "a refusal that names no line: " + error.toStdString());
        const QByteArray message = error.toUtf8();
        if (shownText(std::string_view(message.constData(), size_t(message.size()))) != message.toStdString())
            fail(input, "a refusal that is not safe to show: " + printable(message));
        if (error.size() > 400)
            fail(input, "a refusal of " + std::to_string(error.size()) + " characters");
        return;
    }
    ++g_accepted;
    if (const std::string fault = contentFault(*parsed); !fault.empty())
        fail(input, "accepted " + fault);
    const QByteArray text = settingsFileText(*parsed);
    if (!isValidUtf8(std::string_view(text.constData(), size_t(text.size()))))
        fail(input, "the file written is not UTF-8");
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n')
            fail(input, "the file written holds a control byte");
    const std::optional<DriverSettings> again = parseSettingsText(text, QStringLiteral("f.tmc262"), &error);
    if (!again)
        fail(input, "the file written does not read back: " + error.toStdString());
    if (!(*again == *parsed))
        fail(input, "the file written reads back as other settings");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    runInput(data, size);
    return 0;
}

#ifndef FUZZ_SETTINGS_FILE_LIBFUZZER

// ---------------------------------------------------------------------------
// The seeded corpus of the plain build: files as the writer writes them and
// as hands edit them, mutated line by line and byte by byte.

namespace {

using Random = FuzzRandom;

DriverSettings randomSettings(Random &r)
{
    static const char *const ids[] = {"Axis X", "", "X axis = #1 \xC3\xA4", "a\\b", "\xFF\xFE", "  blanks  ",
                                      "tab\there", "\x01\x7F"};
    DriverSettings settings;
    settings.identification = r.pick(ids);
    static const char *const resistors[] = {"0.15", "0,15", "0", "-1", "1000.5", "0.123456789012345678", "+.5", "7."};
    settings.senseResistor = r.below(2) ? SenseResistor::fromOhms((10 + r.below(141)) / 1000.0, '.')
                                        : *SenseResistor::fromText(r.pick(resistors));
    for (int w = 0; w < WordCount; ++w)
        settings.words[size_t(w)] = int32_t(uint32_t(registerWords[w].address) | (uint32_t(r.next()) & 0x1FFFF)
                                            | (r.below(4) ? 0u : uint32_t(r.next()) & 0xFFF00000u));
    // Half the files name the motor they were tuned for.
    if (r.below(2))
        settings.motor = MotorConstants{(1 + r.below(600)) / 10.0, (1 + r.below(1000)) / 100.0,
                                        (1 + r.below(3000)) / 100.0, (1 + r.below(500)) / 100.0};
    return settings;
}

std::string mutate(Random &r, std::string line)
{
    static const char *const pieces[] = {"=", "#", "\\", "\\x", "\\x4", " ", "\t", "\r", "\xFF", "\xC3", "\xE2\x82",
                                         "\xF0\x8F\xBF\xBF", "\x1B[2J", "0x", "-", ".", ",", "e5", "FFFFFFFF",
                                         "identification", "chopconf", "sense_resistor"};
    switch (r.below(10)) {
    case 0: line.insert(size_t(r.below(int(line.size()) + 1)), r.pick(pieces)); break;
    case 1: if (!line.empty()) line.erase(size_t(r.below(int(line.size()))), size_t(1 + r.below(4))); break;
    case 2: if (!line.empty()) line[size_t(r.below(int(line.size())))] = char(r.next()); break;
    case 3: line.resize(size_t(r.below(int(line.size()) + 1))); break;
    case 4: line.append(size_t(r.below(3000)), char("Z0#=\\"[r.below(5)])); break;
    case 5: line = std::string(r.pick(pieces)) + line; break;
    case 6: line += line; break;
    case 7: for (char &c : line) if (r.chance(20) && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) c ^= 0x20; break;
    default: line = "sense_resistor=" + std::to_string(r.below(300) / 1000.0); break;
    }
    return line;
}

std::string makeInput(Random &r)
{
    const QByteArray text = settingsFileText(randomSettings(r));
    std::vector<std::string> lines;
    for (const QByteArray &line : text.split('\n'))
        lines.push_back(line.toStdString());
    if (r.chance(50))   // as a hand keeps it: no comments
        std::erase_if(lines, [](const std::string &line) { return line.starts_with('#'); });
    const int percent = r.pick({0, 2, 10, 40});
    for (std::string &line : lines)
        if (r.chance(percent))
            line = mutate(r, line);
    if (r.chance(10) && !lines.empty())
        lines.erase(lines.begin() + r.below(int(lines.size())));
    if (r.chance(10) && !lines.empty())
        lines.insert(lines.begin() + r.below(int(lines.size())), lines[size_t(r.below(int(lines.size())))]);
    if (r.chance(10) && lines.size() > 1)
        std::swap(lines[size_t(r.below(int(lines.size())))], lines[size_t(r.below(int(lines.size())))]);
    std::string bytes = r.chance(5) ? "\xEF\xBB\xBF" : "";
    const std::string end = r.chance(20) ? "\r\n" : "\n";
    for (const std::string &line : lines)
        bytes += line + end;
    for (int n = r.chance(10) ? r.below(8) : 0; n > 0 && !bytes.empty(); --n)
        bytes[size_t(r.below(int(bytes.size())))] = char(r.next());
    if (r.chance(3)) {   // raw bytes with a few line ends and key names
        bytes.clear();
        for (int n = r.below(400); n > 0; --n)
            bytes += r.chance(5) ? std::string("\n") : r.chance(3) ? std::string("chopconf=") : std::string(1, char(r.next()));
    }
    return bytes;
}

}  // namespace

int main(int argc, char *argv[])
{
    return fuzzMain(argc, argv,
                    {"fuzz_settings_file", 20261216, makeInput, runInput, [](long iterations) {
                         std::printf("fuzz_settings_file: %ld inputs, %ld accepted, %ld refused, no fault\n",
                                     iterations, g_accepted, g_refused);
                         // A corpus that is always accepted or always refused would test little.
                         if (iterations >= 100 && (g_accepted < iterations / 10 || g_refused < iterations / 10)) {
                             std::fprintf(stderr, "fuzz_settings_file: the corpus is too one-sided\n");
                             return 1;
                         }
                         return 0;
                     }});
}

#endif
