#include "register/sense_resistor.h"

#include "register/text.h"

#include <charconv>
#include <cmath>

std::optional<SenseResistor> SenseResistor::fromText(std::string_view text)
{
    const std::string_view number = trimControls(text);
    double ohms = 0;
    if (readDecimalText(number, ".", &ohms) != DecimalText::Number
        && readDecimalText(number, ",", &ohms) != DecimalText::Number)
        return std::nullopt;
    if (!std::isfinite(ohms))
        return std::nullopt;
    return SenseResistor(std::string(number), ohms);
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
    return SenseResistor(text, ohms);
}

char SenseResistor::separator() const
{
    for (const char c : m_text)
        if (c == '.' || c == ',')
            return c;
    return 0;
}
