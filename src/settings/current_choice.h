#pragma once
// A motor current asked in amperes, as a motor's datasheet gives it (RMS),
// made with the window's own settings: the sense voltage range and the
// current scale, through the window's rules and its current calculation.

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

// The drive current: the largest RMS current not above `amperes`, in the
// range with the finer step (165 mV) when that range reaches it. When no
// setting gives it (too high, or below the smallest), nothing, and
// *problem says which currents the sense resistor gives.
std::optional<CurrentChoice> chooseDriveCurrent(const SettingsModel &model, double amperes, QString *problem);
// The hold current: the largest not above `amperes` in the range the model
// has, up to the drive current (the hold scale stays at or below the drive
// scale).
std::optional<CurrentChoice> chooseHoldCurrent(const SettingsModel &model, double amperes, QString *problem);

// The choice made as the user would make it: the range picked, a hold scale
// above the new drive scale lowered to it first (so that the drive rule
// does not raise the drive scale above the current asked), the scale set.
// Returns what was chosen, e.g. "drive scale 22 at 165 mV: 1.190 A RMS".
QString applyDriveCurrent(SettingsModel &model, const CurrentChoice &choice);
QString applyHoldCurrent(SettingsModel &model, const CurrentChoice &choice);

// The motor current as the window's dialog sets it: the drive current first
// (it may change the range), then, when given, the hold current in that
// range. What was chosen, a line each; what could not be given stops there
// and goes to *problem.
QStringList applyMotorCurrent(SettingsModel &model, double driveAmperes, std::optional<double> holdAmperes,
                              QString *problem);
