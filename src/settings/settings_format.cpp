// The settings file's format: what a write sends to a board as a text a
// person can read, and back.

#include "settings/settings_format.h"

#include "register/text.h"
#include "register/tmc_fields.h"
#include "settings/calculations.h"
#include "settings/regional.h"
#include "settings/settings_model.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

// Length of the valid UTF-8 character at p, or 0.
int utf8SequenceLength(const unsigned char *p, qsizetype left)
{
    // The view ends after `left` bytes, so a character cut off by the end of the text cannot draw
    // in bytes beyond it.
    return static_cast<int>(utf8CharLength(std::string_view(reinterpret_cast<const char *>(p), static_cast<size_t>(left))));
}

// Foreign text from a file, quoted in a message.
QString quoted(QByteArrayView text)
{
    return QString::fromStdString(shownText(textView(text), QuotedTextChars));
}

// C0 controls, DEL and the C1 controls U+0080..U+009F.
bool isControl(const unsigned char *p, int length)
{
    // The length comes from utf8SequenceLength, so the bytes are already known to be one whole
    // character. That is why testing the second byte against A0 is enough: a continuation byte is
    // at least 80, which leaves C2 80 to C2 9F.
    if (length == 1)
        return p[0] < 0x20 || p[0] == 0x7F;
    return length == 2 && p[0] == 0xC2 && p[1] < 0xA0;
}

// Two digits are written even for small bytes, a line feed giving \x0A, because
// unescapeIdentification takes exactly two.
void appendByteEscape(QByteArray &out, unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// Gives -1 for anything else, which callers must test before they calculate with the result. Lower
// case is read too, though appendByteEscape writes upper case.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The shortest decimal that reads back as the same double, in plain
// notation with a point: 0.075, 0.1, 0.15.
QString decimalText(double value)
{
    // Fixed notation spells out every zero: the largest double has 309 digits before the point,
    // and the smallest have over 300 zeros after it. 400 characters hold them all.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc())
        return QStringLiteral("nan");
    // std::to_chars writes no terminating NUL, so the length has to come from `end`.
    return QString::fromLatin1(buffer, end - buffer);
}

// A full-scale sense voltage constant (0.1 mV units) in millivolts, with a
// point: "290.7".
QString fullScaleText(int32_t senseVoltage)
{
    // Integer arithmetic keeps the digit exact: 2907 gives 290 and 7. It relies on a value that is
    // not negative, as the remainder would otherwise bring a second minus sign.
    return QString::number(senseVoltage / 10) + u'.' + QString::number(senseVoltage % 10);
}

// The sense voltage's description, its control's tooltip, names the
// constants the currents are reckoned with.
constexpr bool senseVoltageDescriptionNamesTheConstants()
{
    // The first field with the VSENSE mask decides; a table without one gives false and so fails
    // the assertion below.
    for (const RegisterField &field : registerFields)
        if (field.mask == VsenseBits)
            return field.description.find("290.7 mV for 310 mV") != std::string_view::npos
                   && field.description.find("155.2 mV for 165 mV") != std::string_view::npos;
    return false;
}
// Ties the numbers to the prose: changing a constant without its description, or the description
// alone, stops the build.
static_assert(HighSenseVoltage == 2907 && LowSenseVoltage == 1552 && senseVoltageDescriptionNamesTheConstants());

// Sense voltage constant of the VSENSE field, as the window's list gives it.
int32_t SenseVoltage(int32_t drvconf)
{
    return (drvconf & VsenseBits) ? LowSenseVoltage : HighSenseVoltage;
}

// Returns the tail of a current scale's line, starting with " = ". The sense voltage comes from
// DRVCONF whichever word the scale was read from, so the drive and the hold scale are reckoned
// alike.
QString currentsText(const DriverSettings &settings, int32_t scale)
{
    if (!settings.senseResistor.givesCurrent())
        return QStringLiteral(" = ") + noCurrentText(settings.senseResistor);
    const float rsense = static_cast<float>(settings.senseResistor.ohms());
    const float peak = computePeakCurrent(SenseVoltage(settings.words[DrvconfWord]), rsense, scale);
    // The point is passed explicitly so that the file's comments read the same under every locale.
    return QStringLiteral(" = %1 peak, %2 RMS").arg(peakAmpereText(peak, QStringLiteral(".")),
                                                   rmsAmpereText(peak, QStringLiteral(".")));
}

// One value of the file with the lines that describe it.
struct Section {
    // An empty string here is a separator; settingsFileText turns it into a bare "#".
    QStringList lines;
    const char *key;
    QString value;
};

// The one source of both the file and its description: settingsFileText writes lines and values,
// describeSettings only the lines, so the two cannot drift apart. The order is identification,
// sense resistor, the words, then the motor if it is known.
std::vector<Section> sections(const DriverSettings &settings)
{
    std::vector<Section> sections;
    // The escaped form serves the comment line as well as the value. A raw line feed in the
    // comment would end it early and leave the rest to be parsed as a key.
    const QString identification = escapeIdentification(settings.identification);
    sections.push_back({{QStringLiteral("identification: \"%1\"").arg(identification)}, IdentificationKey,
                        identification});

    const double ohms = settings.senseResistor.ohms();
    const QString resistorText = QString::fromStdString(settings.senseResistor.text());
    const double boxOhms = senseResistorBoxValue(ohms);
    QString resistor = QStringLiteral("sense resistor: %1 ohm").arg(resistorText);
    if (boxOhms != ohms)
        resistor += QStringLiteral(" (the window holds %1)").arg(decimalText(boxOhms));
    sections.push_back({{resistor}, SenseResistorKey, resistorText});

    // Found before the loop because this DRVCONF setting decides how another word, DRVCTRL, is to
    // be read.
    const bool spiMode = isSpiMode(settings.words[DrvconfWord]);
    for (int w = 0; w < WordCount; ++w) {
        const int32_t word = settings.words[w];
        const RegisterWordInfo &info = registerWords[w];
        // In SPI mode DRVCTRL holds the coil currents, in the step
        // interface's place.
        const bool coilCurrents = spiMode && w == DrvctrlWord;
        QStringList lines{QString(),
                          QStringLiteral("word %1, %2, %3: %4")
                              .arg(w)
                              .arg(utf8Text(info.name),
                                   coilCurrents ? QStringLiteral("coil currents (SPI mode)") : utf8Text(info.meaning),
                                   wordText(word))};
        const std::span<const RegisterField> rows = coilCurrents ? std::span<const RegisterField>(spiModeDrvctrlFields)
                                                                 : std::span<const RegisterField>(registerFields);
        for (const RegisterField &field : rows) {
            // Besides rows of other registers, this drops fields that do not apply given what the
            // word itself holds.
            if (field.word != w || !fieldApplies(field, word))
                continue;
            const int32_t value = readField(field, word);
            QString text = utf8Text(fieldValueText(field, value));
            if (field.mask == VsenseBits) {
                // The list names the ranges by the chip's round figures;
                // the currents come from the constants of the calculation.
                const int other = value == 0 ? 1 : 0;
                // Both ranges are named so that a reader sees the constant in use and the
                // alternative: value 0 gives 290.7 mV first, then 155.2 mV for the other setting.
                text += QStringLiteral(" (the currents are reckoned with %1 mV, and at %2 with %3 mV)")
                            .arg(fullScaleText(value == 0 ? HighSenseVoltage : LowSenseVoltage),
                                 utf8Text(FieldValueNames::SenseVoltage[other]),
                                 fullScaleText(other == 0 ? HighSenseVoltage : LowSenseVoltage));
            }
            if (field.mask == CsBits) {
                text += currentsText(settings, value);
                // The same field is read from the drive word for comparison. With a hold scale of
                // 20 and a drive scale of 15, the note says that the window shows 15 and writes 20
                // back.
                const int32_t drive = readField(field, settings.words[DriveScaleWord]);
                if (w == HoldScaleWord && value > drive)
                    text += QStringLiteral(" (above the drive scale; the window shows %1 in its place and writes %2 "
                                           "back unless a current scale is changed)")
                                .arg(drive)
                                .arg(value);
            }
            // The negative widths pad on the right, lining up names in six columns and values in
            // three.
            lines << QStringLiteral("  %1 %2 %3: %4")
                         .arg(utf8Text(field.name), -6)
                         .arg(value, -3)
                         .arg(utf8Text(field.meaning), text);
        }
        // Can be reached even for a file that was accepted: parseSettingsText lets a CHOPCONF word
        // without bit 19 through and stores it that way.
        if (const int32_t address = word & info.addressBits; address != info.address)
            lines << QStringLiteral("  address bits %1, where %2 has %3")
                         .arg(wordText(address), utf8Text(info.name), wordText(info.address));
        const int32_t ignored = static_cast<int32_t>(static_cast<uint32_t>(word) & ~DatagramBits);
        // Masked to the datagram so that bits above bit 19 appear only in the line below, not in
        // both.
        if (const int32_t other = unfieldedBits(w, word, spiMode) & DatagramBits; other != 0)
            lines << QStringLiteral("  bits outside the fields: %1").arg(wordText(other));
        if (ignored != 0)
            lines << QStringLiteral("  bits above bit 19: %1, which the chip ignores; kept as the board gave them")
                         .arg(wordText(ignored));
        // The whole word is written, including bits the lines above call ignored or outside the
        // fields, so reading the file gives the same 32 bits.
        sections.push_back({lines, WordKeys[w], wordText(word)});
    }
    if (const std::optional<MotorConstants> &motor = settings.motor) {
        // This order must match that of the units below, of MotorKeys and of the MotorConstants
        // built in parseSettingsText, since all are paired by index.
        const double values[4] = {motor->supplyVolts, motor->resistanceOhms, motor->inductanceMillihenries,
                                  motor->currentAmperes};
        const char *units[4] = {"V supply", "ohm coil resistance", "mH coil inductance", "A RMS rated current"};
        for (int k = 0; k < 4; ++k) {
            QStringList lines;
            // The heading belongs to the first constant only; the four sections read as one block.
            if (k == 0)
                lines << QString() << QStringLiteral("the motor the settings were tuned for (no board holds it)");
            lines << QStringLiteral("  %1 %2").arg(decimalText(values[k]), QLatin1String(units[k]));
            // The shortest exact decimal makes the constant compare equal after it is read back.
            sections.push_back({lines, MotorKeys[k], decimalText(values[k])});
        }
    }
    return sections;
}

}  // namespace

QString senseResistorText(double ohms)
{
    return decimalText(ohms);
}

QString noCurrentText(const SenseResistor &senseResistor)
{
    return QStringLiteral("no current: sense resistor %1 ohm").arg(QString::fromStdString(senseResistor.text()));
}


// Precondition: c is one of the three bytes. Any other would be reported as a NUL.
QString lineByteName(char c)
{
    return c == '\r'   ? QStringLiteral("a carriage return (byte 0D)")
           : c == '\n' ? QStringLiteral("a line feed (byte 0A)")
                       : QStringLiteral("a NUL (byte 00)");
}

// Walks the bytes one character at a time, copying readable ones and escaping the rest, so that
// unescapeIdentification restores the exact bytes. For example, A\B followed by one blank becomes
// A\\B\x20.
QString escapeIdentification(const QByteArray &identification)
{
    // Blanks at the end are escaped too: editors tend to strip them.
    qsizetype end = identification.size();
    // Only the space needs this search. A tab is a control character and is escaped wherever it
    // stands.
    while (end > 0 && identification[end - 1] == ' ')
        --end;

    const auto *p = reinterpret_cast<const unsigned char *>(identification.constData());
    QByteArray out;
    // The loop header does not advance i; each branch must move it past what it consumed, or the
    // loop would not end.
    for (qsizetype i = 0; i < identification.size();) {
        if (i >= end) {
            appendByteEscape(out, p[i++]);
            continue;
        }
        if (p[i] == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        const int length = utf8SequenceLength(p + i, identification.size() - i);
        // Only one byte is given up here. Decoding resumes at the next, so a broken sequence does
        // not swallow a valid character behind it.
        if (length == 0) {
            appendByteEscape(out, p[i++]);
        } else if (isControl(p + i, length)) {
            // A C1 control takes two escapes, one for each byte: U+0085 becomes \xC2\x85.
            for (int k = 0; k < length; ++k)
                appendByteEscape(out, p[i++]);
        } else {
            out.append(identification.constData() + i, length);
            i += length;
        }
    }
    // By now everything invalid has been escaped, so decoding loses nothing, and utf8Text keeps a
    // leading U+FEFF that belongs to the identification.
    return utf8Text(out);
}

// Works on bytes, which is sound for UTF-8 input because no byte of a multi-byte character equals
// a backslash. The result may be invalid UTF-8, as escapes can stand for any byte.
std::optional<QByteArray> unescapeIdentification(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Both backslashes are consumed together, so \\x41 yields a backslash followed by the text
        // x41, not the letter A.
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        // Four characters must be present before the digits are looked at. \x2F gives 2 * 16 + 15
        // = 47.
        if (i + 3 < text.size() && text[i + 1] == 'x' && hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
            i += 3;
            continue;
        }
        // Reached by a backslash at the very end as well as by an unknown escape. Nothing is
        // guessed; the whole text fails.
        return std::nullopt;
    }
    return out;
}

QByteArray settingsFileText(const DriverSettings &settings)
{
    // The literal halves the backslashes: four here are two in the file, and two are one.
    QString text = QStringLiteral(
        "# TMC262 driver settings\n"
        "# One value per line. In the identification \\\\ stands for a backslash and\n"
        "# \\xHH for a byte. Lines starting with # are ignored when the file is read.\n"
        "#\n");
    for (const Section &section : sections(settings)) {
        // Separators become "#" without a trailing blank, which an editor might strip.
        for (const QString &line : section.lines)
            text += line.isEmpty() ? QStringLiteral("#\n") : QStringLiteral("# ") + line + u'\n';
        // No blank may follow the "=": the parser would take it as the first character of the
        // identification.
        text += QLatin1String(section.key) + u'=' + section.value + u'\n';
    }
    return text.toUtf8();
}

QStringList describeSettings(const DriverSettings &settings)
{
    QStringList lines;
    for (const Section &section : sections(settings))
        lines += section.lines;
    return lines;
}

// Splits the text into lines, files each value under its key's index, and finally checks that
// nothing required is missing. The first problem ends the read, and *error is left untouched on
// success.
std::optional<DriverSettings> parseSettingsText(const QByteArray &text, const QString &fileName, QString *error)
{
    auto refuse = [&](qsizetype line, const QString &reason) -> std::optional<DriverSettings> {
        if (error)
            *error = QStringLiteral("%1: line %2: %3").arg(fileName).arg(line).arg(reason);
        return std::nullopt;
    };

    // The body and the lines are views into `text`, which outlives them, so splitting copies
    // nothing.
    QByteArrayView body(text);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);   // a byte order mark some editors write
    QList<QByteArrayView> lines;
    // A final line feed adds no empty line, and a last line without one still counts: "a\nb" and
    // "a\nb\n" both give two lines.
    for (qsizetype start = 0; start < body.size();) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        lines << body.sliced(start, end - start);
        start = end + 1;
    }

    constexpr int KeyCount = 2 + WordCount + 4;   // identification, sense resistor, words, the motor
    constexpr int FirstMotorKey = 2 + WordCount;
    // Maps an index to its key: 0 is the identification, 1 the sense resistor, then the words,
    // then the motor. The branches below and the order in which missing keys are reported depend
    // on this layout.
    auto keyName = [](int k) {
        return QLatin1String(k == 0                 ? IdentificationKey
                             : k == 1               ? SenseResistorKey
                             : k < FirstMotorKey ? WordKeys[k - 2]
                                                    : MotorKeys[k - FirstMotorKey]);
    };
    double motorValues[4] = {};
    // The line where each key was first found. Lines are numbered from 1, so 0 can mean not yet
    // seen.
    qsizetype seenOn[KeyCount] = {};
    DriverSettings settings;

    for (qsizetype n = 1; n <= lines.size(); ++n) {
        QByteArrayView line = lines[n - 1];
        if (line.endsWith('\r'))
            line.chop(1);
        // Checked before comments are skipped, so a comment with invalid bytes refuses the file
        // too.
        if (!isValidUtf8(textView(line)))
            return refuse(n, QStringLiteral("not valid UTF-8"));
        // The trimmed copy only serves to recognise blank lines and comments, which may be
        // indented. The value is cut from the untrimmed line, whose blanks can matter.
        const QByteArray trimmed = line.trimmed().toByteArray();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        // The first "=" separates, so an identification may itself contain more of them.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return refuse(n, QStringLiteral("neither a comment, a blank line nor key=value"));
        // Blanks around the key are tolerated. The value stays as it is because blanks in an
        // identification are data; numbers and words are trimmed in their own branches.
        const QByteArray key = line.first(equals).trimmed().toByteArray();
        const QByteArray value = line.sliced(equals + 1).toByteArray();
        int k = 0;
        while (k < KeyCount && keyName(k) != QLatin1String(key))
            ++k;
        if (k == KeyCount)
            return refuse(n, QStringLiteral("unknown key \"%1\"").arg(quoted(key)));
        // A repeated key is refused even with an equal value, rather than letting the last one
        // win.
        if (seenOn[k] != 0)
            return refuse(n, QStringLiteral("%1 again (first on line %2)").arg(keyName(k)).arg(seenOn[k]));
        seenOn[k] = n;

        if (k == 0) {
            const std::optional<QByteArray> identification = unescapeIdentification(value);
            if (!identification)
                return refuse(n, QStringLiteral("identification: a backslash must be followed by \\ or xHH"));
            // Measured after unescaping: \x41 takes four characters in the file but counts as one
            // byte.
            if (identification->size() > IdentificationMaxBytes)
                return refuse(n, QStringLiteral("identification: %1 bytes, a read takes at most %2")
                                     .arg(identification->size())
                                     .arg(IdentificationMaxBytes));
            // Splitting into lines has already removed raw line feeds, but an escape such as \x0A
            // can bring one back, so the decoded bytes are what must be tested.
            for (const char c : *identification)
                if (c == '\r' || c == '\n' || c == '\0')
                    return refuse(n, QStringLiteral("identification: %1, which a command line to the board cannot "
                                                    "carry").arg(lineByteName(c)));
            settings.identification = *identification;
        } else if (k == 1) {
            // Any value a board may report, as its text: the window shows
            // one outside its box as the box holds it, and writes it back
            // as it is.
            const std::optional<SenseResistor> resistor = SenseResistor::fromText(textView(value));
            if (!resistor)
                return refuse(n, QStringLiteral("sense_resistor: \"%1\" is not a decimal number with a point or a "
                                                "comma")
                                     .arg(quoted(QByteArray::fromStdString(std::string(trimControls(textView(value)))))));
            settings.senseResistor = *resistor;
        } else if (k >= FirstMotorKey) {
            // Trimming as a QString also removes blanks outside ASCII, such as a no-break space.
            const QByteArray number = QString::fromUtf8(value).trimmed().toUtf8();
            double read = 0;
            // Only a point is accepted, unlike in the sense resistor. Zero, negative and infinite
            // values are refused, and so is anything above 1e6.
            if (readDecimalText(textView(number), ".", &read) != DecimalText::Number || !std::isfinite(read) || read <= 0
                || read > 1e6)
                return refuse(n, QStringLiteral("%1: \"%2\" is not a positive decimal number with a point")
                                     .arg(keyName(k), quoted(number)));
            motorValues[k - FirstMotorKey] = read;
        } else {
            const int w = k - 2;
            const std::string_view text = trimControls(textView(value));
            const std::optional<uint32_t> read = readHexWord(text);
            if (!read)
                return refuse(n, QStringLiteral("%1: \"%2\" is an invalid integer (hexadecimal digits, at most 32 bits)")
                                     .arg(keyName(k), quoted(QByteArrayView(text.data(), qsizetype(text.size())))));
            // The cast keeps the bit pattern: FFFFFFFF is stored as -1, and wordText turns it
            // back.
            const auto word = static_cast<int32_t>(*read);
            // What the chip takes as this register: a datagram of 20 bits
            // with the register's address; the bits above them, which the
            // chip ignores, are the board's own and go back as they came.
            // The window sets a CHOPCONF word's bit 19 (the chopper mode
            // rule merges it in); nothing sets any other address bit.
            const RegisterWordInfo &info = registerWords[w];
            // The missing CHOPCONF bit is added for this test only. 000180 passes as 080180, yet
            // the word stored below remains 000180.
            const int32_t address = (w == ChopconfWord ? word | ChopconfAddress : word) & info.addressBits;
            if (address != info.address)
                return refuse(n, QStringLiteral("%1: address bits %2, where %3 has %4; the chip would take %5 as "
                                                "another register")
                                     .arg(keyName(k), wordText(word & info.addressBits), utf8Text(info.name),
                                          wordText(info.address), wordText(word)));
            settings.words[w] = word;
        }
    }

    // The motor's four constants come together, or none of them.
    int motorKeys = 0;
    for (int k = FirstMotorKey; k < KeyCount; ++k)
        motorKeys += seenOn[k] != 0;
    if (motorKeys == 4)
        settings.motor = MotorConstants{motorValues[0], motorValues[1], motorValues[2], motorValues[3]};
    for (int k = 0; k < (motorKeys == 0 ? FirstMotorKey : KeyCount); ++k)
        if (seenOn[k] == 0)
            return refuse(std::max<qsizetype>(lines.size(), 1),
                          QStringLiteral("the file ends without %1").arg(keyName(k)));
    return settings;
}

bool sameOnBoard(const DriverSettings &a, const DriverSettings &b)
{
    // Not the type's own ==, which would also compare the motor, so settings from a file could
    // never match those read back from a board.
    return a.identification == b.identification && a.senseResistor == b.senseResistor && a.words == b.words;
}

QStringList differencesOnBoard(const DriverSettings &held, const DriverSettings &written)
{
    QStringList differences;
    const auto differ = [&](const char *key, const QString &board, const QString &sent) {
        differences << QStringLiteral("%1: the board holds %2, written %3").arg(QLatin1String(key), board, sent);
    };
    // Shown escaped and in quotation marks, so that a difference in trailing blanks or control
    // bytes can be seen.
    if (held.identification != written.identification)
        differ(IdentificationKey, u'"' + escapeIdentification(held.identification) + u'"',
               u'"' + escapeIdentification(written.identification) + u'"');
    // The sense resistor by its value: a board may write the number it
    // stored in a notation of its own.
    if (held.senseResistor.ohms() != written.senseResistor.ohms())
        differ(SenseResistorKey, regionalNumber(QString::fromStdString(held.senseResistor.text())),
               regionalNumber(QString::fromStdString(written.senseResistor.text())));
    // All 32 bits are compared, so a difference in the bits the chip ignores is reported as well.
    for (size_t i = 0; i < written.words.size(); ++i)
        if (held.words[i] != written.words[i])
            differ(WordKeys[i], wordText(held.words[i]), wordText(written.words[i]));
    return differences;
}

QString wordText(int32_t word)
{
    // The unsigned cast prevents a minus sign when bit 31 is set. Padding never shortens: 8 gives
    // 000008, while a word of eight digits keeps them all.
    return QString::number(static_cast<uint32_t>(word), 16).toUpper().rightJustified(6, u'0');
}

QString utf8Text(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

