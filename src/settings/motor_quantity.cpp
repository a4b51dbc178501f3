#include "settings/motor_quantity.h"

#include "settings/shown_text.h"
#include "settings/typed_number.h"

#include <iterator>
#include <utility>

namespace {

struct Unit
{
    const char16_t *name;
    double factor;   // to the kept unit
};

constexpr Unit VoltageUnits[] = {{u"V", 1}};
constexpr Unit ResistanceUnits[] = {{u"ohm", 1}, {u"Ω", 1}};
constexpr Unit InductanceUnits[] = {{u"mH", 1}, {u"uH", 1e-3}, {u"µH", 1e-3}, {u"μH", 1e-3}, {u"H", 1e3}};
constexpr Unit CurrentUnits[] = {{u"A", 1}, {u"mA", 1e-3}};
constexpr Unit FrequencyUnits[] = {{u"Hz", 1}, {u"kHz", 1e3}, {u"k", 1e3}, {u"MHz", 1e6}, {u"M", 1e6}};

std::pair<const Unit *, const Unit *> unitsOf(MotorQuantity quantity)
{
    switch (quantity) {
    case MotorQuantity::Voltage:
        return {std::begin(VoltageUnits), std::end(VoltageUnits)};
    case MotorQuantity::Resistance:
        return {std::begin(ResistanceUnits), std::end(ResistanceUnits)};
    case MotorQuantity::Inductance:
        return {std::begin(InductanceUnits), std::end(InductanceUnits)};
    case MotorQuantity::Current:
        return {std::begin(CurrentUnits), std::end(CurrentUnits)};
    case MotorQuantity::Frequency:
        break;
    }
    return {std::begin(FrequencyUnits), std::end(FrequencyUnits)};
}

const char *quantityName(MotorQuantity quantity)
{
    switch (quantity) {
    case MotorQuantity::Voltage:
        return "voltage";
    case MotorQuantity::Resistance:
        return "resistance";
    case MotorQuantity::Inductance:
        return "inductance";
    case MotorQuantity::Current:
        return "current";
    case MotorQuantity::Frequency:
        break;
    }
    return "frequency";
}

}  // namespace

std::optional<double> readMotorQuantity(QStringView text, MotorQuantity quantity, double bareFactor,
                                        const QStringList &separators, QString *problem)
{
    const QStringView typed = text.trimmed();
    // The unit is what follows the last digit or separator.
    qsizetype numberEnds = typed.size();
    while (numberEnds > 0) {
        const QChar c = typed.at(numberEnds - 1);
        bool separator = false;
        for (const QString &s : separators)
            separator = separator || s == QStringView(&c, 1);
        if (c.isDigit() || separator)
            break;
        --numberEnds;
    }
    const QStringView number = typed.left(numberEnds).trimmed();
    const QStringView unit = typed.mid(numberEnds).trimmed();
    if (number.isEmpty()) {
        *problem = typed.isEmpty() ? QStringLiteral("no number")
                                   : QStringLiteral("'%1' is no number").arg(quotedArgument(typed.toString()));
        return std::nullopt;
    }
    double factor = bareFactor;
    if (!unit.isEmpty()) {
        const auto [first, last] = unitsOf(quantity);
        const Unit *found = nullptr;
        QStringList names;
        for (const Unit *u = first; u != last; ++u) {
            names << QString::fromUtf16(u->name);
            if (unit == QStringView(u->name))
                found = u;
        }
        if (!found) {
            *problem = QStringLiteral("'%1' has no unit of %2: give %3")
                           .arg(quotedArgument(typed.toString()), QLatin1String(quantityName(quantity)),
                                names.join(QStringLiteral(", ")));
            return std::nullopt;
        }
        factor = found->factor;
    }
    if (const std::optional<double> value = readTypedNumber(number, separators))
        return *value * factor;
    *problem = QStringLiteral("'%1' is no number").arg(quotedArgument(typed.toString()));
    return std::nullopt;
}
