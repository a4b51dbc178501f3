#include "link/protocol.h"

#include "ui/messages.h"
#include "ui/regional.h"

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
    QByteArray bytes = text.toUtf8();
    bytes.removeIf([](char c) { return c == '\r' || c == '\n'; });
    return QByteArray("ID=") + STX + bytes + CR;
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
    throw EConvertError(QStringLiteral("\"") + QString::fromUtf8(text) + QStringLiteral("\" is an invalid ")
                        + QLatin1String(kind));
}

}  // namespace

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
