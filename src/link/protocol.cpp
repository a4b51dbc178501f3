#include "link/protocol.h"


#include <QThread>
#include <charconv>

void Wait(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

QByteArray ReadRequestCommand()
{
    return QByteArray("#") + CR;
}

QByteArray IdentificationCommand(const QString &text)
{
    return IdentificationCommand(text.toUtf8());
}

QByteArray IdentificationCommand(const QByteArray &bytes)
{
    QByteArray text = bytes;
    text.removeIf([](char c) { return c == '\r' || c == '\n'; });
    return QByteArray("ID=") + STX + text + CR;
}

QByteArray SenseResistorCommand(double ohms, const QString &decimalSeparator)
{
    const QString value = QString::number(ohms, 'g', 15).replace(u'.', decimalSeparator);
    return QByteArray("RS=") + value.toUtf8() + CR;
}

QByteArray RegisterCommand(int index, int32_t word)
{
    return QByteArray("#") + QByteArray::number(index) + '='
           + QByteArray::number(static_cast<uint32_t>(word), 16).toUpper().rightJustified(6, '0') + CR;
}

namespace {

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
    // A board may send a line of any length; the report quotes its start.
    QString quoted = QString::fromUtf8(text.left(4 * CONVERT_QUOTE_CHARS));
    if (quoted.size() > CONVERT_QUOTE_CHARS || text.size() > 4 * CONVERT_QUOTE_CHARS)
        quoted = quoted.left(CONVERT_QUOTE_CHARS) + QChar(0x2026);
    throw EConvertError(QStringLiteral("\"") + quoted + QStringLiteral("\" is an invalid ") + QLatin1String(kind));
}

}  // namespace

qsizetype Utf8CharLength(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return 0;
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80, high = 0xBF;   // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;   // no overlong forms
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
    return length;
}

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
        const qsizetype length = Utf8CharLength(QByteArrayView(line).sliced(first + start));
        if (start + length > text.size())
            text.truncate(start);
        break;
    }
    return text;
}

QString IdentificationText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length = Utf8CharLength(QByteArrayView(bytes).sliced(i));
        if (length == 0) {
            text += QChar(static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            text += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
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

QByteArray TrimControls(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.mid(begin, end - begin);
}

int ReplyRegisterIndex(const QByteArray &text)
{
    if (text.size() != 1 || text[0] < '0' || text[0] > '9')
        InvalidNumber(text, "integer");
    return text[0] - '0';
}

int32_t ReplyRegisterValue(const QByteArray &text)
{
    uint32_t value = 0;
    const char *first = text.constData();
    const char *last = first + text.size();
    // from_chars accepts no sign or prefix for base 16; it must use every
    // character and the value must fit 32 bits.
    const auto [end, error] = std::from_chars(first, last, value, 16);
    if (text.isEmpty() || error != std::errc() || end != last)
        InvalidNumber(text, "integer");
    return static_cast<int32_t>(value);
}

double ReplySenseResistor(const QByteArray &text, const QString &decimalSeparator)
{
    double value = 0;
    if (ReadDecimalText(QString::fromLatin1(text).trimmed(), decimalSeparator, &value) != DecimalText::Number)
        InvalidNumber(text, "float");
    return value;
}

DecimalText ReadDecimalText(QStringView text, const QString &decimalSeparator, double *value)
{
    qsizetype i = (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) ? 1 : 0;
    QString number = text.left(i).toString();
    bool digits = false;
    bool separator = false;
    while (i < text.size()) {
        if (text[i] >= u'0' && text[i] <= u'9') {
            number += text[i];
            digits = true;
            ++i;
        } else if (!separator && !decimalSeparator.isEmpty() && text.mid(i).startsWith(decimalSeparator)) {
            number += u'.';
            separator = true;
            i += decimalSeparator.size();
        } else {
            return DecimalText::Invalid;
        }
    }
    if (!digits)
        return DecimalText::Incomplete;
    if (value)
        *value = number.toDouble();
    return DecimalText::Number;
}
