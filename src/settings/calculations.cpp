/*
 * Computes the motor's peak current and writes it, or its RMS value, as a short ampere text. The
 * peak leaves computePeakCurrent as a float; the text functions widen it again, and both pass
 * through ampereText to plainDecimalText, which lays out the digits. Nothing is stored between
 * calls.
 */
#include "settings/calculations.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Layout of an x87 extended value in memory on x86-64 (little endian): the
// 64-bit mantissa with its explicit integer bit, then sign and biased
// exponent, then padding up to 16 bytes.
struct alignas(16) X87Bits
{
    uint64_t mantissa;
    uint16_t signExponent;
};
static_assert(sizeof(X87Bits) == sizeof(long double));

// The padding bytes of the long double fall on the struct's own padding, so both members get
// defined values.
constexpr X87Bits RmsFactorBits = std::bit_cast<X87Bits>(RmsFactorValue);
static_assert(RmsFactorBits.mantissa == 0xB504F333F9DE6485ULL);
// The value lies between 0.5 and 1, so its exponent is -1, biased 16383 - 1 = 0x3FFE.
static_assert(RmsFactorBits.signExponent == 0x3FFE);

} // namespace

const long double RmsFactor = RmsFactorValue;

float computePeakCurrent(int32_t senseVoltage, float senseResistor, int32_t scale)
{
    // For 2907, 0.1 ohm and scale 15: 0.2907 V / 0.1 = 2.907 A, times 16/32 gives about 1.4535 A.
    const long double a = static_cast<long double>(senseVoltage) / SenseVoltageUnitsPerVolt;
    const long double b = a / static_cast<long double>(senseResistor);
    // scale + 1 formed in long double: exact for every int32 and free of overflow.
    const long double c = (static_cast<long double>(scale) + 1.0L) / CurrentScaleSteps;
    const long double d = b * c;
    return static_cast<float>(d);
}

long double rmsCurrent(float peak)
{
    return static_cast<long double>(peak) * RmsFactor;
}

QString plainDecimalText(long double value, int digits, const QString &decimalSeparator)
{
    // A negative precision would make snprintf use its default of six.
    if (digits < 1)
        digits = 1;
    if (std::isnan(value))
        return QStringLiteral("nan");
    value = std::fabs(value);
    // Infinity and NaN must return before the parsing below, which expects digits.
    if (std::isinf(value))
        return QStringLiteral("inf");

    // glibc rounds the exact binary value correctly to digits significant
    // digits: d.ddd...e±x
    const int precision = digits - 1;
    // The first call only measures; the extra byte holds the terminator.
    const int length = std::snprintf(nullptr, 0, "%.*Le", precision, value);
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), "%.*Le", precision, value);

    std::string significant;
    const char *p = buffer.data();
    for (; *p != 'e' && *p != '\0'; ++p) {
        // Keeping digits alone drops the decimal point, whatever character the C locale uses for
        // it.
        if (*p >= '0' && *p <= '9')
            significant.push_back(*p);
    }
    const int exponent = (*p == 'e') ? std::atoi(p + 1) : 0;

    // The first significant digit stands for 10^exponent.
    std::string integerPart;
    std::string fraction;
    if (exponent >= 0) {
        const size_t integerDigits = static_cast<size_t>(exponent) + 1;
        if (significant.size() <= integerDigits) {
            // Zeros fill the places that rounding gave up: 1234 at two digits is "12" with
            // exponent 3, so "1200".
            integerPart = significant + std::string(integerDigits - significant.size(), '0');
        } else {
            integerPart = significant.substr(0, integerDigits);
            fraction = significant.substr(integerDigits);
        }
    } else {
        integerPart = "0";
        // 0.05 at two digits is "50" with exponent -2: one zero goes in front, giving "050", later
        // trimmed to "05".
        fraction = std::string(static_cast<size_t>(-exponent - 1), '0') + significant;
    }

    const size_t lastNonZero = fraction.find_last_not_of('0');
    // A fraction of zeros alone, or an empty one, is erased whole, so no separator follows.
    fraction.erase(lastNonZero == std::string::npos ? 0 : lastNonZero + 1);

    QString text = QString::fromLatin1(integerPart.data(), static_cast<qsizetype>(integerPart.size()));
    if (!fraction.empty()) {
        text += decimalSeparator;
        text += QString::fromLatin1(fraction.data(), static_cast<qsizetype>(fraction.size()));
    }
    return text;
}

QString ampereText(long double value, int digits, const QString &decimalSeparator)
{
    // The separator counts among the five characters: 1.4535 becomes "1.453 A".
    return plainDecimalText(value, digits, decimalSeparator).left(5) + QStringLiteral(" A");
}

QString peakAmpereText(float peak, const QString &sep)
{
    return ampereText(static_cast<long double>(peak), 10, sep);
}

QString rmsAmpereText(float peak, const QString &sep)
{
    // The product is formed from the float peak, not from its shown text: 2.907 gives "2.055 A".
    return ampereText(rmsCurrent(peak), 15, sep);
}
