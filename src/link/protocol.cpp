#include "link/protocol.h"


#include <QThread>
#include <charconv>

void blockFor(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

QByteArray ReadRequestCommand()
{
    return QByteArray("#") + CarriageReturn;
}

QByteArray IdentificationCommand(const QString &text)
{
    return IdentificationCommand(text.toUtf8());
}

QByteArray IdentificationCommand(const QByteArray &bytes)
{
    QByteArray text = bytes;
    text.removeIf([](char c) { return c == '\r' || c == '\n'; });
    return QByteArray("ID=") + StartOfText + text + CarriageReturn;
}

QByteArray SenseResistorCommand(double ohms, const QString &decimalSeparator)
{
    const QString value = QString::number(ohms, 'g', 15).replace(u'.', decimalSeparator);
    return QByteArray("RS=") + value.toUtf8() + CarriageReturn;
}

QByteArray RegisterCommand(int index, int32_t word)
{
    return QByteArray("#") + QByteArray::number(index) + '='
           + QByteArray::number(static_cast<uint32_t>(word), 16).toUpper().rightJustified(6, '0') + CarriageReturn;
}

namespace {

std::string_view View(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameAsciiText(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

[[noreturn]] void InvalidNumber(const QByteArray &text, const char *kind)
{
    // A board may send a line of any length and any bytes; the report
    // quotes its start, safe to show.
    const std::string quoted = ShownText(View(text), QUOTED_TEXT_CHARS);
    throw ConversionError(QStringLiteral("\"") + QString::fromStdString(quoted) + QStringLiteral("\" is an invalid ")
                        + QLatin1String(kind));
}

}  // namespace

QByteArray ReplyIdentification(const QByteArray &line)
{
    constexpr qsizetype first = 3, most = 50;
    QByteArray text = line.mid(first, most);
    if (line.size() <= first + most)
        return text;
    // A character that starts within the 50 bytes and ends after them.
    for (qsizetype start = text.size() - 1; start >= 0 && start >= text.size() - 3; --start) {
        if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            continue;   // a continuation byte: its lead comes earlier
        const auto length = static_cast<qsizetype>(Utf8CharLength(View(line).substr(first + start)));
        if (start + length > text.size())
            text.truncate(start);
        break;
    }
    return text;
}

bool IsAcknowledgement(const QByteArray &line)
{
    return SameAsciiText(line, "OK");
}

bool IsStoredLine(const QByteArray &line)
{
    return SameAsciiText(line, "stored new driver setting");
}

bool IsIdentificationLine(const QByteArray &line)
{
    return SameAsciiText(QByteArrayView(line).first(std::min<qsizetype>(3, line.size())), "ID:");
}

bool IsSenseResistorLine(const QByteArray &line)
{
    return SameAsciiText(QByteArrayView(line).first(std::min<qsizetype>(3, line.size())), "RS:");
}

int ReplyRegisterIndex(const QByteArray &text)
{
    if (text.size() != 1 || text[0] < '0' || text[0] > '9')
        InvalidNumber(text, "integer");
    return text[0] - '0';
}

int32_t ReplyRegisterValue(const QByteArray &text)
{
    const std::optional<uint32_t> value = ReadHexWord(View(text));
    if (!value)
        InvalidNumber(text, "integer");
    return static_cast<int32_t>(*value);
}

double ReplySenseResistor(const QByteArray &text)
{
    const QByteArray trimmed = QString::fromLatin1(text).trimmed().toUtf8();
    const std::string_view number = View(trimmed);
    double value = 0;
    if (ReadDecimalText(number, ".", &value) != DecimalText::Number
        && ReadDecimalText(number, ",", &value) != DecimalText::Number)
        InvalidNumber(text, "float");
    return value;
}
