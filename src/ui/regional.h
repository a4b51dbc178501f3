#pragma once
// The process-wide decimal separator of the user's regional settings, used by
// the current displays, the sense resistor box and the sense resistor text on
// the wire.

#include <QString>

// Reads the separator from the system locale ("." when it gives none).
// Called at start and whenever the system reports a change of its settings.
void ReadRegionalSettings();
QString DecimalSeparator();

// Reads a decimal number written as the user writes it: an optional sign,
// digits and at most one decimal separator, nothing else (no thousands
// separator, no exponent). The result says whether the text holds no
// digit yet, a stray character, or a number, which then goes to *value.
enum class DecimalText { Incomplete, Invalid, Number };
DecimalText ReadDecimalText(QStringView text, const QString &decimalSeparator, double *value = nullptr);
