#pragma once
// A motor's figure as a person types it: a number and, after it, its unit
// (blanks between them allowed), read case-sensitively so that milli and
// mega are not confused. The dialog "Tune from Motor..." and --motor both
// read their figures here.
//
//   supply voltage   V                       kept in volts
//   coil resistance  ohm, Ω                  ohms
//   coil inductance  mH, uH, µH, H           millihenries
//   current          A, mA                   amperes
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
// when the text is no such figure, and *problem then says why, e.g. "'3.0MH'
// has no unit of inductance: give mH, uH or H".
std::optional<double> readMotorQuantity(QStringView text, MotorQuantity quantity, double bareFactor,
                                        const QStringList &separators, QString *problem);
