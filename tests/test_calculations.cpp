// The current calculation and its ampere texts, checked against examples and,
// over every three-decimal sense resistor, every current scale and both sense
// voltages, against a reference that works in exact integer arithmetic.

#include "settings/calculations.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using U128 = unsigned __int128;

int bitLength(U128 x)
{
    int n = 0;
    for (; x != 0; x >>= 1)
        ++n;
    return n;
}

// value = mantissa * 2^exponent, exactly.
struct Binary
{
    U128 mantissa;
    int exponent;
};

// Rounds (q + s) * 2^exponent to `bits` significant bits, nearest, ties to
// even, where 0 <= s < 1 is a further fraction known only by whether it is
// zero (sticky). q must have more than `bits` bits.
Binary roundToBits(U128 q, bool sticky, int exponent, int bits)
{
    const int drop = bitLength(q) - bits;
    if (drop < 1)
        qFatal("reference: too few bits to round");
    const U128 low = q & ((U128(1) << drop) - 1);
    const U128 half = U128(1) << (drop - 1);
    U128 m = q >> drop;
    int e = exponent + drop;
    if (low > half || (low == half && (sticky || (m & 1) != 0)))
        ++m;
    if (bitLength(m) > bits) {
        m >>= 1;
        ++e;
    }
    return {m, e};
}

// The float nearest to senseVoltage * (scale + 1) / (10000 * 32 * rsense), rsense
// being the exact value of the float.
Binary referencePeak(int32_t vsense, float rsense, int32_t cs)
{
    int e2 = 0;
    const float f = std::frexp(rsense, &e2); // rsense = f * 2^e2, 0.5 <= f < 1
    const U128 rMantissa = static_cast<U128>(std::ldexp(f, 24)); // exact: 24-bit integer
    const int rExponent = e2 - 24;

    // peak = n / (d * 2^rExponent) = (n / d) * 2^-rExponent
    const U128 n = static_cast<U128>(vsense) * static_cast<U128>(cs + 1);
    const U128 d = U128(10000 * 32) * rMantissa;
    const int shift = std::max(0, 26 + bitLength(d) - bitLength(n));
    if (bitLength(n) + shift > 126)
        qFatal("reference: peak quotient out of range");
    const U128 scaled = n << shift;
    const U128 q = scaled / d;
    const bool sticky = scaled % d != 0;
    return roundToBits(q, sticky, -rExponent - shift, 24);
}

// The extended product of a float peak and the RMS factor.
Binary referenceRms(const Binary &peak)
{
    const U128 product = peak.mantissa * U128(0xB504F333F9DE6485ULL);
    return roundToBits(product, false, peak.exponent - 64, 64);
}

// value rounded to `digits` significant decimal digits (ties to even) in
// plain notation, trailing fraction zeros dropped; "." as separator.
std::string referencePlain(const Binary &value, int digits)
{
    if (value.mantissa == 0)
        qFatal("reference: zero is not handled");
    if (value.exponent >= 0 || value.exponent < -120)
        qFatal("reference: exponent out of range");
    const int k = -value.exponent;
    const U128 mask = (U128(1) << k) - 1;
    U128 integer = value.mantissa >> k;
    U128 fraction = value.mantissa & mask;

    std::string integerDigits;
    for (; integer != 0; integer /= 10)
        integerDigits.insert(integerDigits.begin(), static_cast<char>('0' + static_cast<int>(integer % 10)));
    if (static_cast<int>(integerDigits.size()) > digits)
        qFatal("reference: more integer digits than significant digits");

    std::string all = integerDigits; // integer digits, then fraction digits
    size_t point = integerDigits.size();
    int significant = static_cast<int>(integerDigits.size());
    while (significant < digits) {
        fraction *= 10;
        const int digit = static_cast<int>(fraction >> k);
        fraction &= mask;
        all.push_back(static_cast<char>('0' + digit));
        if (significant > 0 || digit != 0)
            ++significant;
    }

    const U128 half = U128(1) << (k - 1);
    const bool lastOdd = ((all.back() - '0') & 1) != 0;
    if (fraction > half || (fraction == half && lastOdd)) {
        size_t i = all.size();
        while (i > 0 && all[i - 1] == '9')
            all[--i] = '0';
        if (i == 0) {
            all.insert(all.begin(), '1');
            ++point;
        } else {
            ++all[i - 1];
        }
    }

    std::string integerText = all.substr(0, point);
    std::string fractionText = all.substr(point);
    if (integerText.empty())
        integerText = "0";
    while (!fractionText.empty() && fractionText.back() == '0')
        fractionText.pop_back();
    return fractionText.empty() ? integerText : integerText + "." + fractionText;
}

QString referenceAmpere(const Binary &value, int digits)
{
    return QString::fromStdString(referencePlain(value, digits)).left(5) + QStringLiteral(" A");
}

uint32_t floatBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// The exact value of a positive finite float as mantissa * 2^exponent.
Binary binaryOf(float f)
{
    int e = 0;
    const float m = std::frexp(f, &e);
    return {static_cast<U128>(std::ldexp(m, 24)), e - 24};
}

// The exact value of a positive finite long double as a 64-bit mantissa * 2^exponent.
Binary binaryOf(long double x)
{
    int e = 0;
    const long double m = std::frexp(x, &e);
    return {static_cast<U128>(static_cast<uint64_t>(std::ldexp(m, 64))), e - 64};
}

QString describe(int32_t vsense, int r, int32_t cs)
{
    return QStringLiteral("V %1, R 0.%2, CS %3").arg(vsense).arg(r, 3, 10, QLatin1Char('0')).arg(cs);
}

} // namespace

class TestCalculations : public QObject
{
    Q_OBJECT

private slots:
    void rmsFactorBits()
    {
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &RmsFactor, sizeof bytes);
        uint64_t mantissa = 0;
        uint16_t signExponent = 0;
        std::memcpy(&mantissa, bytes, 8);
        std::memcpy(&signExponent, bytes + 8, 2);
        QCOMPARE(mantissa, 0xB504F333F9DE6485ULL);
        QCOMPARE(signExponent, uint16_t(0x3FFE));

        // With t = 2^64 / sqrt(2), t^2 = 2^127: (M - 1)^2 < t^2 puts M - 1 below t,
        // and M (M - 1) >= t^2, i.e. (M - 1/2)^2 > t^2, puts t nearer to M - 1.
        // So M is one unit above the extended value nearest to 1/sqrt(2).
        const U128 m = mantissa;
        const U128 two127 = U128(1) << 127;
        QVERIFY((m - 1) * (m - 1) < two127);
        QVERIFY(m * (m - 1) >= two127);
    }

    void examples_data()
    {
        QTest::addColumn<int>("vsense");
        QTest::addColumn<double>("rsense");
        QTest::addColumn<int>("cs");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("peakDigits"); // 10-digit text, empty: not checked
        QTest::addColumn<QString>("peak");       // empty: not checked
        QTest::addColumn<QString>("rms");        // empty: not checked

        const QString dot = QStringLiteral(".");
        QTest::newRow("start-up drive") << HighSenseVoltage << 0.075 << 5 << dot << "0.7267499566" << "0.726 A" << "0.513 A";
        QTest::newRow("start-up hold") << HighSenseVoltage << 0.075 << 0 << dot << "" << "" << "0.085 A";
        QTest::newRow("comma separator") << HighSenseVoltage << 0.075 << 5 << QStringLiteral(",") << "0,7267499566" << "0,726 A" << "";
        QTest::newRow("165 mV drive") << LowSenseVoltage << 0.075 << 5 << dot << "0.3879999816" << "0.387 A" << "0.274 A";
        QTest::newRow("165 mV hold") << LowSenseVoltage << 0.075 << 0 << dot << "" << "" << "0.045 A";
        QTest::newRow("float peak under 3.876") << HighSenseVoltage << 0.075 << 31 << dot << "" << "3.875 A" << "2.740 A";
        QTest::newRow("largest") << HighSenseVoltage << 0.010 << 31 << dot << "" << "29.07 A" << "20.55 A";
        QTest::newRow("smallest") << LowSenseVoltage << 0.150 << 0 << dot << "" << "0.032 A" << "0.022 A";
        QTest::newRow("just under one") << LowSenseVoltage << 0.010 << 1 << dot << "0.9700000286" << "0.970 A" << "";
        QTest::newRow("R 0.010 scale 4") << LowSenseVoltage << 0.010 << 4 << dot << "" << "2.424 A" << "";
        QTest::newRow("exactly one") << LowSenseVoltage << 0.097 << 19 << dot << "1" << "1 A" << "0.707 A";
        QTest::newRow("one quarter") << LowSenseVoltage << 0.097 << 4 << dot << "" << "0.25 A" << "";
    }

    void examples()
    {
        QFETCH(int, vsense);
        QFETCH(double, rsense);
        QFETCH(int, cs);
        QFETCH(QString, sep);
        QFETCH(QString, peakDigits);
        QFETCH(QString, peak);
        QFETCH(QString, rms);

        const float value = computePeakCurrent(vsense, static_cast<float>(rsense), cs);
        if (!peakDigits.isEmpty())
            QCOMPARE(plainDecimalText(value, 10, sep), peakDigits);
        if (!peak.isEmpty())
            QCOMPARE(peakAmpereText(value, sep), peak);
        if (!rms.isEmpty())
            QCOMPARE(rmsAmpereText(value, sep), rms);
    }

    // Every three-decimal sense resistor 0.010..0.150, every scale, both sense
    // voltages: the peak float, the extended RMS value and both texts.
    void allSettingsAgainstExactReference()
    {
        const QString dot = QStringLiteral(".");
        QStringList peakMismatches;
        QStringList failures;
        for (const int32_t vsense : {HighSenseVoltage, LowSenseVoltage}) {
            for (int r = 10; r <= 150; ++r) {
                const float rsense = static_cast<float>(r / 1000.0);
                for (int32_t cs = 0; cs <= 31; ++cs) {
                    const QString where = describe(vsense, r, cs);
                    const float peak = computePeakCurrent(vsense, rsense, cs);
                    const Binary refPeak = referencePeak(vsense, rsense, cs);
                    const Binary gotPeak = binaryOf(peak);
                    if (gotPeak.mantissa != refPeak.mantissa || gotPeak.exponent != refPeak.exponent) {
                        peakMismatches << QStringLiteral("%1: got %2 (bits %3)")
                                              .arg(where)
                                              .arg(static_cast<double>(peak), 0, 'g', 12)
                                              .arg(floatBits(peak), 8, 16, QLatin1Char('0'));
                        continue;
                    }

                    const Binary refRms = referenceRms(refPeak);
                    const Binary gotRms = binaryOf(rmsCurrent(peak));
                    if (gotRms.mantissa != refRms.mantissa || gotRms.exponent != refRms.exponent)
                        failures << where + QStringLiteral(": RMS value");

                    const QString peakText = peakAmpereText(peak, dot);
                    const QString refPeakText = referenceAmpere(refPeak, 10);
                    if (peakText != refPeakText)
                        failures << QStringLiteral("%1: peak %2, expected %3").arg(where, peakText, refPeakText);

                    const QString rmsText = rmsAmpereText(peak, dot);
                    const QString refRmsText = referenceAmpere(refRms, 15);
                    if (rmsText != refRmsText)
                        failures << QStringLiteral("%1: RMS %2, expected %3").arg(where, rmsText, refRmsText);
                }
            }
        }
        QVERIFY2(peakMismatches.isEmpty(),
                 qPrintable(QStringLiteral("stepwise extended peak differs from the exact rational one in %1 cases:\n")
                                .arg(peakMismatches.size())
                            + peakMismatches.mid(0, 40).join(QLatin1Char('\n'))));
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QStringLiteral("%1 mismatches:\n").arg(failures.size())
                            + failures.mid(0, 40).join(QLatin1Char('\n'))));
    }

    // For the window's settings the peak comes out the same in double
    // arithmetic; these inputs are ones where a double computation rounds
    // to the neighbouring float while the extended steps do not.
    void extendedWhereDoubleDiffers_data()
    {
        QTest::addColumn<int>("vsense");
        QTest::addColumn<quint32>("rsenseBits");
        QTest::addColumn<int>("cs");
        QTest::addColumn<quint32>("doubleBits"); // what double steps would give

        QTest::newRow("rounds down in double") << 605 << quint32(0x3c26b50b) << 31 << quint32(0x40be4530);
        QTest::newRow("rounds up in double") << 3169 << quint32(0x3deca361) << 17 << quint32(0x3fc5782c);
    }

    void extendedWhereDoubleDiffers()
    {
        QFETCH(int, vsense);
        QFETCH(quint32, rsenseBits);
        QFETCH(int, cs);
        QFETCH(quint32, doubleBits);

        const float rsense = std::bit_cast<float>(rsenseBits);
        const Binary ref = referencePeak(vsense, rsense, cs);
        const float expected = std::ldexp(static_cast<float>(static_cast<uint32_t>(ref.mantissa)), ref.exponent);
        QVERIFY(floatBits(expected) != doubleBits);
        QCOMPARE(floatBits(computePeakCurrent(vsense, rsense, cs)), floatBits(expected));
    }

    void plainText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("ampere");

        QTest::newRow("zero") << 0.0 << 10 << "0" << "0 A";
        QTest::newRow("one") << 1.0 << 10 << "1" << "1 A";
        QTest::newRow("half") << 0.5 << 15 << "0.5" << "0.5 A";
        QTest::newRow("carry into integer") << 0.99999999996 << 10 << "1" << "1 A";
        QTest::newRow("carry adds a digit") << 9.99999999996 << 10 << "10" << "10 A";
        QTest::newRow("carry below one") << 0.0999999999996 << 10 << "0.1" << "0.1 A";
        QTest::newRow("integer padded") << 123456789012.0 << 10 << "123456789000" << "12345 A";
        QTest::newRow("cut at integer") << 12345.678 << 10 << "12345.678" << "12345 A";
        QTest::newRow("leading fraction zeros") << 0.0000123 << 10 << "0.0000123" << "0.000 A";
        QTest::newRow("tie to even down") << 0.125 << 2 << "0.12" << "0.12 A";
        QTest::newRow("tie to even up") << 0.375 << 2 << "0.38" << "0.38 A";
        QTest::newRow("digits below one count as one") << 2.5 << 0 << "2" << "2 A";
        QTest::newRow("negative by magnitude") << -0.5 << 10 << "0.5" << "0.5 A";
    }

    void plainText()
    {
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(QString, plain);
        QFETCH(QString, ampere);
        QCOMPARE(plainDecimalText(value, digits, QStringLiteral(".")), plain);
        QCOMPARE(ampereText(value, digits, QStringLiteral(".")), ampere);
    }
};

QTEST_GUILESS_MAIN(TestCalculations)
#include "test_calculations.moc"
