#pragma once
// Chopper settings worked out from the motor: its supply voltage, one
// coil's resistance and inductance and its rated current give the off
// time, the blank time and the spreadCycle hysteresis that hold the coil
// current's ripple in the chip's hysteresis window, and the current scales
// through the motor current rules (current_choice.h).
//
// The timing, with f_CLK the chip's clock:
//   t_BLANK = blank clocks / f_CLK
//   t_OFF   = (12 + 32 * TOFF) / f_CLK
//   TOFF    = clamp(ceil(max(n / 4 - 24, 0) / 32), 1, 15),  n = ceil(f_CLK / f_T)
//   dI_BLANK = V * t_BLANK / L,  dI_SD = 2 * R * I * t_OFF / L
//   h = ceil(max(0.5 + (dI_BLANK + dI_SD) * 496 / I - 8, -2)), total = min(h, 14)
//   HSTRT = clamp(total, 1, 8), HEND = min(total - HSTRT, 12)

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
    double chopperKilohertz = 0;      // what TOFF gives: f_CLK / (4 * (t_OFF clocks + 12))
    double blankRippleMilliamperes = 0;
    double slowDecayRippleMilliamperes = 0;
    double hysteresisMilliamperes = 0;   // the window (HSTRT + HEND) gives: (total + 8) * I / 496
    bool beyondRange() const { return hysteresisSteps > HysteresisStepsMost; }
};

// The problem with motor constants and options the method cannot work
// with (a value that is no positive number, a blank time no item has, a
// chopper frequency above the clock's); empty when they are fine.
QString tuningProblem(const MotorConstants &motor, const TuningOptions &options);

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
    // When h is beyond the chip's range: what to change; else empty.
    QString warning() const;
};

// The proposal for `model` (its sense resistor gives the currents); no
// proposal, and *problem, when the constants are not usable or the
// currents cannot be given.
std::optional<ChopperTuning> proposeTuning(const SettingsModel &model, const MotorConstants &motor,
                                           const TuningOptions &options, QString *problem);

// One chopper cycle of the coil current at the peak of the sine wave in
// spreadCycle, as the plot draws it: points (µs, mA) from the end of a slow
// decay through the on phase (at least the blank time, rising at
// (V - R I) / L until the top of the hysteresis window), a slow decay
// (falling at R I / L for t_OFF), a fast decay (falling at (V + R I) / L to
// the bottom of the window) and the second slow decay back to the start.
struct ChopperCurve
{
    struct Point { double microseconds; double milliamperes; };
    std::vector<Point> points;
    double bandBottom = 0;   // mA: the hysteresis window around the peak current
    double bandTop = 0;
    double onEnds = 0;       // µs: the end of the on phase (the top of the window reached, or the blank time)
    double fastDecayEnds = 0;   // µs: the bottom of the window reached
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
// two cycles differ in their timing alone); nothing when the model is not
// in spreadCycle or its driver is off.
std::optional<ChopperCycle> modelCycle(const SettingsModel &model, const MotorConstants &motor, double clockHertz);

// The --motor text: "supply=24,resistance=1.4,inductance=3.0mH,current=1.5"
// with optional frequency=20k, blank=24, clock=15M, hold=0.7.
struct MotorSetup
{
    MotorConstants motor;
    TuningOptions options;
};
extern const char *const MotorTextForm;
std::optional<MotorSetup> readMotorText(const QString &text, QString *problem);
