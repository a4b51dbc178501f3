#pragma once
// The process-wide decimal separator of the user's regional settings, used by
// the current displays, the sense resistor box and the sense resistor text on
// the wire, and the numbers of the window's texts: its lists' items and its
// messages.

#include <QString>

// Reads the separator from the system locale ("." when it gives none).
// Called at start and whenever the system reports a change of its settings.
void readRegionalSettings();
QString decimalSeparator();

// A number with `decimals` decimals and the regional separator.
QString regionalNumber(double value, int decimals);
// A number as written (a board's sense resistor text, "0.2" or "0,2") with
// the regional separator in the place of its own.
QString regionalNumber(const QString &number);
// A text with numbers in it ("3.2 µs"): each point or comma between two
// digits becomes the regional separator; every other character stays, so
// that with a point for the separator a text written with points is left
// as it is.
QString withRegionalNumbers(const QString &text);
