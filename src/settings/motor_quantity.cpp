/*
 * Turns a typed figure into a number in the quantity's kept unit. The text is cut in two after its
 * last digit or separator: the front goes to readTypedNumber, the rest is matched by unitKey
 * against the table that unitsOf gives for the quantity, and the number is multiplied by the
 * factor found. The tables are constant, so one call leaves nothing for the next. Each path that
 * returns nothing has first written *problem; a figure that is taken leaves *problem as it was.
 */
#include "settings/motor_quantity.h"

#include "settings/shown_text.h"
#include "settings/typed_number.h"

#include <iterator>
#include <utility>

namespace {

struct Unit
{
    const char16_t *name;   // as a message lists it; blanks in it are not needed when typed
    double factor;          // to the kept unit
    bool listed;            // another spelling of a listed unit is taken, not listed
};

constexpr Unit VoltageUnits[] = {{u"V", 1, true}, {u"VDC", 1, false}};
constexpr Unit ResistanceUnits[] = {{u"ohm", 1, true}, {u"ohms", 1, false}, {u"Ω", 1, false}};
// The micro sign and the Greek small mu look alike but are two characters, so both have a row.
// Factors lead to millihenries: 3000 µH times 1e-3 is 3 mH.
constexpr Unit InductanceUnits[] = {
    {u"mH", 1, true}, {u"µH", 1e-3, true}, {u"uH", 1e-3, false}, {u"μH", 1e-3, false}, {u"H", 1e3, true}};
// The dialog's current fields are named in A RMS, and so a datasheet gives
// them.
constexpr Unit CurrentUnits[] = {
    {u"A", 1, true}, {u"A RMS", 1, false}, {u"mA", 1e-3, true}, {u"mA RMS", 1e-3, false}};
constexpr Unit FrequencyUnits[] = {
    {u"Hz", 1, true}, {u"kHz", 1e3, true}, {u"k", 1e3, false}, {u"MHz", 1e6, true}, {u"M", 1e6, false}};

// The pair is a begin and an end pointer, as the tables differ in length. Without a default label
// a compiler can warn of a new quantity that has no case; until it gets one, it would be read with
// the frequency units.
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

// A unit as it is compared: without blanks, and in any case, but for a
// leading m or M when `prefixCase`: that one tells milli from mega.
QString unitKey(QStringView unit, bool prefixCase)
{
    QString key;
    for (const QChar c : unit)
        if (!c.isSpace())
            key += c;
    if (key.isEmpty())
        return key;
    // Taken before the folding, which would turn M into m: "MHZ" becomes "Mhz", while "mHz"
    // becomes "mhz".
    const QChar prefix = key.at(0);
    key = key.toCaseFolded();
    if (prefixCase && (prefix == u'm' || prefix == u'M'))
        key[0] = prefix;
    return key;
}

}  // namespace

std::optional<double> readMotorQuantity(QStringView text, MotorQuantity quantity, double bareFactor,
                                        const QStringList &separators, QString *problem)
{
    const QStringView typed = text.trimmed();
    // The unit is what follows the last digit or separator.
    qsizetype numberEnds = typed.size();
    // The scan runs from the end because a number may hold a letter: in "3e0mH" it stops at the 0
    // and leaves "3e0" and "mH", where a scan from the front would stop at the e.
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
    // A typed unit replaces this factor and is not multiplied with it: with 1000 as the bare
    // factor, "16" and "16 kHz" both give 16000 Hz.
    double factor = bareFactor;
    if (!unit.isEmpty()) {
        const auto [first, last] = unitsOf(quantity);
        const Unit *found = nullptr;
        const Unit *otherPrefix = nullptr;   // the same letters, but milli for mega or mega for milli
        QStringList names;
        // The loop goes on after a match, since the names for the message are gathered in the same
        // pass.
        for (const Unit *u = first; u != last; ++u) {
            if (u->listed)
                names << QString::fromUtf16(u->name);
            if (!found && unitKey(unit, true) == unitKey(u->name, true))
                found = u;
            else if (!otherPrefix && unitKey(unit, false) == unitKey(u->name, false))
                otherPrefix = u;
        }
        if (!found) {
            const QString accepted = names.size() < 2 ? names.join(QString())
                                                      : names.mid(0, names.size() - 1).join(QStringLiteral(", "))
                                                            + QStringLiteral(" or ") + names.constLast();
            const QString prefixes = !otherPrefix            ? QString()
                                     : unit.startsWith(u'M') ? QStringLiteral("M is mega, m is milli; ")
                                                             : QStringLiteral("m is milli, M is mega; ");
            *problem = QStringLiteral("'%1' has no unit of %2: %3give %4")
                           .arg(quotedArgument(typed.toString()), QLatin1String(quantityName(quantity)), prefixes,
                                accepted);
            return std::nullopt;
        }
        factor = found->factor;
    }
    if (const std::optional<double> value = readTypedNumber(number, separators))
        return *value * factor;
    *problem = QStringLiteral("'%1' is no number").arg(quotedArgument(typed.toString()));
    return std::nullopt;
}
