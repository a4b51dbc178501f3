#pragma once
// Chopper settings worked out from the motor: its supply voltage, one
// coil's resistance and inductance and its rated current give the off
// time, the blank time and the spreadCycle hysteresis that hold the coil
// current's ripple in the chip's hysteresis window, and the current scales
// through the motor current rules (current_choice.h). A rated current above
// what the sense resistor gives is tuned at the largest current the board
// gives, and the proposal says how far below its rating the motor runs.
//
// The timing, with f_CLK the chip's clock:
//   t_BLANK = blank clocks / f_CLK
//   t_OFF   = (12 + 32 * TOFF) / f_CLK
//   TOFF    = clamp(ceil(max(n / 4 - 24, 0) / 32), 1, 15),  n = ceil(f_CLK / f_T)
//   dI_BLANK = V * t_BLANK / L,  dI_SD = 2 * R * I * t_OFF / L
//   h = ceil(max(0.5 + (dI_BLANK + dI_SD) * 496 / I - 8, -2)), total = min(h, 14)
//   HSTRT = clamp(total, 1, 8), HEND = min(total - HSTRT, 12)
// The method's ripple figures use the RMS current I, as the tuning tools of
// this chip family do; the plot (chopperCurve) draws the cycle at the top of
// the sine wave, at the peak current, and the chopper frequency stated is
// that cycle's.

#include "settings/current_choice.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the method may be told besides the motor.
struct TuningOptions
{
    double chopperHertz = 20000;        // the target chopper frequency
    int blankClocks = 24;               // 16, 24, 36 or 54; 36 for long cables or a capacitive load
    double clockHertz = 15e6;           // the chip's internal clock
    std::optional<double> holdAmperes;  // RMS; half the run current when not given
};

constexpr int BlankClockItems[4] = {16, 24, 36, 54};   // the items of "Blank Time"
constexpr int HysteresisStepsMost = 14;                 // the largest hysteresis the method sets

// The chopper timing for a run current, and the figures behind it.
struct ChopperTiming
{
    int blankItem = 1;
    int offTime = 1;           // TOFF
    int hysteresisSteps = 0;   // h, before it is held to the chip's range
    int hysteresisStart = 1;   // the window's 1..8
    int hysteresisEnd = 0;     // the window's -3..12
    double blankMicroseconds = 0;
    double offMicroseconds = 0;
    double chopperKilohertz = 0;      // 1 / the period of the cycle chopperCurve draws for this timing
    double blankRippleMilliamperes = 0;
    double slowDecayRippleMilliamperes = 0;
    double hysteresisMilliamperes = 0;   // the window (HSTRT + HEND) gives: (total + 8) * I / 496
    bool beyondRange() const { return hysteresisSteps > HysteresisStepsMost; }
};

// Which of the motor's figures or the options a problem is about.
enum class MotorField { None, Supply, Resistance, Inductance, Current, Frequency, Blank, Clock, Hold };

// Coil inductances outside this range are no motor's (a figure typed in
// henries or in µH), in mH.
constexpr double InductanceLeast = 0.05;
constexpr double InductanceMost = 100;
// The largest supply voltage (V), coil resistance (ohm) and current (A RMS,
// rated or held) a tuning takes: beyond any motor a board drives, and
// within what a settings file keeps of the motor.
constexpr double SupplyMost = 1000;
constexpr double ResistanceMost = 1000;
constexpr double CurrentMost = 1000;

// The problem with motor constants and options the method cannot work
// with (a value that is no positive number, an inductance no motor has, a
// figure above the most taken, a blank time no item has, a chopper
// frequency above the clock's), starting
// with the figure's name, e.g. "coil inductance: ..."; empty when they are
// fine. *field, when given, names the figure.
QString tuningProblem(const MotorConstants &motor, const TuningOptions &options, MotorField *field = nullptr);

// The timing at `runAmperes` (RMS). The motor and the options must pass
// tuningProblem.
ChopperTiming chopperTiming(const MotorConstants &motor, const TuningOptions &options, double runAmperes);

// A proposal for the model: the currents chosen by the motor current rules
// and the timing at the run current they give.
struct ChopperTuning
{
    MotorConstants motor;
    TuningOptions options;
    CurrentChoice drive;
    CurrentChoice hold;
    double runAmperes = 0;    // the RMS current the drive choice gives
    double holdAmperes = 0;   // and the hold choice
    ChopperTiming timing;
    // Each setting chosen and why, a line each, as --motor prints them.
    QStringList reasons() const;
    // When h is beyond the chip's range: which ripple needs most of it and
    // what lowers that ripple, after, where even leastHysteresisSteps is
    // beyond it, that the chip cannot hold this motor; else empty.
    QString warning() const;
    // h at the chip's shortest blank time and off time and at the least
    // supply that drives the run current's peak through the coil: what no
    // setting and no supply brings lower.
    int leastHysteresisSteps() const;
    // When the rated current is more than the board gives: how far below
    // its rating the motor runs, e.g. "the motor runs 0.130 A below its
    // rated 1.500 A RMS: 1.370 A RMS is the most a sense resistor of 0.150
    // ohm gives"; else empty.
    QString belowRating;
    bool holdAtLeast = false;   // half the run current is below the least the board gives
};

// The proposal for `model` (its sense resistor gives the currents); no
// proposal, and *problem (and *field), when the constants are not usable,
// the supply cannot drive the run current's peak through the coil, or the
// currents cannot be given (a rated current below the least the board
// gives, a hold current asked that it cannot give).
std::optional<ChopperTuning> proposeTuning(const SettingsModel &model, const MotorConstants &motor,
                                           const TuningOptions &options, QString *problem,
                                           MotorField *field = nullptr);

// One chopper cycle of the coil current at the top of the sine wave in
// spreadCycle, as the plot draws it, at the peak current I_p = sqrt(2) I:
// points (µs, mA) from the end of a slow decay through the on phase (at
// least the blank time, rising at (V - R I_p) / L until the top of the
// hysteresis window), a slow decay (falling at R I_p / L for t_OFF), a fast
// decay (the bridge reversed: falling at (V + R I_p) / L, the comparator
// blanked for the blank time, then until the bottom of the window) and the
// second slow decay back to the start. The window, as the chip makes it
// from the peak: (HSTRT + HEND + 8) * I_p / 496 around I_p. A decay ends
// at zero: the curve is never below it.
struct ChopperCurve
{
    struct Point { double microseconds; double milliamperes; };
    std::vector<Point> points;   // from 0 µs to the period
    double periodMicroseconds() const { return points.back().microseconds; }
    double peakMilliamperes = 0;
    double bandBottom = 0;   // mA: the hysteresis window around the peak current
    double bandTop = 0;
    double onEnds = 0;       // µs: the end of the on phase (the top of the window reached, or the blank time)
    double fastDecayEnds = 0;   // µs: the bottom of the window reached
    double riseSlope = 0;       // mA/µs: (V - R I_p) / L
    double slowDecaySlope = 0;  // mA/µs: R I_p / L, falling
    double fastDecaySlope = 0;  // mA/µs: (V + R I_p) / L, falling
};
struct ChopperCycle
{
    MotorConstants motor;          // supply, coil, and currentAmperes as the run current (RMS)
    double clockHertz = 15e6;
    int blankItem = 1;
    int offTime = 1;
    int hysteresisStart = 1;
    int hysteresisEnd = 0;
};
ChopperCurve chopperCurve(const ChopperCycle &cycle);
// The cycle the model's chopper settings give for the motor at its
// currentAmperes (the plot puts the proposed run current there, so that the
// two cycles differ in their timing alone); nothing when the model's
// settings draw no cycle, and *why then says why, e.g. "off time 0: the
// driver is off".
std::optional<ChopperCycle> modelCycle(const SettingsModel &model, const MotorConstants &motor, double clockHertz,
                                       QString *why);

// An axis at round numbers: ticks every 1, 2 or 5 times a power of ten,
// from the tick at or below `least` to the one at or above `most`, at most
// `mostTicks` of them (3 at least: a span across 0 takes 3; a span of 0
// is widened).
struct PlotAxis
{
    double least = 0;
    double most = 1;
    double step = 1;
    std::vector<double> ticks;
};
PlotAxis roundAxis(double least, double most, int mostTicks);

// What the plot draws for the cycles it is given (either may be missing):
// the time axis from 0, the current axis over the curves and their windows.
struct ChopperPlotFrame
{
    PlotAxis time;      // µs
    PlotAxis current;   // mA
};
std::optional<ChopperPlotFrame> chopperPlotFrame(const std::vector<ChopperCurve> &curves);

// The --motor text: "supply=24,resistance=1.4,inductance=3.0mH,current=1.5"
// with optional frequency=20k, blank=24, clock=15M, hold=0.7.
struct MotorSetup
{
    MotorConstants motor;
    TuningOptions options;
};
extern const char *const MotorTextForm;
// The settings a tuning sets, by their --set names, as its reasons name them.
QStringList tunedSettingNames();
std::optional<MotorSetup> readMotorText(const QString &text, QString *problem);
