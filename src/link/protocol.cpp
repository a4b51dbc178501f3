/*
 * Builds the command bytes sent to a board and recognises and converts the lines it sends back,
 * keeping no state between calls. Each command ends in a carriage return. For replies,
 * handleReplyLine() first asks the is...Line tests what a line is, then passes the relevant part
 * to a reply function; text that does not convert leaves as a ConversionError through
 * invalidNumber().
 */
#include "link/protocol.h"


#include <charconv>

QByteArray readRequestCommand()
{
    return QByteArray("#") + CarriageReturn;
}

QByteArray identificationCommand(const QString &text)
{
    return identificationCommand(text.toUtf8());
}

QByteArray identificationCommand(const QByteArray &bytes)
{
    QByteArray text = bytes;
    // A carriage return ends a command, so one inside the text would split it in two: "A\rB" goes
    // out as "AB".
    text.removeIf([](char c) { return c == '\r' || c == '\n'; });
    return QByteArray("ID=") + StartOfText + text + CarriageReturn;
}

QByteArray senseResistorCommand(const SenseResistor &senseResistor)
{
    return QByteArray("RS=") + QByteArray::fromStdString(senseResistor.text()) + CarriageReturn;
}

QByteArray registerCommand(int index, int32_t word)
{
    // The unsigned cast keeps a negative word's bit pattern. Six digits is a minimum, not a cut:
    // 0x1F gives "00001F", -1 gives "FFFFFFFF".
    return QByteArray("#") + QByteArray::number(index) + '='
           + QByteArray::number(static_cast<uint32_t>(word), 16).toUpper().rightJustified(6, '0') + CarriageReturn;
}

namespace {

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Folds only a to z, whatever the locale; lengths must match, so "ok" equals "OK" but "OK " does
// not.
bool sameAsciiText(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    return true;
}

[[noreturn]] void invalidNumber(const QByteArray &text, const char *kind)
{
    // A board may send a line of any length and any bytes; the report
    // quotes its start, safe to show.
    const std::string quoted = shownText(view(text), QuotedTextChars);
    throw ConversionError(QStringLiteral("\"") + QString::fromStdString(quoted) + QStringLiteral("\" is an invalid ")
                        + QLatin1String(kind));
}

}  // namespace

QByteArray replyIdentification(const QByteArray &line)
{
    return line.mid(3);
}

bool isAcknowledgement(const QByteArray &line)
{
    return sameAsciiText(line, "OK");
}

bool isStoredLine(const QByteArray &line)
{
    return sameAsciiText(line, "stored new driver setting");
}

bool isIdentificationLine(const QByteArray &line)
{
    // first() must not reach past the end, hence the minimum; a shorter line then fails on its
    // length.
    return sameAsciiText(QByteArrayView(line).first(std::min<qsizetype>(3, line.size())), "ID:");
}

bool isSenseResistorLine(const QByteArray &line)
{
    return sameAsciiText(QByteArrayView(line).first(std::min<qsizetype>(3, line.size())), "RS:");
}

int replyRegisterIndex(const QByteArray &text)
{
    // A "#" at the end of a line arrives here as empty text and throws. Digits 6 to 9 pass; the
    // caller sorts them out.
    if (text.size() != 1 || text[0] < '0' || text[0] > '9')
        invalidNumber(text, "integer");
    return text[0] - '0';
}

int32_t replyRegisterValue(const QByteArray &text)
{
    const std::optional<uint32_t> value = readHexWord(view(text));
    if (!value)
        invalidNumber(text, "integer");
    // Keeps the bits: 0xFFFFFFFF becomes -1, the reverse of the cast in registerCommand().
    return static_cast<int32_t>(*value);
}

SenseResistor replySenseResistor(const QByteArray &text)
{
    const std::optional<SenseResistor> value = SenseResistor::fromText(view(text));
    if (!value)
        invalidNumber(text, "float");
    return *value;
}
