#pragma once
// A motor current asked in amperes, as a motor's datasheet gives it (RMS),
// made with the window's own settings: the sense voltage range and the
// current scale, through the window's rules and its current calculation.
//
// A current asked is met to the milliampere: a scale gives a current "not
// above" the one asked when its current to the mA is not above the current
// asked to the mA. A current goes to the mA one way everywhere, as the
// window's displays show it (the value to 15 digits, cut after the mA), so
// that the window, the dialogs, the rules' texts and the limits a refusal
// names agree, and a limit asked as shown gives that limit.

#include "settings/settings_model.h"

#include <QString>
#include <QStringList>

#include <optional>

struct CurrentChoice
{
    int senseVoltageItem = 0;   // senseVoltageComboBox: 0 "310 mV", 1 "165 mV"
    int scale = 0;              // 0..31
};

// The RMS current in amperes that a range and a scale give with the model's
// sense resistor, as the window's displays compute it.
long double rmsOf(const SettingsModel &model, int senseVoltageItem, int scale);

// A current in whole milliamperes as the displays show it: to 15
// significant digits, then cut after the mA (0.59965 A is 599 mA, 0.6 A
// is 600 mA).
qint64 milliamperes(long double amperes);
// A current as the displays show it, e.g. "0.599 A" (ampereText).
QString shownAmperes(long double amperes);
// A current to the mA as a figure to type, without its unit, e.g. "0.599"
// with the regional decimal separator: three decimals at any size, so that
// typed it gives again the setting it came from.
QString ampereFigure(long double amperes);

// The drive current: the largest RMS current not above `amperes`, in the
// range with the finer step (165 mV) when that range reaches it. When no
// setting gives it (too high, or below the smallest), nothing, and
// *problem says which currents the sense resistor gives.
std::optional<CurrentChoice> chooseDriveCurrent(const SettingsModel &model, double amperes, QString *problem);
// The hold current: the largest not above `amperes` in the range the model
// has, or at 165 mV when only that range goes so low and it also gives the
// drive current. Refused when it would take a scale above the drive scale:
// so a hold current up to the drive current asked is always taken, and
// gives at most the drive scale.
std::optional<CurrentChoice> chooseHoldCurrent(const SettingsModel &model, double amperes, QString *problem);

// The choice made as the user would make it: the range picked, a hold scale
// above the new drive scale lowered to it first (so that the drive rule
// does not raise the drive scale above the current asked), the scale set.
// Returns what was chosen, e.g. "drive scale 22 at 165 mV: 1.190 A RMS".
// When the range changes, the other current is chosen again in the new
// range: the largest scale not above the current it had (and the hold
// scale not above the drive scale); *otherChange then says so, e.g. "hold
// scale 20 at 165 mV (0.480 A RMS) becomes 10 at 310 mV: 0.471 A RMS, the
// nearest not above it", and is left empty otherwise.
QString applyDriveCurrent(SettingsModel &model, const CurrentChoice &choice, QString *otherChange);
QString applyHoldCurrent(SettingsModel &model, const CurrentChoice &choice, QString *otherChange);

// The motor current as the window's dialog sets it: the drive current first
// (it may change the range), then, when given, the hold current in that
// range; with no hold current, the hold current the settings had is kept
// as the drive current's range allows. What was chosen and what that
// changed of the other current, a line each; what could not be given stops
// there and goes to *problem.
QStringList applyMotorCurrent(SettingsModel &model, double driveAmperes, std::optional<double> holdAmperes,
                              QString *problem);
