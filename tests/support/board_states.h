#pragma once
// Random states a board may report and a write can carry back: words with
// their register's address bits and any bits under them, now and then bits
// above bit 19 (the board's own, which the chip ignores), a third of them
// in SPI mode, where DRVCTRL's bits 17 to 0 hold the coil currents (its
// address is bits 19 and 18 alone); sense resistor texts of any decimal
// form a board may hold (a sign, a point or a comma at either end, an
// exponent), most of them none the window's box can show; identifications
// of 0 to 69 bytes, not all of them UTF-8, with no NUL, CR or LF.

#include "register/tmc_register.h"
#include "virtual_board.h"

#include <QRandomGenerator>
#include <QString>

#include <array>
#include <cstdint>
#include <string>

struct BoardState
{
    std::string id;
    std::string resistor;
    std::array<uint32_t, WordCount> words{};

    // For a failure message: enough to make the state again by hand.
    QString text() const
    {
        QString words;
        for (const uint32_t word : this->words)
            words += QString::number(word, 16).toUpper().rightJustified(6, u'0') + u' ';
        return QStringLiteral("words %1RS \"%2\", ID %3")
            .arg(words, QString::fromStdString(resistor), QString::fromLatin1(QByteArray::fromStdString(id).toHex()));
    }
    void applyTo(virtualboard::VirtualBoard &board) const
    {
        board.setWords(words);
        board.setResistor(resistor);
        board.setId(id);
    }
};

inline BoardState randomBoardState(QRandomGenerator &random)
{
    static constexpr uint32_t Address[WordCount] = {ChopconfAddress, SgcsconfAddress, DrvconfAddress,
                                                    DrvctrlAddress,  SmartenAddress,  SgcsconfAddress};
    BoardState state;
    for (int i = 0; i < WordCount; ++i) {
        state.words[size_t(i)] = Address[i] | random.bounded(i == 3 ? 1u << 18 : 1u << 17);
        if (random.bounded(4) == 0)
            state.words[size_t(i)] |= random.generate() & 0xFFF00000u;
    }
    if (random.bounded(3) == 0)
        state.words[2] |= 0x80u;   // SDOFF: SPI mode

    // A decimal of 0 to 4 digits before the separator, 0 to 18 after it,
    // a point, a comma or none, and now and then a sign.
    const int sign = random.bounded(6);
    if (sign == 0)
        state.resistor += '-';
    else if (sign == 1)
        state.resistor += '+';
    const int before = random.bounded(5);
    for (int k = 0; k < before; ++k)
        state.resistor += char('0' + random.bounded(10));
    const int separator = random.bounded(3);
    const int after = separator == 2 ? 0 : random.bounded(19);
    if (separator != 2)
        state.resistor += separator == 0 ? '.' : ',';
    for (int k = 0; k < after; ++k)
        state.resistor += char('0' + random.bounded(10));
    if (before + after == 0)
        state.resistor += '0';
    // Now and then an exponent, as a board may write its number.
    if (random.bounded(4) == 0) {
        state.resistor += random.bounded(2) ? 'e' : 'E';
        const int exponentSign = random.bounded(3);
        if (exponentSign != 2)
            state.resistor += exponentSign == 0 ? '-' : '+';
        state.resistor += std::to_string(random.bounded(31));
    }

    const int length = random.bounded(70);
    while (int(state.id.size()) < length) {
        const char byte = char(random.bounded(1, 256));
        if (byte != '\r' && byte != '\n')
            state.id += byte;
    }
    return state;
}
