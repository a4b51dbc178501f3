#pragma once
// The sense resistor as a board or a file gives it: the text it came as,
// kept so that a value nobody changed goes back byte for byte whatever the
// host's locale, and the value in ohms that text stands for. The board
// link, the settings file and the settings model all hold it so.

#include <optional>
#include <string>
#include <string_view>

class SenseResistor
{
public:
    // The start-up value, 0.075 ohm, with a point.
    SenseResistor() = default;

    // A number in any decimal form a board writes (readNumberText): a sign,
    // a point or a comma, either at an end ("15.", ".15"), an exponent
    // ("1e-1"); blanks and control codes around it left out. Nothing for
    // any other text, "inf" and "nan" among them, or one too large for a
    // double.
    static std::optional<SenseResistor> fromText(std::string_view text);
    // A value chosen on this side (by a person, or at start-up): up to 15
    // significant digits, the shortest that give it, with `separator` as
    // the decimal separator.
    static SenseResistor fromOhms(double ohms, char separator);

    // As the "RS=" command sends it and a file holds it.
    const std::string &text() const { return m_text; }
    double ohms() const { return m_ohms; }
    // The decimal separator the text holds: '.', ',', or 0 for none.
    char separator() const;
    // Whether the current displays can show amperes for it: 1 mohm or more
    // (0, a negative value and a smaller one give no sensible current).
    bool givesCurrent() const { return m_ohms >= 0.001; }

    friend bool operator==(const SenseResistor &, const SenseResistor &) = default;

private:
    SenseResistor(std::string text, double ohms) : m_text(std::move(text)), m_ohms(ohms) {}
    std::string m_text = "0.075";
    double m_ohms = 0.075;
};
