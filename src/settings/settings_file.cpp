#include "settings/settings_file.h"

#include "register/text.h"
#include "register/tmc_fields.h"
#include "settings/calculations.h"
#include "settings/settings_model.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A settings file is a few kilobytes; anything much larger is not one.
constexpr qint64 MaxFileBytes = 1 << 20;

std::string_view view(QByteArrayView bytes)
{
    return {bytes.data(), static_cast<size_t>(bytes.size())};
}

// Length of the valid UTF-8 character at p, or 0.
int utf8SequenceLength(const unsigned char *p, qsizetype left)
{
    return static_cast<int>(utf8CharLength(std::string_view(reinterpret_cast<const char *>(p), static_cast<size_t>(left))));
}

// Foreign text from a file, quoted in a message.
QString quoted(QByteArrayView text)
{
    return QString::fromStdString(shownText(view(text), QuotedTextChars));
}

// C0 controls, DEL and the C1 controls U+0080..U+009F.
bool isControl(const unsigned char *p, int length)
{
    if (length == 1)
        return p[0] < 0x20 || p[0] == 0x7F;
    return length == 2 && p[0] == 0xC2 && p[1] < 0xA0;
}

void appendByteEscape(QByteArray &out, unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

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
QString senseResistorText(double ohms)
{
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, ohms, std::chars_format::fixed);
    if (error != std::errc())
        return QStringLiteral("nan");
    return QString::fromLatin1(buffer, end - buffer);
}

// Sense voltage constant of the VSENSE field, as the window's list gives it.
int32_t SenseVoltage(int32_t drvconf)
{
    return (drvconf & VsenseBits) ? LowSenseVoltage : HighSenseVoltage;
}

QString currentsText(const DriverSettings &settings, int32_t scale)
{
    const float rsense = static_cast<float>(senseResistorBoxValue(settings.senseResistor));
    const float peak = computePeakCurrent(SenseVoltage(settings.words[DrvconfWord]), rsense, scale);
    return QStringLiteral(" = %1 peak, %2 RMS").arg(peakAmpereText(peak, QStringLiteral(".")),
                                                   rmsAmpereText(peak, QStringLiteral(".")));
}

// One value of the file with the lines that describe it.
struct Section {
    QStringList lines;
    const char *key;
    QString value;
};

std::vector<Section> sections(const DriverSettings &settings)
{
    std::vector<Section> sections;
    const QString identification = escapeIdentification(settings.identification);
    sections.push_back({{QStringLiteral("identification: \"%1\"").arg(identification)}, IdentificationKey,
                        identification});

    const double boxOhms = senseResistorBoxValue(settings.senseResistor);
    QString resistor = QStringLiteral("sense resistor: %1 ohm").arg(senseResistorText(settings.senseResistor));
    if (boxOhms != settings.senseResistor)
        resistor += QStringLiteral(" (the window holds %1)").arg(senseResistorText(boxOhms));
    sections.push_back({{resistor}, SenseResistorKey, senseResistorText(settings.senseResistor)});

    for (int w = 0; w < WordCount; ++w) {
        const int32_t word = settings.words[w];
        const RegisterWordInfo &info = registerWords[w];
        QStringList lines{QString(),
                          QStringLiteral("word %1, %2, %3: %4")
                              .arg(w)
                              .arg(utf8Text(info.name), utf8Text(info.meaning), wordText(word))};
        for (const RegisterField &field : registerFields) {
            if (field.word != w || !fieldApplies(field, word))
                continue;
            const int32_t value = readField(field, word);
            QString text = utf8Text(fieldValueText(field, value));
            if (field.mask == CsBits) {
                text += currentsText(settings, value);
                const int32_t drive = readField(field, settings.words[DriveScaleWord]);
                if (w == HoldScaleWord && value > drive)
                    text += QStringLiteral(" (above the drive scale; the window lowers it to %1)").arg(drive);
            }
            lines << QStringLiteral("  %1 %2 %3: %4")
                         .arg(utf8Text(field.name), -6)
                         .arg(value, -3)
                         .arg(utf8Text(field.meaning), text);
        }
        if (const int32_t address = word & AddressBits; address != info.address)
            lines << QStringLiteral("  address bits %1, where %2 has %3")
                         .arg(wordText(address), utf8Text(info.name), wordText(info.address));
        if (const int32_t other = unfieldedBits(w, word); other != 0)
            lines << QStringLiteral("  bits outside the fields: %1").arg(wordText(other));
        sections.push_back({lines, WordKeys[w], wordText(word)});
    }
    return sections;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("not a regular file but a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("not a regular file but a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("not a regular file but a block device");
    if (S_ISFIFO(mode))
        return QStringLiteral("not a regular file but a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("not a regular file but a socket");
    return QStringLiteral("not a regular file");
}

// The file a save replaces: the name's own file, the regular file a link
// leads to, or, when the name is not taken yet, a new file of that name.
bool saveTargetOf(const QByteArray &name, QByteArray &target, QString &problem)
{
    struct stat status {};
    if (::stat(name.constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            problem = kindOf(status.st_mode);
            return false;
        }
        char *real = ::realpath(name.constData(), nullptr);
        if (!real) {
            problem = systemReason(errno);
            return false;
        }
        target = real;
        std::free(real);
        // A file its owner keeps from being written is not replaced either.
        if (::access(target.constData(), W_OK) != 0) {
            problem = systemReason(errno);
            return false;
        }
        return true;
    }
    if (errno != ENOENT) {
        problem = systemReason(errno);
        return false;
    }
    if (::lstat(name.constData(), &status) == 0) {
        problem = QStringLiteral("a link to a file that does not exist");
        return false;
    }
    target = name;
    return true;
}

// A new file beside the target, open for writing; -1 with errno set when
// none can be made.
int openTemporary(const QByteArray &target, QByteArray &temporary)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + ".tmc262-save-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes = bytes.sliced(written);
    }
    return true;
}

bool saveFileBytes(const QByteArray &name, const QByteArray &bytes, QString &problem)
{
    QByteArray target;
    if (!saveTargetOf(name, target, problem))
        return false;
    struct stat old {};
    const bool replacing = ::stat(target.constData(), &old) == 0;
    QByteArray temporary;
    const int fd = openTemporary(target, temporary);
    if (fd < 0) {
        problem = systemReason(errno);
        return false;
    }
    if (replacing) {
        // The file keeps its permissions, and its owner where that may be given.
        [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    }
    // Every step is checked: a full disk may show only at the flush or the
    // close, and the rename is what replaces the file.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int failure = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        problem = systemReason(failure);
    }
    return ok;
}

enum class ReadResult { Read, NotOpened, NotRead, TooLarge };

// A regular file, whole; nothing else is opened, so a FIFO or a device
// neither blocks nor notices.
ReadResult readFileBytes(const QByteArray &name, qint64 most, QByteArray &bytes, QString &problem)
{
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) {
        problem = systemReason(errno);
        return ReadResult::NotOpened;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = kindOf(status.st_mode);
        return ReadResult::NotOpened;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        problem = systemReason(errno);
        return ReadResult::NotOpened;
    }
    ReadResult result = ReadResult::Read;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {   // replaced meanwhile
        problem = kindOf(status.st_mode);
        result = ReadResult::NotOpened;
    }
    bytes.clear();
    char buffer[65536];
    while (result == ReadResult::Read) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem = systemReason(errno);
            result = ReadResult::NotRead;
        } else if (got == 0) {
            break;
        } else if (bytes.size() + got > most) {
            result = ReadResult::TooLarge;
        } else {
            bytes.append(buffer, got);
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

QString escapeIdentification(const QByteArray &identification)
{
    // Blanks at the end are escaped too: editors tend to strip them.
    qsizetype end = identification.size();
    while (end > 0 && identification[end - 1] == ' ')
        --end;

    const auto *p = reinterpret_cast<const unsigned char *>(identification.constData());
    QByteArray out;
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
        if (length == 0) {
            appendByteEscape(out, p[i++]);
        } else if (isControl(p + i, length)) {
            for (int k = 0; k < length; ++k)
                appendByteEscape(out, p[i++]);
        } else {
            out.append(identification.constData() + i, length);
            i += length;
        }
    }
    return utf8Text(out);
}

std::optional<QByteArray> unescapeIdentification(const QByteArray &text)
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
        if (i + 3 < text.size() && text[i + 1] == 'x' && hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
            i += 3;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

QByteArray settingsFileText(const DriverSettings &settings)
{
    QString text = QStringLiteral(
        "# TMC262 driver settings\n"
        "# One value per line. In the identification \\\\ stands for a backslash and\n"
        "# \\xHH for a byte. Lines starting with # are ignored when the file is read.\n"
        "#\n");
    for (const Section &section : sections(settings)) {
        for (const QString &line : section.lines)
            text += line.isEmpty() ? QStringLiteral("#\n") : QStringLiteral("# ") + line + u'\n';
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

bool saveSettingsFile(const QString &path, const DriverSettings &settings, QString *error)
{
    const QByteArray text = settingsFileText(settings);
    QString problem;
    if (!parseSettingsText(text, shownFileName(path), &problem)) {
        if (error)
            *error = QStringLiteral("%1: not saved, it would not read back (%2)").arg(shownFileName(path), problem);
        return false;
    }
    if (!saveFileBytes(fileNameBytes(path), text, problem)) {
        if (error)
            *error = QStringLiteral("%1: cannot be saved: %2").arg(shownFileName(path), problem);
        return false;
    }
    return true;
}

bool checkSaveTarget(const QString &path, QString *error)
{
    QString problem;
    QByteArray target;
    int fd = -1;
    QByteArray temporary;
    if (saveTargetOf(fileNameBytes(path), target, problem) && (fd = openTemporary(target, temporary)) < 0)
        problem = systemReason(errno);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(temporary.constData());
        return true;
    }
    if (error)
        *error = QStringLiteral("%1: cannot be saved: %2").arg(shownFileName(path), problem);
    return false;
}

std::optional<DriverSettings> parseSettingsText(const QByteArray &text, const QString &fileName, QString *error)
{
    auto refuse = [&](qsizetype line, const QString &reason) -> std::optional<DriverSettings> {
        if (error)
            *error = QStringLiteral("%1: line %2: %3").arg(fileName).arg(line).arg(reason);
        return std::nullopt;
    };

    QByteArrayView body(text);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);   // a byte order mark some editors write
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start < body.size();) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        lines << body.sliced(start, end - start);
        start = end + 1;
    }

    constexpr int KEYS = 2 + WordCount;   // identification, sense resistor, words
    auto keyName = [](int k) {
        return QLatin1String(k == 0 ? IdentificationKey : k == 1 ? SenseResistorKey : WordKeys[k - 2]);
    };
    qsizetype seenOn[KEYS] = {};
    DriverSettings settings;

    for (qsizetype n = 1; n <= lines.size(); ++n) {
        QByteArrayView line = lines[n - 1];
        if (line.endsWith('\r'))
            line.chop(1);
        if (!isValidUtf8(view(line)))
            return refuse(n, QStringLiteral("not valid UTF-8"));
        const QByteArray trimmed = line.trimmed().toByteArray();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return refuse(n, QStringLiteral("neither a comment, a blank line nor key=value"));
        const QByteArray key = line.first(equals).trimmed().toByteArray();
        const QByteArray value = line.sliced(equals + 1).toByteArray();
        int k = 0;
        while (k < KEYS && keyName(k) != QLatin1String(key))
            ++k;
        if (k == KEYS)
            return refuse(n, QStringLiteral("unknown key \"%1\"").arg(quoted(key)));
        if (seenOn[k] != 0)
            return refuse(n, QStringLiteral("%1 again (first on line %2)").arg(keyName(k)).arg(seenOn[k]));
        seenOn[k] = n;

        if (k == 0) {
            const std::optional<QByteArray> identification = unescapeIdentification(value);
            if (!identification)
                return refuse(n, QStringLiteral("identification: a backslash must be followed by \\ or xHH"));
            if (identification->size() > IdentificationMaxBytes)
                return refuse(n, QStringLiteral("identification: %1 bytes, a read takes at most %2")
                                     .arg(identification->size())
                                     .arg(IdentificationMaxBytes));
            settings.identification = *identification;
        } else if (k == 1) {
            const QByteArray number = QString::fromUtf8(value).trimmed().toUtf8();
            double ohms = 0;
            if (readDecimalText(view(number), ".", &ohms) != DecimalText::Number || !std::isfinite(ohms))
                return refuse(n, QStringLiteral("sense_resistor: \"%1\" is not a decimal number with a point")
                                     .arg(quoted(number)));
            if (ohms < SenseResistorMinimum || ohms > SenseResistorMaximum)
                return refuse(n, QStringLiteral("sense_resistor: %1 ohm is outside %2 to %3 ohm")
                                     .arg(QString::fromUtf8(number))
                                     .arg(SenseResistorMinimum, 0, 'f', 3)
                                     .arg(SenseResistorMaximum, 0, 'f', 3));
            settings.senseResistor = ohms;
        } else {
            const int w = k - 2;
            const std::string_view text = trimControls(view(value));
            const std::optional<uint32_t> read = readHexWord(text);
            if (!read)
                return refuse(n, QStringLiteral("%1: \"%2\" is an invalid integer (hexadecimal digits, at most 32 bits)")
                                     .arg(keyName(k), quoted(QByteArrayView(text.data(), qsizetype(text.size())))));
            const auto word = static_cast<int32_t>(*read);
            // What the chip takes as this register: a datagram of 20 bits
            // with the register's address. The window sets a CHOPCONF
            // word's bit 19 (the chopper mode rule merges it in); nothing
            // sets any other address bit.
            if (static_cast<uint32_t>(word) > 0xFFFFF)
                return refuse(n, QStringLiteral("%1: %2 has bits above bit 19; a register word has 20 bits")
                                     .arg(keyName(k), wordText(word)));
            const int32_t address = (w == ChopconfWord ? word | ChopconfAddress : word) & AddressBits;
            if (address != registerWords[w].address)
                return refuse(n, QStringLiteral("%1: address bits %2, where %3 has %4; the chip would take %5 as "
                                                "another register")
                                     .arg(keyName(k), wordText(word & AddressBits), utf8Text(registerWords[w].name),
                                          wordText(registerWords[w].address), wordText(word)));
            settings.words[w] = word;
        }
    }

    for (int k = 0; k < KEYS; ++k)
        if (seenOn[k] == 0)
            return refuse(std::max<qsizetype>(lines.size(), 1),
                          QStringLiteral("the file ends without %1").arg(keyName(k)));
    return settings;
}

std::optional<DriverSettings> readSettingsFile(const QString &path, QString *error)
{
    QByteArray text;
    QString problem;
    switch (readFileBytes(fileNameBytes(path), MaxFileBytes, text, problem)) {
    case ReadResult::Read:
        return parseSettingsText(text, shownFileName(path), error);
    case ReadResult::NotOpened:
        problem = QStringLiteral("cannot be opened: ") + problem;
        break;
    case ReadResult::NotRead:
        problem = QStringLiteral("cannot be read: ") + problem;
        break;
    case ReadResult::TooLarge:
        problem = QStringLiteral("larger than a settings file can be (%1 bytes at most)").arg(MaxFileBytes);
        break;
    }
    if (error)
        *error = shownFileName(path) + QStringLiteral(": ") + problem;
    return std::nullopt;
}

QString wordText(int32_t word)
{
    return QString::number(static_cast<uint32_t>(word), 16).toUpper().rightJustified(6, u'0');
}

QString utf8Text(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString fileNameFromBytes(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto length = static_cast<qsizetype>(utf8CharLength(view(bytes.sliced(i))));
        if (length == 0) {
            name += QChar(0xDC00 + static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            name += utf8Text(bytes.sliced(i, length));
            i += length;
        }
    }
    return name;
}

QByteArray fileNameBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype from = 0;   // start of the text not yet converted
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool escapedByte = c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !name[i - 1].isHighSurrogate());
        if (!escapedByte)
            continue;
        bytes += QStringView(name).sliced(from, i - from).toUtf8();
        bytes += static_cast<char>(c - 0xDC00);
        from = i + 1;
    }
    bytes += QStringView(name).sliced(from).toUtf8();
    return bytes;
}

QString shownFileName(const QString &name)
{
    return QString::fromStdString(shownText(view(fileNameBytes(name))));
}
