#pragma once
// Text rules shared by the line protocol and settings files, on bytes: the
// characters of UTF-8, decimal numbers as a person writes them, and foreign
// text (from a board, a file or a command line) made safe to show.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The length of the valid UTF-8 character (shortest form, no surrogate, at
// most U+10FFFF) at the start of bytes, or 0.
std::size_t utf8CharLength(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

// Reads a decimal number written as the user writes it: an optional sign,
// digits and at most one decimal separator, nothing else (no thousands
// separator, no exponent). The result says whether the text holds no digit
// yet, a stray character, or a number, which then goes to *value.
enum class DecimalText { Incomplete, Invalid, Number };
DecimalText readDecimalText(std::string_view text, std::string_view decimalSeparator, double *value = nullptr);

// Reads a number in any decimal form a person or a program writes: an
// optional sign, digits with at most one decimal separator among them or
// at either end ("0.15", ".15", "15."), and an optional exponent ("e" or
// "E", an optional sign and digits: "1e-1", "+1.5E3"), nothing else, no
// blank. Nothing for any other text ("inf" and "nan" among them) and for
// a value above a double's range ("1e999"); one below it reads as 0.
std::optional<double> readNumberText(std::string_view text, std::string_view decimalSeparator);

// Hexadecimal digits 0-9, A-F and a-f only, at most 32
// significant bits (no sign, no prefix, no blank): the value, or nothing.
std::optional<std::uint32_t> readHexWord(std::string_view text);

// The text with leading and trailing characters of codes 0 to 32 removed.
std::string_view trimControls(std::string_view text);

// Foreign text as a message or a terminal may show it: valid UTF-8 as it
// stands, except that control characters (C0, DEL, C1) and bytes that are
// not UTF-8 are written \xHH, and so are the controls of the text's
// direction (U+061C, U+200E/F, U+202A-E, U+2066-9). What it gives it gives
// back unchanged. More than maxChars characters are cut, with "…" at the
// cut (maxChars 0: never cut).
std::string shownText(std::string_view bytes, std::size_t maxChars = 0);

// How much of a foreign text a message quotes.
constexpr std::size_t QuotedTextChars = 40;
