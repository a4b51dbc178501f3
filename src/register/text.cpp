#include "register/text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

std::size_t utf8CharLength(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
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
            low = 0x90;   // no overlong forms
        if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
    return length;
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8CharLength(bytes.substr(i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

DecimalText readDecimalText(std::string_view text, std::string_view decimalSeparator, double *value)
{
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    std::string number(text.substr(0, i));
    bool digits = false;
    bool separator = false;
    while (i < text.size()) {
        if (text[i] >= '0' && text[i] <= '9') {
            number += text[i];
            digits = true;
            ++i;
        } else if (!separator && !decimalSeparator.empty() && text.substr(i).starts_with(decimalSeparator)) {
            number += '.';
            separator = true;
            i += decimalSeparator.size();
        } else {
            return DecimalText::Invalid;
        }
    }
    if (!digits)
        return DecimalText::Incomplete;
    if (value) {
        // Digits and a point only: the C library reads them the same in
        // every locale once a leading "+" is gone.
        const char *first = number.c_str() + (number[0] == '+' ? 1 : 0);
        double v = 0;
        const auto [end, error] = std::from_chars(first, number.c_str() + number.size(), v);
        *value = error == std::errc::result_out_of_range ? std::strtod(first, nullptr) : v;
        (void)end;
    }
    return DecimalText::Number;
}

namespace {

// Whether a number that from_chars finds beyond a double's range lies
// below it: the power of ten of its first digit that is not 0 and its
// exponent add up below 0. `number` is as readNumberText rewrites it, its
// mantissa ending at `mantissaEnd`.
bool isBelowDoubleRange(std::string_view number, std::size_t mantissaEnd)
{
    const std::string_view mantissa = number.substr(0, mantissaEnd);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    long long power = 0;
    bool significant = false;
    for (std::size_t k = 0; k < mantissa.size() && !significant; ++k) {
        if (mantissa[k] >= '1' && mantissa[k] <= '9') {
            significant = true;
            power = k < point ? static_cast<long long>(point - k) - 1 : -static_cast<long long>(k - point);
        }
    }
    long long exponent = 0;
    if (mantissaEnd < number.size()) {   // "e", a sign, digits
        std::size_t k = mantissaEnd + 1;
        const bool negative = number[k] == '-';
        k += negative ? 1 : 0;
        for (; k < number.size(); ++k)
            exponent = std::min(exponent * 10 + (number[k] - '0'), 1'000'000'000LL);
        exponent = negative ? -exponent : exponent;
    }
    return significant && power + exponent < 0;
}

}  // namespace

std::optional<double> readNumberText(std::string_view text, std::string_view decimalSeparator)
{
    // The number rewritten with a point and without a "+", for from_chars,
    // which reads the same in every locale.
    std::string number;
    std::size_t i = 0;
    const auto sign = [&] {
        if (i < text.size() && (text[i] == '+' || text[i] == '-') && text[i++] == '-')
            number += '-';
    };
    const auto digits = [&] {
        const std::size_t first = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            number += text[i++];
        return i - first;
    };
    sign();
    std::size_t mantissaDigits = digits();
    if (!decimalSeparator.empty() && text.substr(i).starts_with(decimalSeparator)) {
        number += '.';
        i += decimalSeparator.size();
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    const std::size_t mantissaEnd = number.size();
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        number += 'e';
        ++i;
        sign();
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    double value = 0;
    const char *last = number.data() + number.size();
    const auto [end, error] = std::from_chars(number.data(), last, value);
    if (error == std::errc() && end == last)
        return value;
    // Beyond a double's range: a value too large is no number it holds, one
    // too small is nearest to 0.
    if (error != std::errc::result_out_of_range || !isBelowDoubleRange(number, mantissaEnd))
        return std::nullopt;
    return number.front() == '-' ? -0.0 : 0.0;
}

std::optional<std::uint32_t> readHexWord(std::string_view text)
{
    std::uint32_t value = 0;
    // from_chars takes no sign or prefix for base 16; it must use every
    // character and the value must fit 32 bits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string_view trimControls(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

namespace {

// The characters that turn the direction of the text shown after them
// (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069): quoted as they
// stand, they would make a terminal show a message's own words out of
// order, or a name as another.
bool isDirectionControl(std::string_view c)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(c[i]); };
    if (c.size() == 2)
        return at(0) == 0xD8 && at(1) == 0x9C;
    if (c.size() != 3 || at(0) != 0xE2)
        return false;
    return (at(1) == 0x80 && (at(2) == 0x8E || at(2) == 0x8F || (at(2) >= 0xAA && at(2) <= 0xAE)))
           || (at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9);
}

}  // namespace

std::string shownText(std::string_view bytes, std::size_t maxChars)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto escape = [](std::string &out, unsigned char byte) {
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    };
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (maxChars != 0 && chars == maxChars) {
            out += "\u2026";
            break;
        }
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = utf8CharLength(bytes.substr(i));
        const bool control = (length == 1 && (lead < 0x20 || lead == 0x7F))
                             || (length == 2 && lead == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0)
                             || isDirectionControl(bytes.substr(i, length));
        if (length == 0) {
            escape(out, lead);
            ++i;
        } else if (control) {
            for (std::size_t k = 0; k < length; ++k)
                escape(out, static_cast<unsigned char>(bytes[i + k]));
            i += length;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
        ++chars;
    }
    return out;
}
