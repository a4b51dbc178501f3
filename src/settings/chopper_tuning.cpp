/*
 * Turns a motor's constants into current scales and spreadCycle settings, writes them into a
 * settings model, traces the coil current over one chopper cycle and reads the constants from a
 * text. tuningProblem is the gate: readMotorText and proposeTuning both go through it before any
 * timing is worked out. proposeTuning tries the currents on a copy, so the caller's model changes
 * only when applyTuning puts the proposal into it. reasons and warning put a finished proposal
 * into words. chopperCurve uses the same window formula as chopperTiming, and modelCycle feeds it
 * the settings a model already holds.
 */
#include "settings/chopper_tuning.h"

#include "register/text.h"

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

// QString::number writes a point as the decimal separator whatever the locale.
QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

}  // namespace

// Checks run in order and the first failure is the one reported.
QString tuningProblem(const MotorConstants &motor, const TuningOptions &options)
{
    if (!positive(motor.supplyVolts))
        return QStringLiteral("the supply voltage must be a positive number of volts");
    if (!positive(motor.resistanceOhms))
        return QStringLiteral("the coil resistance must be a positive number of ohms");
    if (!positive(motor.inductanceMillihenries))
        return QStringLiteral("the coil inductance must be a positive number of millihenries");
    if (!positive(motor.currentAmperes))
        return QStringLiteral("the rated current must be a positive number of amperes RMS");
    // The clock comes before the chopper frequency because it sets that limit: 15 MHz allows up to
    // 150 kHz. The 1e9 ceiling with the 1 kHz floor keeps a cycle to a million clocks at most,
    // which fits the int conversion in chopperTiming.
    if (!positive(options.clockHertz) || options.clockHertz > 1e9)
        return QStringLiteral("the clock must be a positive frequency");
    // Below 1 kHz the off time is long past its largest; above a
    // hundredth of the clock a cycle has too few clocks for its phases.
    if (!(options.chopperHertz >= 1000 && options.chopperHertz <= options.clockHertz / 100))
        return QStringLiteral("the chopper frequency is 1 kHz to a hundredth of the clock (e.g. 20k)");
    // chopperTiming stores this same lookup as blankItem and reasons() indexes the table with it,
    // so a -1 has to be stopped here.
    if (blankItemOf(options.blankClocks) < 0)
        return QStringLiteral("the blank time is 16, 24, 36 or 54 clocks");
    // No hold current is fine, as proposeTuning then takes half the run current; a given zero is
    // refused.
    if (options.holdAmperes && !positive(*options.holdAmperes))
        return QStringLiteral("the hold current must be a positive number of amperes RMS");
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
    // At 15 MHz and 20 kHz a cycle is 750 clocks: 750 / 4 - 24 = 163.5, over 32 is 5.1, rounded up
    // to 6. The lower clamp matters at high frequencies, because TOFF 0 would switch the driver
    // off.
    timing.offTime = std::clamp(int(std::ceil(std::max(cycleClocks / 4 - 24, 0.0) / 32)), 1, 15);
    const double offClocks = 12 + 32.0 * timing.offTime;
    timing.offMicroseconds = offClocks / clock * 1e6;
    timing.blankMicroseconds = options.blankClocks / clock * 1e6;
    // The TOFF formula solved for the frequency. Since TOFF was rounded up, the result usually
    // lies below the one asked: TOFF 6 is 204 clocks, so 15 MHz / (4 * 216) is about 17.4 kHz for
    // 20 kHz asked.
    timing.chopperKilohertz = clock / (4 * (offClocks + 12)) / 1000;

    // Volts times seconds over henries gives amperes; both ripples stay in amperes until the
    // fields take them in mA.
    const double blankRipple = motor.supplyVolts * (options.blankClocks / clock) / henries;
    const double slowDecayRipple = 2 * motor.resistanceOhms * runAmperes * (offClocks / clock) / henries;
    timing.blankRippleMilliamperes = blankRipple * 1000;
    timing.slowDecayRippleMilliamperes = slowDecayRipple * 1000;

    // With 24 V, 1.4 ohm, 3 mH, 1.5 A, 24 blank clocks and TOFF 6 the ripples are 12.8 and 19.04
    // mA. Then 0.5 + 0.03184 * 496 / 1.5 - 8 is about 3.03, so h is 4.
    const double steps = std::max(0.5 + (blankRipple + slowDecayRipple) * 496 / runAmperes - 8, -2.0);
    // The cap comes before the conversion, since turning a double beyond the int range into an int
    // is undefined. The uncapped-by-chip value is kept for beyondRange().
    timing.hysteresisSteps = steps > 1e6 ? 1000000 : int(std::ceil(steps));
    const int total = std::min(timing.hysteresisSteps, HysteresisStepsMost);
    // The start takes as much as it can and the end gets the rest, so the two always add up to
    // total: 4 splits into 4 and 0, 14 into 8 and 6, and the least, -2, into 1 and -3.
    timing.hysteresisStart = std::clamp(total, 1, 8);
    timing.hysteresisEnd = std::min(total - timing.hysteresisStart, 12);
    timing.hysteresisMilliamperes = (timing.hysteresisStart + timing.hysteresisEnd + 8) * runAmperes / 496 * 1000;
    return timing;
}

// problem must point to a string, as it is written on every path: the reason on refusal, empty on
// success.
std::optional<ChopperTuning> proposeTuning(const SettingsModel &model, const MotorConstants &motor,
                                           const TuningOptions &options, QString *problem)
{
    *problem = tuningProblem(motor, options);
    if (!problem->isEmpty())
        return std::nullopt;
    // The initializers follow the field order of ChopperTuning, so a field added or moved there
    // must be matched here.
    ChopperTuning tuning{motor, options, {}, {}, 0, 0, {}};
    // The currents as the motor current dialog chooses them, on a copy: the
    // drive current may change the range the hold current is chosen in.
    SettingsModel copy = model;
    const std::optional<CurrentChoice> drive = chooseDriveCurrent(copy, motor.currentAmperes, problem);
    if (!drive) {
        *problem = QStringLiteral("rated current: ") + *problem;
        return std::nullopt;
    }
    QString holdKept;   // the hold current is chosen below, on the drive's range
    // chooseHoldCurrent reads the range and the drive scale from the model it gets, so the drive
    // choice has to be in the copy before the hold current is chosen.
    applyDriveCurrent(copy, *drive, &holdKept);
    tuning.drive = *drive;
    // From here on the current that the chosen scale really gives counts, not the rated one; the
    // default hold current and the timing both build on it.
    tuning.runAmperes = double(rmsOf(copy, drive->senseVoltageItem, drive->scale));
    // The default of half the run current can be refused too, when it is below what scale 0 gives.
    const std::optional<CurrentChoice> hold
        = chooseHoldCurrent(copy, options.holdAmperes.value_or(tuning.runAmperes / 2), problem);
    if (!hold) {
        *problem = QStringLiteral("hold current: ") + *problem;
        return std::nullopt;
    }
    tuning.hold = *hold;
    tuning.holdAmperes = double(rmsOf(copy, hold->senseVoltageItem, hold->scale));
    tuning.timing = chopperTiming(motor, options, tuning.runAmperes);
    problem->clear();
    return tuning;
}

// The chm and hdec lines are fixed text for what applyTuning sets, so the two must change
// together. Each arg call fills the lowest markers still open, so the calls must stay in marker
// order.
QStringList ChopperTuning::reasons() const
{
    const ChopperTiming &t = timing;
    return {
        drive.senseVoltageItem == 1
            ? QStringLiteral("vsense=165: the range with the finer step reaches %1 A RMS").arg(number(motor.currentAmperes, 3))
            : QStringLiteral("vsense=310: the 165 mV range does not reach %1 A RMS").arg(number(motor.currentAmperes, 3)),
        QStringLiteral("cs.drive=%1: %2 A RMS, the largest current not above the rated %3 A")
            .arg(drive.scale)
            .arg(number(runAmperes, 3), number(motor.currentAmperes, 3)),
        QStringLiteral("cs.hold=%1: %2 A RMS, %3")
            .arg(hold.scale)
            .arg(number(holdAmperes, 3),
                 options.holdAmperes ? QStringLiteral("the largest not above the %1 A asked").arg(number(*options.holdAmperes, 3))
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

// A warning does not withdraw the proposal: its hysteresis is then simply held at the largest
// total, 8 and 6.
QString ChopperTuning::warning() const
{
    if (!timing.beyondRange())
        return {};
    return QStringLiteral("The ripple needs a hysteresis of %1 steps, more than the chip's %2: the motor needs a "
                          "higher off time (a lower chopper frequency) or a lower supply voltage.")
        .arg(timing.hysteresisSteps)
        .arg(HysteresisStepsMost);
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

// Adds up time and current phase by phase, giving five points. The cycle closes on its starting
// current when the fast decay stops at the bottom of the window; if the blank time makes it run
// longer, the last point lies lower.
ChopperCurve chopperCurve(const ChopperCycle &cycle)
{
    ChopperCurve curve;
    // Volts over henries is A/s, and dividing by 1000 makes it mA per µs: 24 V less a 2.1 V drop
    // over 3 mH rises at 7.3.
    const double henries = cycle.motor.inductanceMillihenries / 1000;
    const double amperes = cycle.motor.currentAmperes;
    const double peak = amperes * std::sqrt(2.0) * 1000;   // mA, the top of the sine wave
    const double resistive = cycle.motor.resistanceOhms * amperes;
    // mA per µs.
    const double rise = (cycle.motor.supplyVolts - resistive) / henries / 1000;
    const double slowFall = resistive / henries / 1000;
    const double fastFall = (cycle.motor.supplyVolts + resistive) / henries / 1000;
    // The clamp keeps the index inside the table even for a cycle whose item is -1.
    const double blank = BlankClockItems[std::clamp(cycle.blankItem, 0, 3)] / cycle.clockHertz * 1e6;
    const double off = (12 + 32.0 * cycle.offTime) / cycle.clockHertz * 1e6;
    const double window = (cycle.hysteresisStart + cycle.hysteresisEnd + 8) * amperes / 496 * 1000;
    curve.bandBottom = peak - window / 2;
    curve.bandTop = peak + window / 2;

    double t = 0;
    double i = curve.bandBottom - slowFall * off;   // the end of the second slow decay
    curve.points.push_back({t, i});
    // On: at least the blank time, then until the top of the window.
    const double on = rise > 0 ? std::max(blank, (curve.bandTop - i) / rise) : blank;
    t += on;
    i += rise * on;
    curve.onEnds = t;
    curve.points.push_back({t, i});
    t += off;
    i -= slowFall * off;
    curve.points.push_back({t, i});
    // Fast decay: at least the blank time, then down to the bottom.
    const double fast = std::max(blank, (i - curve.bandBottom) / fastFall);
    t += fast;
    i -= fastFall * fast;
    curve.fastDecayEnds = t;
    curve.points.push_back({t, i});
    t += off;
    i -= slowFall * off;
    curve.points.push_back({t, i});
    return curve;
}

// A blank time whose text selects no item also gives no cycle, as there would be no clock count to
// draw with.
std::optional<ChopperCycle> modelCycle(const SettingsModel &model, const MotorConstants &motor, double clockHertz)
{
    if (model.chopperMode.index != 0 || model.offTime.value == 0 || model.blankTime.index < 0)
        return std::nullopt;
    return ChopperCycle{motor, clockHertz, model.blankTime.index, model.offTime.value, model.hysteresisStart.value,
                        model.hysteresisEnd.value};
}

// The pointer itself is const, which alone would keep the name local to one source; the extern
// declaration in the header makes it visible to others.
const char *const MotorTextForm
    = "supply=VOLTS,resistance=OHMS,inductance=MILLIHENRIES[mH],current=AMPERES"
      "[,frequency=HERTZ[k],blank=16|24|36|54,clock=HERTZ[M],hold=AMPERES], e.g. "
      "supply=24,resistance=1.4,inductance=3.0mH,current=1.5";

// Splits at commas, then at the first equals sign of each part, so numbers need a decimal point.
// Names ignore case, order is free and a repeated name keeps its last value. problem is written
// only on refusal.
std::optional<MotorSetup> readMotorText(const QString &text, QString *problem)
{
    MotorSetup setup;
    bool seen[4] = {};
    // The three texts go in with one arg call, so a percent marker typed by the user is not filled
    // in by a later one.
    const auto refuse = [&](const QString &why) {
        *problem = QStringLiteral("--motor %1: %2; give %3.").arg(text, why, QLatin1String(MotorTextForm));
        return std::nullopt;
    };
    for (const QString &part : text.split(u',')) {
        const qsizetype equals = part.indexOf(u'=');
        const QString name = part.left(equals).trimmed().toLower();
        QString value = equals < 0 ? QString() : part.mid(equals + 1).trimmed();
        // A unit suffix: its factor to the unit the value is kept in.
        double factor = 1;
        // Units match in either case, and only with something in front of them. The first match is
        // cut off and ends the search, so "20k" leaves "20" with a factor of 1000.
        const auto suffix = [&](std::initializer_list<const char *> units, double scale) {
            for (const char *unit : units)
                if (value.size() > qsizetype(strlen(unit)) && value.endsWith(QLatin1String(unit), Qt::CaseInsensitive)) {
                    value.chop(qsizetype(strlen(unit)));
                    factor = scale;
                    return;
                }
        };
        if (name == QStringLiteral("supply"))
            suffix({"V"}, 1);
        else if (name == QStringLiteral("resistance"))
            suffix({"ohm"}, 1);
        else if (name == QStringLiteral("inductance"))
            suffix({"mH"}, 1);
        else if (name == QStringLiteral("current") || name == QStringLiteral("hold"))
            suffix({"A"}, 1);
        else if (name == QStringLiteral("frequency"))
        {
            suffix({"kHz", "k"}, 1000);
            if (factor == 1)
                suffix({"Hz"}, 1);
        }
        else if (name == QStringLiteral("clock"))
            suffix({"MHz", "M"}, 1e6);
        else if (name != QStringLiteral("blank"))
            return refuse(equals < 0 ? QStringLiteral("'%1' is not NAME=VALUE").arg(part)
                                     : QStringLiteral("there is no '%1'").arg(name));
        // The bytes need a name of their own because the string_view only points into them.
        const QByteArray bytes = value.toUtf8();
        double read = 0;
        if (readDecimalText(std::string_view(bytes.constData(), size_t(bytes.size())), ".", &read) != DecimalText::Number)
            return refuse(QStringLiteral("%1 takes a number, not '%2'").arg(name, part.mid(equals + 1)));
        read *= factor;
        // Unknown names were refused above, so the last two branches can only be blank. They take
        // whole numbers small enough for an int; 24.5 stops there, while 100 passes and is refused
        // by tuningProblem.
        if (name == QStringLiteral("supply"))
            setup.motor.supplyVolts = read, seen[0] = true;
        else if (name == QStringLiteral("resistance"))
            setup.motor.resistanceOhms = read, seen[1] = true;
        else if (name == QStringLiteral("inductance"))
            setup.motor.inductanceMillihenries = read, seen[2] = true;
        else if (name == QStringLiteral("current"))
            setup.motor.currentAmperes = read, seen[3] = true;
        else if (name == QStringLiteral("hold"))
            setup.options.holdAmperes = read;
        else if (name == QStringLiteral("frequency"))
            setup.options.chopperHertz = read;
        else if (name == QStringLiteral("clock"))
            setup.options.clockHertz = read;
        else if (read != std::floor(read) || std::abs(read) > 1000)
            return refuse(QStringLiteral("blank takes 16, 24, 36 or 54"));
        else
            setup.options.blankClocks = int(read);
    }
    // Same order as the indices of seen; the first one missing is named.
    const char *names[4] = {"supply", "resistance", "inductance", "current"};
    for (int k = 0; k < 4; ++k)
        if (!seen[k])
            return refuse(QStringLiteral("%1 is missing").arg(QLatin1String(names[k])));
    // Runs last, when all values and defaults are in place, so a returned setup meets what
    // chopperTiming requires.
    if (const QString why = tuningProblem(setup.motor, setup.options); !why.isEmpty())
        return refuse(why);
    return setup;
}
