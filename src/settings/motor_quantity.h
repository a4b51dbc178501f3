#pragma once
// A motor's figure as a person types it: a number and, after it, its unit
// (blanks between them and in it allowed), in any case but that of a
// leading m or M, so that milli and mega are not confused: "1.4 Ohm", "3mh"
// and "1.2 A RMS" are taken, "3MH" is no millihenry. The dialog "Tune from
// Motor..." and --motor both read their figures here.
//
//   supply voltage   V, VDC                  kept in volts
//   coil resistance  ohm, ohms, Ω            ohms
//   coil inductance  mH, µH or uH, H         millihenries
//   current          A, A RMS, mA, mA RMS    amperes
//   frequency        Hz, kHz or k, MHz or M  hertz

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

enum class MotorQuantity { Voltage, Resistance, Inductance, Current, Frequency };

// The figure in its kept unit. A number without a unit is in the unit
// `bareFactor` times the kept unit gives (the dialog's kHz field: 1000).
// The number is read as readTypedNumber reads it, with any of
// `separators` as its decimal separator and an exponent ("3e0mH"). Nothing
// when the text is no such figure, and *problem then says why, naming each
// unit taken once, e.g. "'3.0MH' has no unit of inductance: M is mega, m is
// milli; give mH, µH or H".
std::optional<double> readMotorQuantity(QStringView text, MotorQuantity quantity, double bareFactor,
                                        const QStringList &separators, QString *problem);
