#include "settings/chopper_tuning.h"

#include "settings/motor_quantity.h"
#include "settings/regional.h"
#include "settings/shown_text.h"
#include "settings/typed_number.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// isfinite turns away infinities and NaN as well, so the divisions further down get neither from a
// checked value.
bool positive(double value)
{
    return std::isfinite(value) && value > 0;
}

// Finds the position by exact match, with no rounding to a neighbour: 36 gives 2, while 20 gives
// -1.
int blankItemOf(int clocks)
{
    const auto found = std::find(std::begin(BlankClockItems), std::end(BlankClockItems), clocks);
    return found == std::end(BlankClockItems) ? -1 : int(found - std::begin(BlankClockItems));
}

// A figure in a text, with the regional decimal separator as the current
// displays have it, so that a text holds one separator.
QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(u'.', decimalSeparator());
}

// A figure as it was given, as short as it reads back.
QString figure(double value)
{
    return QString::number(value, 'g', 12).replace(u'.', decimalSeparator());
}

// The lowest chopper frequency (of 1 kHz or more) whose off time is at most
// `offTime`: TOFF <= k for ceil(f_CLK / f) <= 4 (32 k + 24).
double chopperHertzFor(int offTime, double clockHertz)
{
    return std::max(std::ceil(clockHertz / (128.0 * offTime + 96)), 1000.0);
}

}  // namespace

QString tuningProblem(const MotorConstants &motor, const TuningOptions &options, MotorField *field)
{
    MotorField none = MotorField::None;
    MotorField &which = field ? *field : none;
    const auto refuse = [&](MotorField f, const QString &why) {
        which = f;
        return why;
    };
    // A figure above the most taken, named with its unit and the limit.
    const auto tooLarge = [&](MotorField f, const char *what, double value, double most, const char *unit) {
        return refuse(f, QStringLiteral("%1: %2 %3 is more than any motor's (up to %4 %3)")
                             .arg(QLatin1String(what), figure(value), QLatin1String(unit), figure(most)));
    };
    which = MotorField::None;
    if (!positive(motor.supplyVolts))
        return refuse(MotorField::Supply, QStringLiteral("supply voltage: a positive number of volts, e.g. 24"));
    if (motor.supplyVolts > SupplyMost)
        return tooLarge(MotorField::Supply, "supply voltage", motor.supplyVolts, SupplyMost, "V");
    if (!positive(motor.resistanceOhms))
        return refuse(MotorField::Resistance, QStringLiteral("coil resistance: a positive number of ohms, e.g. %1").arg(figure(1.4)));
    if (motor.resistanceOhms > ResistanceMost)
        return tooLarge(MotorField::Resistance, "coil resistance", motor.resistanceOhms, ResistanceMost, "ohm");
    if (!positive(motor.inductanceMillihenries))
        return refuse(MotorField::Inductance,
                      QStringLiteral("coil inductance: a positive number of millihenries, e.g. 3mH"));
    // 0.003 is the inductance in henries, 3000 in µH.
    if (motor.inductanceMillihenries < InductanceLeast || motor.inductanceMillihenries > InductanceMost)
        return refuse(MotorField::Inductance,
                      QStringLiteral("coil inductance: %1 mH is %2 a motor's coil has (%3 to %4 mH): did you mean mH?")
                          .arg(figure(motor.inductanceMillihenries),
                               motor.inductanceMillihenries < InductanceLeast ? QStringLiteral("less than")
                                                                               : QStringLiteral("more than"),
                               figure(InductanceLeast), figure(InductanceMost)));
    if (!positive(motor.currentAmperes))
        return refuse(MotorField::Current, QStringLiteral("rated current: a positive number of amperes RMS, e.g. %1").arg(figure(1.5)));
    if (motor.currentAmperes > CurrentMost)
        return tooLarge(MotorField::Current, "rated current", motor.currentAmperes, CurrentMost, "A RMS");
    if (!positive(options.clockHertz) || options.clockHertz > 1e9)
        return refuse(MotorField::Clock, QStringLiteral("clock: %1 MHz is no clock of a chip (above 0 up to 1000 MHz, "
                                                        "e.g. 15MHz or 15000000Hz)")
                                             .arg(figure(options.clockHertz / 1e6)));
    // Below 1 kHz the off time is long past its largest; above a
    // hundredth of the clock a cycle has too few clocks for its phases.
    if (!(options.chopperHertz >= 1000 && options.chopperHertz <= options.clockHertz / 100))
        return refuse(MotorField::Frequency,
                      QStringLiteral("chopper frequency: %1 kHz is not 1 kHz to a hundredth of the clock (%2 kHz), "
                                     "e.g. 20k")
                          .arg(figure(options.chopperHertz / 1000), figure(options.clockHertz / 1e5)));
    if (blankItemOf(options.blankClocks) < 0)
        return refuse(MotorField::Blank, QStringLiteral("blank time: 16, 24, 36 or 54 clocks"));
    if (options.holdAmperes && !positive(*options.holdAmperes))
        return refuse(MotorField::Hold, QStringLiteral("hold current: a positive number of amperes RMS, or none"));
    if (options.holdAmperes && *options.holdAmperes > CurrentMost)
        return tooLarge(MotorField::Hold, "hold current", *options.holdAmperes, CurrentMost, "A RMS");
    return {};
}

ChopperTiming chopperTiming(const MotorConstants &motor, const TuningOptions &options, double runAmperes)
{
    ChopperTiming timing;
    const double clock = options.clockHertz;
    const double henries = motor.inductanceMillihenries / 1000;
    timing.blankItem = blankItemOf(options.blankClocks);

    // Two slow decay phases take about half of a cycle of n clocks.
    const double cycleClocks = std::ceil(clock / options.chopperHertz);
    timing.offTime = std::clamp(int(std::ceil(std::max(cycleClocks / 4 - 24, 0.0) / 32)), 1, 15);
    const double offClocks = 12 + 32.0 * timing.offTime;
    timing.offMicroseconds = offClocks / clock * 1e6;
    timing.blankMicroseconds = options.blankClocks / clock * 1e6;

    const double blankRipple = motor.supplyVolts * (options.blankClocks / clock) / henries;
    const double slowDecayRipple = 2 * motor.resistanceOhms * runAmperes * (offClocks / clock) / henries;
    timing.blankRippleMilliamperes = blankRipple * 1000;
    timing.slowDecayRippleMilliamperes = slowDecayRipple * 1000;

    const double steps = std::max(0.5 + (blankRipple + slowDecayRipple) * 496 / runAmperes - 8, -2.0);
    timing.hysteresisSteps = steps > 1e6 ? 1000000 : int(std::ceil(steps));
    const int total = std::min(timing.hysteresisSteps, HysteresisStepsMost);
    timing.hysteresisStart = std::clamp(total, 1, 8);
    timing.hysteresisEnd = std::min(total - timing.hysteresisStart, 12);
    timing.hysteresisMilliamperes = (timing.hysteresisStart + timing.hysteresisEnd + 8) * runAmperes / 496 * 1000;

    // The frequency is that of the cycle the plot draws: the off time is
    // chosen as though the two slow decays were half of the cycle, but the
    // on phase and the fast decay last as the coil's slopes and the window
    // make them, so the cycle the chip runs is rarely of the frequency asked.
    MotorConstants run = motor;
    run.currentAmperes = runAmperes;
    const ChopperCurve cycle = chopperCurve(
        {run, clock, timing.blankItem, timing.offTime, timing.hysteresisStart, timing.hysteresisEnd});
    timing.chopperKilohertz = 1000 / cycle.periodMicroseconds();
    return timing;
}

std::optional<ChopperTuning> proposeTuning(const SettingsModel &model, const MotorConstants &motor,
                                           const TuningOptions &options, QString *problem, MotorField *field)
{
    MotorField none = MotorField::None;
    MotorField &which = field ? *field : none;
    *problem = tuningProblem(motor, options, &which);
    if (!problem->isEmpty())
        return std::nullopt;
    ChopperTuning tuning{motor, options, {}, {}, 0, 0, {}, {}, false};
    // The currents as the motor current dialog chooses them, on a copy: the
    // drive current may change the range the hold current is chosen in.
    SettingsModel copy = model;
    std::optional<CurrentChoice> drive = chooseDriveCurrent(copy, motor.currentAmperes, problem);
    // A rated current is the most the motor takes: above what the board
    // gives, the motor runs at the board's largest current.
    const CurrentChoice largest{0, 31};   // "310 mV", scale 31
    const long double most = rmsOf(copy, largest.senseVoltageItem, largest.scale);
    if (!drive && milliamperes(motor.currentAmperes) > milliamperes(most)) {
        drive = largest;
        tuning.belowRating = QStringLiteral("the motor runs %1 A below its rated %2 A RMS: %3 RMS is the most a sense "
                                            "resistor of %4 ohm gives")
                                 .arg(number(double(milliamperes(motor.currentAmperes) - milliamperes(most)) / 1000, 3),
                                      number(motor.currentAmperes, 3), shownAmperes(most),
                                      copy.senseResistorOhmsText());
    }
    if (!drive) {
        which = MotorField::Current;
        *problem = QStringLiteral("rated current: ") + *problem;
        return std::nullopt;
    }
    QString holdKept;   // the hold current is chosen below, on the drive's range
    applyDriveCurrent(copy, *drive, &holdKept);
    tuning.drive = *drive;
    const long double run = rmsOf(copy, drive->senseVoltageItem, drive->scale);
    tuning.runAmperes = double(run);

    // The supply must drive the peak of the run current through the coil.
    const double resistiveVolts = motor.resistanceOhms * tuning.runAmperes * std::sqrt(2.0);
    if (motor.supplyVolts <= resistiveVolts) {
        which = MotorField::Supply;
        *problem = QStringLiteral("supply voltage: %1 V is not above the %2 V that the peak of %3 RMS takes through "
                                  "the coil's %4 ohm (R * I_peak)")
                       .arg(figure(motor.supplyVolts), number(resistiveVolts, 2), shownAmperes(run),
                            figure(motor.resistanceOhms));
        return std::nullopt;
    }

    std::optional<CurrentChoice> hold
        = chooseHoldCurrent(copy, options.holdAmperes.value_or(tuning.runAmperes / 2), problem);
    // Half the run current is no one's figure: below the least the board
    // gives, the hold current is the least of the drive's range.
    if (!hold && !options.holdAmperes) {
        hold = CurrentChoice{drive->senseVoltageItem, 0};
        tuning.holdAtLeast = true;
    }
    if (!hold) {
        which = MotorField::Hold;
        *problem = QStringLiteral("hold current: ") + *problem;
        return std::nullopt;
    }
    tuning.hold = *hold;
    tuning.holdAmperes = double(rmsOf(copy, hold->senseVoltageItem, hold->scale));
    tuning.timing = chopperTiming(motor, options, tuning.runAmperes);
    problem->clear();
    return tuning;
}

QStringList ChopperTuning::reasons() const
{
    const ChopperTiming &t = timing;
    const QString run = shownAmperes(runAmperes) + QStringLiteral(" RMS");
    return {
        drive.senseVoltageItem == 1
            ? QStringLiteral("vsense=165: the range with the finer step reaches %1 A RMS").arg(number(motor.currentAmperes, 3))
            : QStringLiteral("vsense=310: the 165 mV range does not reach %1 A RMS").arg(number(motor.currentAmperes, 3)),
        belowRating.isEmpty()
            ? QStringLiteral("cs.drive=%1: %2, the largest current not above the rated %3 A")
                  .arg(drive.scale)
                  .arg(run, number(motor.currentAmperes, 3))
            : QStringLiteral("cs.drive=%1: %2").arg(drive.scale).arg(belowRating),
        QStringLiteral("cs.hold=%1: %2 RMS, %3")
            .arg(hold.scale)
            .arg(shownAmperes(holdAmperes),
                 options.holdAmperes ? QStringLiteral("the largest not above the %1 A asked").arg(number(*options.holdAmperes, 3))
                 : holdAtLeast       ? QStringLiteral("the least the board gives (half the run current is less)")
                                     : QStringLiteral("the largest not above half the run current")),
        QStringLiteral("chm=spreadcycle: the chopper mode the hysteresis sets"),
        QStringLiteral("tbl=%1: %2 us blank time").arg(BlankClockItems[t.blankItem]).arg(number(t.blankMicroseconds, 2)),
        QStringLiteral("toff=%1: t_OFF %2 us, chopper about %3 kHz for the %4 kHz asked")
            .arg(t.offTime)
            .arg(number(t.offMicroseconds, 2), number(t.chopperKilohertz, 1), number(options.chopperHertz / 1000, 1)),
        QStringLiteral("hdec=16: the fastest hysteresis decrement"),
        QStringLiteral("hstrt=%1, hend=%2: a hysteresis of %3 mA for a ripple of %4 mA in the blank time and %5 mA "
                       "in the slow decay (h = %6)")
            .arg(t.hysteresisStart)
            .arg(t.hysteresisEnd)
            .arg(number(t.hysteresisMilliamperes, 1), number(t.blankRippleMilliamperes, 1),
                 number(t.slowDecayRippleMilliamperes, 1))
            .arg(t.hysteresisSteps),
    };
}

QStringList tunedSettingNames()
{
    return {QStringLiteral("vsense"), QStringLiteral("cs.drive"), QStringLiteral("cs.hold"), QStringLiteral("chm"),
            QStringLiteral("tbl"),    QStringLiteral("toff"),     QStringLiteral("hdec"),    QStringLiteral("hstrt"),
            QStringLiteral("hend")};
}

int ChopperTuning::leastHysteresisSteps() const
{
    // The blank time's ripple grows with the supply, the slow decay's with
    // the off time; the supply must stay above what drives the peak.
    MotorConstants least = motor;
    least.supplyVolts = motor.resistanceOhms * runAmperes * std::sqrt(2.0);
    TuningOptions shortest = options;
    shortest.blankClocks = BlankClockItems[0];
    shortest.chopperHertz = chopperHertzFor(1, options.clockHertz);
    return chopperTiming(least, shortest, runAmperes).hysteresisSteps;
}

QString ChopperTuning::warning() const
{
    if (!timing.beyondRange())
        return {};
    const ChopperTiming &t = timing;
    QString needs = QStringLiteral("The ripple needs a hysteresis of %1 steps, more than the chip's %2: ")
                        .arg(t.hysteresisSteps)
                        .arg(HysteresisStepsMost);
    // Where no setting and no supply brings it into the chip's range, the
    // advice below lowers the ripple but cannot be enough: that comes first.
    if (const int least = leastHysteresisSteps(); least > HysteresisStepsMost)
        needs.prepend(QStringLiteral("The chip cannot hold this motor: a coil of %1 mH and %2 ohm needs a hysteresis "
                                     "of %3 steps even at the shortest blank time and off time (%4 clocks, toff 1) "
                                     "and at any supply voltage; it takes a coil of a higher inductance or a lower "
                                     "resistance. ")
                          .arg(figure(motor.inductanceMillihenries), figure(motor.resistanceOhms))
                          .arg(least)
                          .arg(BlankClockItems[0]));
    const QString ripple = number(t.blankRippleMilliamperes + t.slowDecayRippleMilliamperes, 1);
    // Each advice lowers the ripple that dominates and leaves the other as
    // it is, so following it never needs more hysteresis.
    if (t.blankRippleMilliamperes >= t.slowDecayRippleMilliamperes) {
        QString advice = QStringLiteral("a lower supply voltage lowers it");
        if (t.blankItem > 0) {
            TuningOptions shorter = options;
            shorter.blankClocks = BlankClockItems[t.blankItem - 1];
            advice = QStringLiteral("a shorter blank time (%1 clocks: h = %2) or a lower supply voltage lowers it")
                         .arg(shorter.blankClocks)
                         .arg(chopperTiming(motor, shorter, runAmperes).hysteresisSteps);
        }
        return needs + QStringLiteral("%1 mA of its %2 mA is the blank time's (V * t_BLANK / L); %3.")
                           .arg(number(t.blankRippleMilliamperes, 1), ripple, advice);
    }
    QString advice = QStringLiteral("the off time is the shortest already: it needs a coil of a higher inductance or a "
                                    "lower resistance");
    if (t.offTime > 1) {
        TuningOptions faster = options;
        faster.chopperHertz = chopperHertzFor(t.offTime - 1, options.clockHertz);
        advice = QStringLiteral("a higher chopper frequency, that is a shorter off time, lowers it (%1 kHz: toff %2, "
                                "h = %3)")
                     .arg(number(faster.chopperHertz / 1000, 1))
                     .arg(t.offTime - 1)
                     .arg(chopperTiming(motor, faster, runAmperes).hysteresisSteps);
    }
    return needs + QStringLiteral("%1 mA of its %2 mA is the slow decay's (2 * R * I * t_OFF / L); %3.")
                       .arg(number(t.slowDecayRippleMilliamperes, 1), ripple, advice);
}

void SettingsModel::applyTuning(const ChopperTuning &tuning)
{
    // As the user would set them: the currents through the motor current
    // rules, spreadCycle first so that its own hysteresis fields are the
    // ones set, then the timing.
    QString otherKept;   // each current is set here, so what the other keeps is not said
    // Drive goes before hold, the order in which proposeTuning chose them; the hold scale was
    // picked against this drive scale and range.
    applyDriveCurrent(*this, tuning.drive, &otherKept);
    applyHoldCurrent(*this, tuning.hold, &otherKept);
    // hysteresisEndRule files its value under the mode in force, and chopperModeRule reloads the
    // end value from the new mode's shadow word, so an end set before the switch would not carry
    // over.
    pickItem(chopperMode, 0);
    pickItem(blankTime, tuning.timing.blankItem);
    editSpin(offTime, tuning.timing.offTime);
    pickItem(hysteresisDecrement, 0);
    editSpin(hysteresisStart, tuning.timing.hysteresisStart);
    editSpin(hysteresisEnd, tuning.timing.hysteresisEnd);
    motor = tuning.motor;
}

ChopperCurve chopperCurve(const ChopperCycle &cycle)
{
    ChopperCurve curve;
    const double henries = cycle.motor.inductanceMillihenries / 1000;
    const double peakAmperes = cycle.motor.currentAmperes * std::sqrt(2.0);   // the top of the sine wave
    const double peak = peakAmperes * 1000;   // mA
    const double resistive = cycle.motor.resistanceOhms * peakAmperes;
    // mA per µs.
    curve.riseSlope = (cycle.motor.supplyVolts - resistive) / henries / 1000;
    curve.slowDecaySlope = resistive / henries / 1000;
    curve.fastDecaySlope = (cycle.motor.supplyVolts + resistive) / henries / 1000;
    const double rise = curve.riseSlope, slowFall = curve.slowDecaySlope, fastFall = curve.fastDecaySlope;
    const double blank = BlankClockItems[std::clamp(cycle.blankItem, 0, 3)] / cycle.clockHertz * 1e6;
    const double off = (12 + 32.0 * cycle.offTime) / cycle.clockHertz * 1e6;
    const double window = (cycle.hysteresisStart + cycle.hysteresisEnd + 8) * peak / 496;
    curve.peakMilliamperes = peak;
    curve.bandBottom = peak - window / 2;
    curve.bandTop = peak + window / 2;

    // The slopes are the coil's at the peak current. A decay that would
    // take the current below zero ends there: the slow decay only lets the
    // current die away, and a coil whose current falls so far (a tiny
    // inductance) is far from the cycle the chip means to run.
    double t = 0;
    double i = std::max(curve.bandBottom - slowFall * off, 0.0);   // the end of the second slow decay
    curve.points.push_back({t, i});
    const auto phase = [&](double duration, double slope) {
        if (slope < 0 && i + slope * duration < 0) {
            if (const double toZero = i / -slope; toZero > 0)
                curve.points.push_back({t + toZero, 0});
            t += duration;
            i = 0;
        } else {
            t += duration;
            i += slope * duration;
        }
        curve.points.push_back({t, i});
    };
    // On: at least the blank time, then until the top of the window.
    phase(rise > 0 ? std::max(blank, (curve.bandTop - i) / rise) : blank, rise);
    curve.onEnds = t;
    phase(off, -slowFall);
    // Fast decay: at least the blank time, then down to the bottom.
    phase(std::max(blank, (i - curve.bandBottom) / fastFall), -fastFall);
    curve.fastDecayEnds = t;
    phase(off, -slowFall);
    return curve;
}

std::optional<ChopperCycle> modelCycle(const SettingsModel &model, const MotorConstants &motor, double clockHertz,
                                       QString *why)
{
    why->clear();
    if (model.offTime.value == 0)
        *why = QStringLiteral("off time 0: the driver is off");
    else if (model.chopperMode.index != 0)
        *why = QStringLiteral("constant off time: the plot draws spreadCycle");
    else if (model.blankTime.index < 0)
        *why = QStringLiteral("no blank time");
    if (!why->isEmpty())
        return std::nullopt;
    return ChopperCycle{motor, clockHertz, model.blankTime.index, model.offTime.value, model.hysteresisStart.value,
                        model.hysteresisEnd.value};
}

PlotAxis roundAxis(double least, double most, int mostTicks)
{
    PlotAxis axis;
    mostTicks = std::max(mostTicks, 3);   // a span across 0 needs 3
    if (!(most > least)) {
        const double half = std::max(std::abs(least) * 0.05, 0.5);
        least -= half;
        most += half;
    }
    // The smallest step of 1, 2 or 5 times a power of ten that needs no
    // more than mostTicks ticks.
    double power = std::pow(10.0, std::floor(std::log10((most - least) / (mostTicks - 1))));
    for (;; power *= 10) {
        bool found = false;
        for (double mantissa : {1.0, 2.0, 5.0}) {
            const double step = mantissa * power;
            const double first = std::floor(least / step), last = std::ceil(most / step);
            if (last - first + 1 <= mostTicks) {
                axis.step = step;
                axis.least = first * step;
                axis.most = last * step;
                for (double k = first; k <= last; ++k)
                    axis.ticks.push_back(k * step);
                found = true;
                break;
            }
        }
        if (found)
            return axis;
    }
}

std::optional<ChopperPlotFrame> chopperPlotFrame(const std::vector<ChopperCurve> &curves)
{
    double tMost = 0, iLeast = HUGE_VAL, iMost = -HUGE_VAL;
    for (const ChopperCurve &curve : curves) {
        for (const ChopperCurve::Point &p : curve.points) {
            tMost = std::max(tMost, p.microseconds);
            iLeast = std::min(iLeast, p.milliamperes);
            iMost = std::max(iMost, p.milliamperes);
        }
        iLeast = std::min(iLeast, curve.bandBottom);
        iMost = std::max(iMost, curve.bandTop);
    }
    if (curves.empty() || !std::isfinite(tMost) || !std::isfinite(iLeast) || !std::isfinite(iMost) || tMost > 1e9
        || iMost - iLeast > 1e12)
        return std::nullopt;
    return ChopperPlotFrame{roundAxis(0, tMost, 8), roundAxis(iLeast, iMost, 7)};
}

const char *const MotorTextForm
    = "supply=VOLTS[V],resistance=OHMS[ohm],inductance=MILLIHENRIES[mH|uH|H],current=AMPERES[A]"
      "[,frequency=HERTZ[k|M],blank=16|24|36|54,clock=HERTZ[k|M],hold=AMPERES], e.g. "
      "supply=24,resistance=1.4,inductance=3.0mH,current=1.5";

std::optional<MotorSetup> readMotorText(const QString &text, QString *problem)
{
    MotorSetup setup;
    const auto refuse = [&](const QString &why) {
        *problem = QStringLiteral("--motor %1: %2; give %3.").arg(quotedArgument(text), why, QLatin1String(MotorTextForm));
        return std::nullopt;
    };
    struct Key
    {
        const char *name;
        MotorQuantity quantity;
        bool required;
    };
    static const Key keys[] = {
        {"supply", MotorQuantity::Voltage, true},      {"resistance", MotorQuantity::Resistance, true},
        {"inductance", MotorQuantity::Inductance, true}, {"current", MotorQuantity::Current, true},
        {"frequency", MotorQuantity::Frequency, false}, {"clock", MotorQuantity::Frequency, false},
        {"hold", MotorQuantity::Current, false},       {"blank", MotorQuantity::Frequency, false},
    };
    // The keys are apart by commas, and a comma may be a value's decimal
    // separator: a part that starts with a digit and is no NAME=VALUE goes
    // on with the value before it ("current=0,5").
    QStringList parts;
    for (const QString &part : text.split(u',')) {
        if (!parts.isEmpty() && !part.contains(u'=') && !part.isEmpty() && part.at(0).isDigit()
            && parts.constLast().contains(u'='))
            parts.last() += u',' + part;
        else
            parts << part;
    }
    bool seen[std::size(keys)] = {};
    for (const QString &part : std::as_const(parts)) {
        const qsizetype equals = part.indexOf(u'=');
        const QString name = part.left(equals).trimmed().toLower();
        const QString value = equals < 0 ? QString() : part.mid(equals + 1);
        size_t k = 0;
        while (k < std::size(keys) && name != QLatin1String(keys[k].name))
            ++k;
        if (equals < 0 || k == std::size(keys))
            return refuse(equals < 0 ? QStringLiteral("'%1' is not NAME=VALUE").arg(quotedArgument(part))
                                     : QStringLiteral("there is no '%1'").arg(quotedArgument(name)));
        if (seen[k])
            return refuse(QStringLiteral("%1 is given twice").arg(name));
        seen[k] = true;
        if (name == QStringLiteral("blank")) {
            const std::optional<double> read = readTypedNumber(value);
            if (!read || *read != std::floor(*read) || std::abs(*read) > 1000)
                return refuse(QStringLiteral("blank takes 16, 24, 36 or 54"));
            setup.options.blankClocks = int(*read);
            continue;
        }
        QString why;
        const std::optional<double> read = readMotorQuantity(value, keys[k].quantity, 1, CommandLineSeparators, &why);
        if (!read)
            return refuse(QStringLiteral("%1: %2").arg(name, why));
        if (name == QStringLiteral("supply"))
            setup.motor.supplyVolts = *read;
        else if (name == QStringLiteral("resistance"))
            setup.motor.resistanceOhms = *read;
        else if (name == QStringLiteral("inductance"))
            setup.motor.inductanceMillihenries = *read;
        else if (name == QStringLiteral("current"))
            setup.motor.currentAmperes = *read;
        else if (name == QStringLiteral("hold"))
            setup.options.holdAmperes = *read;
        else if (name == QStringLiteral("frequency"))
            setup.options.chopperHertz = *read;
        else
            setup.options.clockHertz = *read;
    }
    for (size_t k = 0; k < std::size(keys); ++k)
        if (keys[k].required && !seen[k])
            return refuse(QStringLiteral("%1 is missing").arg(QLatin1String(keys[k].name)));
    if (const QString why = tuningProblem(setup.motor, setup.options); !why.isEmpty())
        return refuse(why);
    return setup;
}
