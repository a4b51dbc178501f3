#pragma once
// A number as a person types it on the command line or into a dialog's
// field: one reader for --set, --motor and the figures of "Tune from
// Motor...", so that each takes the same forms.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The decimal separators a command line takes, whatever the locale: a
// German user writes 0,5 where the tool itself prints "0,770 A", and a
// script writes 0.5.
inline const QStringList CommandLineSeparators = {QStringLiteral("."), QStringLiteral(",")};

// The number `text` holds, blanks around it left out: a sign, digits with
// one of `separators` as the decimal separator, an exponent ("1e308",
// "3e0", "0,5", ".5"), as readNumberText reads them. Nothing for any other
// text, "inf" and "nan" among them, and for a value beyond a double: a
// finite number is left to the range check of what it is for, which names
// the limit.
std::optional<double> readTypedNumber(QStringView text, const QStringList &separators = CommandLineSeparators);
