#pragma once
// The motor current that the driver settings give, and its text in amperes.
//
// The peak drive current follows from the sense voltage, the sense resistor
// and the current scale; the RMS current is the peak times 1/sqrt(2). All
// intermediate values are kept in x87 extended precision (long double on
// x86-64: 64-bit mantissa, round to nearest); only the peak is rounded to a
// 32-bit float.

#include <QString>

#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::radix == 2,
              "the current calculation needs the x87 80-bit extended format for long double");

// Sense voltage constants in units of 0.1 mV: "310 mV" and "165 mV" full-scale
// sense voltage.
constexpr int32_t HighSenseVoltage = 2907;
constexpr int32_t LowSenseVoltage = 1552;

// Divisor turning the sense voltage constant into volts, and the number of
// current scale steps.
constexpr long double SenseVoltageUnitsPerVolt = 10000.0L;
constexpr long double CurrentScaleSteps = 32.0L;

// Peak current in amperes for a sense voltage constant senseVoltage (0.1 mV units),
// a sense resistor senseResistor (ohm) and a current scale scale (0..31):
//   a = senseVoltage / 10000; b = a / senseResistor; c = (scale + 1) / 32; d = b * c
// each step in extended precision, and only d rounded to float.
// Pure; senseResistor 0 gives infinity.
float computePeakCurrent(int32_t senseVoltage, float senseResistor, int32_t scale);

// 1/sqrt(2) as an extended value: sign 0, biased exponent 0x3FFE, mantissa
// 0xB504F333F9DE6485 (one unit in the last place above the extended value
// nearest to 1/sqrt(2)).
constexpr uint64_t RmsFactorMantissa = 0xB504F333F9DE6485ULL;
constexpr long double RmsFactorValue =
    static_cast<long double>(RmsFactorMantissa) / 18446744073709551616.0L; // / 2^64, exact
extern const long double RmsFactor;

// The RMS current of a peak current: the float peak widened exactly, times
// RmsFactor, the product kept in extended precision.
long double rmsCurrent(float peak);

// The value rounded to `digits` significant decimal digits (correct rounding
// of the exact binary value, ties to even) in plain positional notation:
// the integer digits (a single "0" below 1), then the separator and the
// fraction digits up to the last significant one, trailing zeros of the
// fraction dropped and the separator dropped when no fraction digit remains.
// No sign, no grouping, no exponent. `digits` below 1 counts as 1.
// Meant for finite non-negative values: a negative value is written by its
// magnitude, and a non-finite one as "inf" or "nan".
QString plainDecimalText(long double value, int digits, const QString &decimalSeparator);

// The first five characters of plainDecimalText (cut, not rounded) followed
// by " A".
QString ampereText(long double value, int digits, const QString &decimalSeparator);

// Text of a peak current (10 significant digits) and of its RMS current
// (peak * RmsFactor, 15 significant digits).
QString peakAmpereText(float peak, const QString &sep);
QString rmsAmpereText(float peak, const QString &sep);
