/*
 * Turns driver settings into a text of key=value lines and back. One routine builds a list of
 * sections, a value with the lines describing it, and both the saved text and the plain
 * description are made from that list, so the two cannot disagree. Saving first runs the new text
 * through the parser and touches the disk only if it is accepted. Loading reads a bounded amount
 * and hands it to the same parser, which skips the descriptions and wants every key exactly once.
 * Failures come back as a false or empty result, with a message if the caller passed a place for
 * it.
 */
#include "ui/settings_file.h"

#include "link/protocol.h"
#include "register/tmc_fields.h"
#include "ui/calculations.h"
#include "ui/messages.h"
#include "ui/regional.h"
#include "ui/widgets.h"

#include <QFile>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <vector>

namespace {

// A settings file is a few kilobytes; anything much larger is not one.
constexpr qint64 MAX_FILE_BYTES = 1 << 20;

// Length of the valid UTF-8 character at p, or 0.
int Utf8SequenceLength(const unsigned char *p, qsizetype left)
{
    return static_cast<int>(Utf8CharLength(QByteArrayView(reinterpret_cast<const char *>(p), left)));
}

bool IsValidUtf8(QByteArrayView text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    for (qsizetype i = 0; i < text.size();) {
        const int length = Utf8SequenceLength(p + i, text.size() - i);
        // Must return here: adding a length of 0 would leave i where it is and the loop would
        // never end. Empty text never enters the loop and counts as valid.
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// C0 controls, DEL and the C1 controls U+0080..U+009F.
bool IsControl(const unsigned char *p, int length)
{
    if (length == 1)
        return p[0] < 0x20 || p[0] == 0x7F;
    // U+0080..U+009F are encoded as C2 80..C2 9F. The next one, C2 A0, is the no-break space and
    // is not a control.
    return length == 2 && p[0] == 0xC2 && p[1] < 0xA0;
}

void AppendByteEscape(QByteArray &out, unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    // Two digits even for small values, 0x0A giving \x0A, because UnescapeIdentification takes
    // exactly two.
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString WordText(int32_t word)
{
    // The cast keeps a word with its top bit set from being printed with a minus sign. Six digits
    // is a minimum: 0x1F gives 00001F, while a word above 24 bits comes out longer and is not cut.
    return QString::number(static_cast<uint32_t>(word), 16).toUpper().rightJustified(6, u'0');
}

// The shortest decimal that reads back as the same double, in plain
// notation with a point: 0.075, 0.1, 0.15.
QString SenseResistorText(double ohms)
{
    // Plain notation can be long: the largest double has 309 digits before the point, and the
    // smallest one has 323 zeros after it before its digit.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, ohms, std::chars_format::fixed);
    if (error != std::errc())
        return QStringLiteral("nan");
    return QString::fromLatin1(buffer, end - buffer);
}

// Sense voltage constant of the VSENSE field, as the window's list gives it.
int32_t SenseVoltage(int32_t drvconf)
{
    return (drvconf & B_VSENSE) ? V_SENS_LOW : V_SENS_HIGH;
}

QString CurrentsText(const DriverSettings &settings, int32_t scale)
{
    // Worked out from the resistor value the window would hold, which can differ from the one
    // stored in the settings.
    const float rsense = static_cast<float>(SenseResistorBoxValue(settings.senseResistor));
    // The sense voltage comes from the DRVCONF word, so the currents shown for one word also
    // depend on another.
    const float peak = CALC_NEW_CURRENT_VAL(SenseVoltage(settings.words[W_DRVCONF]), rsense, scale);
    return QStringLiteral(" = %1 peak, %2 RMS").arg(PeakAmpereText(peak, QStringLiteral(".")),
                                                   RmsAmpereText(peak, QStringLiteral(".")));
}

// One value of the file with the lines that describe it.
struct Section {
    // Without the leading #; an empty string stands for a separating line.
    QStringList lines;
    const char *key;
    QString value;
};

std::vector<Section> Sections(const DriverSettings &settings)
{
    std::vector<Section> sections;
    const QString identification = EscapeIdentification(settings.identification);
    sections.push_back({{QStringLiteral("identification: \"%1\"").arg(identification)}, IDENTIFICATION_KEY,
                        identification});

    const double boxOhms = SenseResistorBoxValue(settings.senseResistor);
    QString resistor = QStringLiteral("sense resistor: %1 ohm").arg(SenseResistorText(settings.senseResistor));
    // An exact comparison, so any difference adds the note. The key line below still carries the
    // stored value, not the window's.
    if (boxOhms != settings.senseResistor)
        resistor += QStringLiteral(" (the window holds %1)").arg(SenseResistorText(boxOhms));
    sections.push_back({{resistor}, SENSE_RESISTOR_KEY, SenseResistorText(settings.senseResistor)});

    for (int w = 0; w < DATA_PAKETS; ++w) {
        const int32_t word = settings.words[w];
        const TmcWordInfo &info = TMC_WORDS[w];
        QStringList lines{QString(),
                          QStringLiteral("word %1, %2, %3: %4")
                              .arg(w)
                              .arg(Text(info.name), Text(info.meaning), WordText(word))};
        for (const TmcField &field : TMC_FIELDS) {
            if (field.word != w || !FieldApplies(field, word))
                continue;
            const int32_t value = ReadField(field, word);
            QString text = Text(FieldValueText(field, value));
            if (field.mask == B_CS) {
                text += CurrentsText(settings, value);
                // Reads the same field from the drive word to compare the two scales: a hold scale
                // of 20 with a drive scale of 16 gets the note that it is lowered to 16.
                const int32_t drive = ReadField(field, settings.words[W_SGCSCONF_DRIVE]);
                if (w == W_SGCSCONF_HOLD && value > drive)
                    text += QStringLiteral(" (above the drive scale; the window lowers it to %1)").arg(drive);
            }
            lines << QStringLiteral("  %1 %2 %3: %4")
                         .arg(Text(field.name), -6)
                         .arg(value, -3)
                         .arg(Text(field.meaning), text);
        }
        if (const int32_t address = word & B_ADDRESS; address != info.address)
            lines << QStringLiteral("  address bits %1, where %2 has %3")
                         .arg(WordText(address), Text(info.name), WordText(info.address));
        if (const int32_t other = UnfieldedBits(w, word); other != 0)
            lines << QStringLiteral("  bits outside the fields: %1").arg(WordText(other));
        // The value is the whole word, with unexpected address bits and bits outside the fields
        // left in, so reading it back gives the same word. The lines above merely describe it.
        sections.push_back({lines, WORD_KEYS[w], WordText(word)});
    }
    return sections;
}

}  // namespace

// Yields valid UTF-8 without control characters, so the result fits on one line and
// UnescapeIdentification gives back the same bytes. The bytes of A, a backslash, a line feed and a
// final blank become A\\\x0A\x20.
QString EscapeIdentification(const QByteArray &identification)
{
    // Blanks at the end are escaped too: editors tend to strip them.
    qsizetype end = identification.size();
    while (end > 0 && identification[end - 1] == ' ')
        --end;

    const auto *p = reinterpret_cast<const unsigned char *>(identification.constData());
    QByteArray out;
    for (qsizetype i = 0; i < identification.size();) {
        if (i >= end) {
            AppendByteEscape(out, p[i++]);
            continue;
        }
        if (p[i] == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        const int length = Utf8SequenceLength(p + i, identification.size() - i);
        if (length == 0) {
            // One byte is escaped and decoding resumes at the next, so a stray byte does not take
            // the valid text after it along. FF followed by the letter A becomes \xFFA, which
            // reads back correctly as the escape ends after two digits.
            AppendByteEscape(out, p[i++]);
        } else if (IsControl(p + i, length)) {
            for (int k = 0; k < length; ++k)
                AppendByteEscape(out, p[i++]);
        } else {
            out.append(identification.constData() + i, length);
            i += length;
        }
    }
    return QString::fromUtf8(out);
}

// Accepts a doubled backslash or \x with two hex digits of either case; a backslash followed by
// anything else, or by the end of the text, gives nullopt.
std::optional<QByteArray> UnescapeIdentification(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        // The length test comes first so that the digits are not looked up past the end.
        if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
            // \x4F gives 4 * 16 + 15 = 79. Skipping 3 here and 1 in the loop header passes all
            // four characters.
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

QByteArray SettingsFileText(const DriverSettings &settings)
{
    QString text = QStringLiteral(
        "# TMC262 driver settings\n"
        "# One value per line. In the identification \\\\ stands for a backslash and\n"
        "# \\xHH for a byte. Lines starting with # are ignored when the file is read.\n"
        "#\n");
    for (const Section &section : Sections(settings)) {
        for (const QString &line : section.lines)
            text += line.isEmpty() ? QStringLiteral("#\n") : QStringLiteral("# ") + line + u'\n';
        text += QLatin1String(section.key) + u'=' + section.value + u'\n';
    }
    return text.toUtf8();
}

QStringList DescribeSettings(const DriverSettings &settings)
{
    QStringList lines;
    for (const Section &section : Sections(settings))
        lines += section.lines;
    return lines;
}

bool SaveSettingsFile(const QString &path, const DriverSettings &settings, QString *error)
{
    const QByteArray text = SettingsFileText(settings);
    QString problem;
    // The result is dropped; what counts is that the parser accepts the text. An identification
    // that is too long or a resistor value that is not finite is thus refused while an existing
    // file is still untouched.
    if (!ParseSettingsText(text, path, &problem)) {
        if (error)
            *error = QStringLiteral("%1: not saved, it would not read back (%2)").arg(path, problem);
        return false;
    }
    // Writes to a temporary file that replaces the target on commit, so a failed write leaves the
    // old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: cannot be saved: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Keys may come in any order. The first fault ends the parse with its line number, and no partly
// filled settings are returned.
std::optional<DriverSettings> ParseSettingsText(const QByteArray &text, const QString &fileName, QString *error)
{
    auto refuse = [&](qsizetype line, const QString &reason) -> std::optional<DriverSettings> {
        if (error)
            *error = QStringLiteral("%1: line %2: %3").arg(fileName).arg(line).arg(reason);
        return std::nullopt;
    };

    QByteArrayView body(text);
    // Left in place, the mark would become part of the first line and spoil its key or its #.
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);   // a byte order mark some editors write
    // These are views into text, not copies, so text has to outlive them.
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start < body.size();) {
        qsizetype end = body.indexOf('\n', start);
        // The last line may lack its line feed, and a final line feed adds no empty line: "a\nb"
        // and "a\nb\n" both give two lines.
        if (end < 0)
            end = body.size();
        lines << body.sliced(start, end - start);
        start = end + 1;
    }

    constexpr int KEYS = 2 + DATA_PAKETS;   // identification, sense resistor, words
    auto keyName = [](int k) {
        return QLatin1String(k == 0 ? IDENTIFICATION_KEY : k == 1 ? SENSE_RESISTOR_KEY : WORD_KEYS[k - 2]);
    };
    // Holds the line number a key was found on; 0 can mean "not seen" because lines count from 1.
    qsizetype seenOn[KEYS] = {};
    DriverSettings settings;

    for (qsizetype n = 1; n <= lines.size(); ++n) {
        QByteArrayView line = lines[n - 1];
        // For files with CR LF line ends. The identification is not trimmed later, so a CR left
        // here would become part of it.
        if (line.endsWith('\r'))
            line.chop(1);
        if (!IsValidUtf8(line))
            return refuse(n, QStringLiteral("not valid UTF-8"));
        const QByteArray trimmed = line.trimmed().toByteArray();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        // The first = splits the line, so an identification may contain more of them.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return refuse(n, QStringLiteral("neither a comment, a blank line nor key=value"));
        const QByteArray key = line.first(equals).trimmed().toByteArray();
        // Not trimmed, as leading blanks belong to the identification. The resistor and word
        // branches strip their own values.
        const QByteArray value = line.sliced(equals + 1).toByteArray();
        int k = 0;
        while (k < KEYS && keyName(k) != QLatin1String(key))
            ++k;
        if (k == KEYS)
            return refuse(n, QStringLiteral("unknown key \"%1\"").arg(QString::fromUtf8(key)));
        if (seenOn[k] != 0)
            return refuse(n, QStringLiteral("%1 again (first on line %2)").arg(keyName(k)).arg(seenOn[k]));
        seenOn[k] = n;

        if (k == 0) {
            const std::optional<QByteArray> identification = UnescapeIdentification(value);
            if (!identification)
                return refuse(n, QStringLiteral("identification: a backslash must be followed by \\ or xHH"));
            // Counted after unescaping, so \x41 is one byte and not four.
            if (identification->size() > IDENTIFICATION_MAX_BYTES)
                return refuse(n, QStringLiteral("identification: %1 bytes, a read takes at most %2")
                                     .arg(identification->size())
                                     .arg(IDENTIFICATION_MAX_BYTES));
            settings.identification = *identification;
        } else if (k == 1) {
            const QString number = QString::fromUtf8(value).trimmed();
            double ohms = 0;
            // The point is passed in explicitly, so the file does not depend on the desktop's
            // decimal separator.
            if (ReadDecimalText(number, QStringLiteral("."), &ohms) != DecimalText::Number || !std::isfinite(ohms))
                return refuse(n, QStringLiteral("sense_resistor: \"%1\" is not a decimal number with a point")
                                     .arg(number));
            settings.senseResistor = ohms;
        } else {
            try {
                // Words start at key 2, hence the offset. A conversion failure is thrown, and is
                // caught here to become a refusal with a line number like the others.
                settings.words[k - 2] = ReplyRegisterValue(TrimControls(value));
            } catch (const EConvertError &failure) {
                return refuse(n, QStringLiteral("%1: %2 (hexadecimal digits, at most 32 bits)")
                                     .arg(keyName(k), failure.Text()));
            }
        }
    }

    for (int k = 0; k < KEYS; ++k)
        if (seenOn[k] == 0)
            return refuse(std::max<qsizetype>(lines.size(), 1),
                          QStringLiteral("the file ends without %1").arg(keyName(k)));
    return settings;
}

std::optional<DriverSettings> ReadSettingsFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot be opened: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // One byte more than allowed tells a file of exactly 1048576 bytes, which passes, from a
    // larger one, without loading all of it.
    const QByteArray text = file.read(MAX_FILE_BYTES + 1);
    // Checked before parsing, since a failed read would otherwise look like a short file and be
    // reported as a missing key.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    if (text.size() > MAX_FILE_BYTES) {
        if (error)
            *error = QStringLiteral("%1: larger than a settings file can be (%2 bytes at most)")
                         .arg(path)
                         .arg(MAX_FILE_BYTES);
        return std::nullopt;
    }
    return ParseSettingsText(text, path, error);
}
