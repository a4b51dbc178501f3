#pragma once
// The process-wide decimal separator of the user's regional settings, used by
// the current displays, the sense resistor box and the sense resistor text on
// the wire.

#include <QString>

// Reads the separator from the system locale ("." when it gives none).
// Called at start and whenever the system reports a change of its settings.
void readRegionalSettings();
QString decimalSeparator();
