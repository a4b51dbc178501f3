#pragma once
// The board's line protocol: command lines (host to board, ending in CR) and
// the reply lines (board to host, ending in CR LF, delivered without it).

#include "register/sense_resistor.h"
#include "register/text.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>

// A number in a reply that cannot be converted. Its text is the one shown to
// the user, for example: "x" is an invalid integer
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    // The whole text, a NUL byte from the reply included.
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

constexpr char CarriageReturn = 13;
constexpr char StartOfText = 2;

// Fixed timing of the link, in ms.
constexpr int ConnectWaitMs = 1000;   // after opening, and after setting the line
constexpr int RegisterPauseMs = 100;  // after each register command of a write
constexpr int ReplyTimeoutMs = 1000;  // inactivity time-out of each reply line
constexpr int ReplyTickMs = 10;       // a handler busy in a modal loop is asked again this soon
// A reply under way that brings no line of an exchange for this long has
// stopped part way, and the exchange ends saying what arrived. A board
// sends the lines of a reply back to back, so one receive's time-out is
// ample already; three let a board that pauses to store a word, and a
// busy host, go on, and still tell the person within seconds that a write
// or a read went wrong, where a reply under way would otherwise be waited
// for without end.
constexpr int ReplySilenceMs = 3 * ReplyTimeoutMs;

// "#" CR
QByteArray readRequestCommand();
// "ID=" StartOfText text CR. The text goes as UTF-8, byte for byte, except that CR
// and LF are left out: either would end the command early.
QByteArray identificationCommand(const QString &text);
// The same with the text's bytes as they are (an identification read from a
// board goes back unchanged, valid UTF-8 or not).
QByteArray identificationCommand(const QByteArray &bytes);
// "RS=" text CR: the sense resistor's text as it stands (a board's own text
// goes back as it came).
QByteArray senseResistorCommand(const SenseResistor &senseResistor);
// "#" i "=" word CR, the word in upper-case hexadecimal, at least six digits.
QByteArray registerCommand(int index, int32_t word);

// Reply kinds; letters A to Z compare without regard to case.
bool isAcknowledgement(const QByteArray &line);      // "OK"
bool isStoredLine(const QByteArray &line);           // "stored new driver setting"
bool isIdentificationLine(const QByteArray &line);   // "ID:..."
bool isSenseResistorLine(const QByteArray &line);    // "RS:..."

// The identification of an "ID:" line: every byte after "ID:", so that a
// write gives the board back what it sent.
QByteArray replyIdentification(const QByteArray &line);

// Conversions of reply fields. Each throws ConversionError with the text
// "<text>" is an invalid integer / float when the text is no such number;
// the text is quoted as shownText gives it: control characters escaped, and
// more than QuotedTextChars characters cut, with "…" at the cut.
// One decimal digit 0..9.
int replyRegisterIndex(const QByteArray &text);
// Hexadecimal digits only, at most 32 significant bits; taken as the 32-bit
// pattern of a signed word.
int32_t replyRegisterValue(const QByteArray &text);
// A decimal number written with a point or a comma as its separator,
// whatever the computer's locale (a board written from a computer with a
// decimal comma holds a comma); surrounding blanks are ignored. Its text is
// kept as the board sent it (SenseResistor::fromText).
SenseResistor replySenseResistor(const QByteArray &text);

