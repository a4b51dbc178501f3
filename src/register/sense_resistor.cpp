/*
 * Pairs a resistance in ohms with its text, in either direction, with a point or a comma as
 * decimal separator.
 */
#include "register/sense_resistor.h"

#include "register/text.h"

#include <charconv>

std::optional<SenseResistor> SenseResistor::fromText(std::string_view text)
{
    const std::string_view number = trimControls(text);
    std::optional<double> ohms = readNumberText(number, ".");
    // A text holding both separators, such as "1,234.5", fails both readings, as each accepts just
    // one.
    if (!ohms)
        ohms = readNumberText(number, ",");
    if (!ohms)
        return std::nullopt;
    return SenseResistor(std::string(number), *ohms);
}

SenseResistor SenseResistor::fromOhms(double ohms, char separator)
{
    // to_chars, unlike printf, is the same in every locale.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, ohms, std::chars_format::general, 15);
    std::string text(buffer, error == std::errc() ? end : buffer);
    for (char &c : text)
        if (c == '.')
            c = separator;
    // The ohms stay unrounded, so they may differ from the text beyond its 15th digit.
    return SenseResistor(text, ohms);
}

char SenseResistor::separator() const
{
    for (const char c : m_text)
        if (c == '.' || c == ',')
            return c;
    return 0;
}
