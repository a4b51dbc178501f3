#include "settings/setting_edits.h"

#include "register/tmc_fields.h"
#include "settings/calculations.h"
#include "settings/current_choice.h"
#include "settings/regional.h"
#include "settings/shown_text.h"
#include "settings/typed_number.h"

#include <initializer_list>

using Model = SettingsModel;

// A setting: its control, and what the user writes for its values.
struct SettingEntry
{
    const char *name;
    const char *control;  // the window's control that shows it (its object name)
    const char *values;   // what the value may be, as a refusal says it
    Model::SpinControl Model::*spin = nullptr;
    Model::ListControl Model::*list = nullptr;
    Model::CheckControl Model::*check = nullptr;
    bool senseResistor = false;
    bool identification = false;
    // A list's items as the user writes them, item 0 first; an item may
    // have several spellings, separated by "|".
    std::initializer_list<const char *> items = {};
    bool inverted = false;          // a check box checked for the field's 0
    const char *offered = nullptr;  // when the window offers the control
    int current = 0;                // an RMS current: 1 the drive current, 2 the hold current
    const AdvancedField *advanced = nullptr;   // a field no panel control shows
};

namespace {

const SettingEntry settingEntries[] = {
    {"identification", "boardIdEdit", "a text of at most 50 bytes", nullptr, nullptr, nullptr, false, true},
    {"sense_resistor", "senseResistorSpinBox", "0.010 to 0.150 (ohm)", nullptr, nullptr, nullptr, true},
    {"vsense", "senseVoltageComboBox", "310 or 165 (mV)", nullptr, &Model::senseVoltage, nullptr, false, false, {"310", "165"}},
    {"current", nullptr, "a drive current in amperes RMS, e.g. 1.2", nullptr, nullptr, nullptr, false, false, {},
     false, nullptr, 1},
    {"hold_current", nullptr, "a hold current in amperes RMS, e.g. 0.4", nullptr, nullptr, nullptr, false, false, {},
     false, nullptr, 2},
    {"cs.drive", "driveScaleSpinBox", "0 to 31", &Model::driveScale},
    {"cs.hold", "holdScaleSpinBox", "0 to 31", &Model::holdScale},
    {"diss2g", "shortProtectionCheckBox", "0 (short-to-ground protection on) or 1 (off)", nullptr, nullptr, &Model::shortProtection,
     false, false, {}, true},
    {"ts2g", "shortDelayComboBox", "3.2, 1.8, 1.2 or 0.8 (us)", nullptr, &Model::shortDelay, nullptr, false, false,
     {"3.2", "1.8", "1.2", "0.8"}, false, "only with the short-to-ground protection on (diss2g=0)"},
    {"chm", "chopperModeComboBox", "0 (spreadCycle) or 1 (constant off time)", nullptr, &Model::chopperMode, nullptr, false, false,
     {"0|spreadcycle", "1|constantofftime"}},
    {"tbl", "blankTimeComboBox", "16, 24, 36 or 54 (clocks)", nullptr, &Model::blankTime, nullptr, false, false,
     {"16", "24", "36", "54"}},
    {"toff", "offTimeSpinBox", "0 to 15", &Model::offTime},
    {"hdec", "hysteresisDecrementComboBox", "16, 32, 48 or 64 (clocks)", nullptr, &Model::hysteresisDecrement, nullptr, false, false,
     {"16", "32", "48", "64"}, false, "only in spreadCycle (chm=0)"},
    {"hstrt", "hysteresisStartSpinBox", "1 to 8", &Model::hysteresisStart, nullptr, nullptr, false, false, {}, false,
     "only in spreadCycle (chm=0)"},
    {"tfd", "fastDecayTimeComboBox", "0 to 15", nullptr, &Model::fastDecayTime, nullptr, false, false,
     {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}, false,
     "only in constant off time (chm=1)"},
    {"hend", "hysteresisEndSpinBox", "-3 to 12 (the hysteresis end, or in constant off time the sine wave offset)",
     &Model::hysteresisEnd},
    {"rndtf", "randomOffTimeCheckBox", "0 or 1", nullptr, nullptr, &Model::randomOffTime},
    {"fdmode", "comparatorOffCheckBox", "0 or 1", nullptr, nullptr, &Model::comparatorOff, false, false, {}, false,
     "only in constant off time (chm=1)"},
    {"mres", "resolutionComboBox", "1, 2, 4, 8, 16, 32, 64, 128 or 256 (microsteps; 1 is the full step)", nullptr,
     &Model::resolution, nullptr, false, false, {"1|fullstep", "2", "4", "8", "16", "32", "64", "128", "256"}},
    {"intpol", "interpolationCheckBox", "0 or 1", nullptr, nullptr, &Model::interpolation, false, false, {}, false,
     "only at 16 microsteps (mres=16)"},
    {"sfilt", "stallGuardFilterCheckBox", "0 or 1", nullptr, nullptr, &Model::stallGuardFilter},
    {"sgt", "stallGuardThresholdSpinBox", "-64 to 63", &Model::stallGuardThreshold},
    {"slph", "highSideSlopeComboBox", "0 to 3", nullptr, &Model::highSideSlope, nullptr, false, false, {"0", "1", "2", "3"}},
    {"slpl", "lowSideSlopeComboBox", "0 to 3", nullptr, &Model::lowSideSlope, nullptr, false, false, {"0", "1", "2", "3"}},
    // The fields of the "Advanced..." dialog.
    {"semin", nullptr, "0 to 15 (0: coolStep off)", nullptr, nullptr, nullptr, false, false, {}, false, nullptr, 0, &AdvancedFields[0]},
    {"semax", nullptr, "0 to 15", nullptr, nullptr, nullptr, false, false, {}, false, nullptr, 0, &AdvancedFields[1]},
    {"seup", nullptr, "0 to 3 (1, 2, 4 or 8 steps)", nullptr, nullptr, nullptr, false, false, {}, false, nullptr, 0, &AdvancedFields[2]},
    {"sedn", nullptr, "0 to 3 (1 per 32, 8, 2 or 1 stallGuard readings)", nullptr, nullptr, nullptr, false, false, {}, false, nullptr, 0,
     &AdvancedFields[3]},
    {"seimin", nullptr, "0 (1/2 of the current scale) or 1 (1/4)", nullptr, nullptr, nullptr, false, false, {}, false, nullptr, 0,
     &AdvancedFields[4]},
    {"dedge", nullptr, "0 (rising edge) or 1 (both edges)", nullptr, nullptr, nullptr, false, false, {}, false, nullptr, 0,
     &AdvancedFields[5]},
    {"rdsel", nullptr, "0 (microstep position), 1 (stallGuard level) or 2 (stallGuard level and coolStep current)", nullptr,
     nullptr, nullptr, false, false, {}, false, nullptr, 0, &AdvancedFields[6]},
};

// A value as written, for comparing with an item: lower case, without
// blanks and without a unit after the number.
QString plainText(QString value)
{
    value = value.toLower().remove(u' ');
    for (const char *unit : {"clocks", "clock", "clk", "mv", "us", "\u00b5s", "ohm", "arms", "a"}) {
        const QString text = QString::fromUtf8(unit);
        if (value.size() > text.size() && value.endsWith(text)) {
            value.chop(text.size());
            break;
        }
    }
    return value;
}

bool isInteger(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && !text.startsWith(u'+') && !text.contains(u' ');
}

}  // namespace

QStringList settingNames()
{
    QStringList names;
    for (const SettingEntry &entry : settingEntries)
        names << QLatin1String(entry.name);
    return names;
}

namespace {

QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

}  // namespace

QString settingControl(const QString &name)
{
    for (const SettingEntry &entry : settingEntries)
        if (name == QLatin1String(entry.name) && entry.control)
            return QLatin1String(entry.control);
    return {};
}

QString settingHelp(const QString &name)
{
    const SettingEntry *entry = nullptr;
    for (const SettingEntry &candidate : settingEntries)
        if (name == QLatin1String(candidate.name))
            entry = &candidate;
    if (!entry)
        return {};
    const QString values = QStringLiteral("Values: ") + QLatin1String(entry->values);
    if (entry->senseResistor)
        return QStringLiteral("Sense resistor: the board's resistor that measures the coil current; the currents "
                              "follow from it and the sense voltage. It goes to the board with the settings.\n")
               + values;
    if (entry->identification)
        return QStringLiteral("Identification: the board's name, stored on the board with the settings.\n") + values;
    if (entry->current)
        return QStringLiteral("The motor current in amperes RMS, made with the sense voltage range and the current "
                              "scales.\n")
               + values;
    // The field's row: by its name, in the word the setting edits.
    const QString field = name.section(u'.', 0, 0).toUpper();
    const int word = name == QStringLiteral("cs.hold") ? HoldScaleWord : -1;
    QStringList lines;
    for (const RegisterField &row : registerFields) {
        if (utf8Text(row.name) != field || (word >= 0 && row.word != word) || row.description.empty())
            continue;
        if (lines.isEmpty())
            lines << QStringLiteral("%1: %2 (word %3), %4")
                         .arg(field, utf8Text(registerWords[row.word].name))
                         .arg(row.word)
                         .arg(QString::fromStdString(bitsText(row.mask)));
        lines << capitalized(utf8Text(row.meaning)) + QStringLiteral(": ") + utf8Text(row.description) + u'.';
        if (word < 0 && row.mode == ChopperMode::Any)
            break;
    }
    lines << values;
    return lines.join(u'\n');
}

std::optional<SettingEdit> readSettingEdit(const QString &assignment, QString *problem)
{
    const qsizetype equals = assignment.indexOf(u'=');
    const QString name = assignment.left(equals).trimmed().toLower();
    const QString value = equals < 0 ? QString() : assignment.mid(equals + 1);
    const SettingEntry *entry = nullptr;
    for (const SettingEntry &candidate : settingEntries)
        if (name == QLatin1String(candidate.name))
            entry = &candidate;
    if (equals < 0 || !entry) {
        *problem = QStringLiteral("--set %1: %2; the settings are %3.")
                       .arg(quotedArgument(assignment),
                            equals < 0 ? QStringLiteral("give NAME=VALUE")
                                       : QStringLiteral("there is no setting '%1'").arg(quotedArgument(name)),
                            settingNames().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    const auto refuse = [&] {
        *problem = QStringLiteral("--set %1: %2 takes %3.").arg(quotedArgument(assignment), name, QLatin1String(entry->values));
        return std::nullopt;
    };

    SettingEdit edit;
    edit.entry = entry;
    const Model limits;
    if (entry->identification) {
        if (value.toUtf8().size() > IdentificationBoxChars)
            return refuse();
        for (const QChar c : value)
            if (c == u'\r' || c == u'\n' || c == u'\0') {
                *problem = QStringLiteral("--set %1: the identification holds %2, which a command line to the board "
                                          "cannot carry.")
                               .arg(name, lineByteName(static_cast<char>(c.unicode())));
                return std::nullopt;
            }
        edit.text = value;
    } else if (entry->senseResistor || entry->current) {
        // A point or a comma in any locale, an exponent. A current above
        // what the board gives is refused when it is made, naming the
        // currents the board's sense resistor gives.
        const std::optional<double> read = readTypedNumber(plainText(value));
        if (!read || (entry->senseResistor && !(*read >= SenseResistorMinimum && *read <= SenseResistorMaximum))
            || (entry->current && !(*read > 0)))
            return refuse();
        edit.number = *read;
    } else if (entry->advanced) {
        if (!isInteger(value.trimmed(), &edit.value) || edit.value < 0 || edit.value > entry->advanced->most)
            return refuse();
    } else if (entry->spin) {
        const Model::SpinControl &spin = limits.*entry->spin;
        if (!isInteger(value.trimmed(), &edit.value) || edit.value < spin.minimum || edit.value > spin.maximum)
            return refuse();
    } else if (entry->check) {
        if (value.trimmed() != QStringLiteral("0") && value.trimmed() != QStringLiteral("1"))
            return refuse();
        edit.value = value.trimmed() == QStringLiteral("1");
    } else {
        const QString plain = plainText(value);
        edit.value = -1;
        int item = 0;
        for (const char *spellings : entry->items) {
            if (QString::fromUtf8(spellings).split(u'|').contains(plain))
                edit.value = item;
            ++item;
        }
        if (edit.value < 0)
            return refuse();
    }
    return edit;
}

bool applySettingEdit(SettingsModel &model, const SettingEdit &edit, QString *problem, QString *change)
{
    const SettingEntry &entry = *edit.entry;
    const auto offered = [&](bool enabled, bool shown) {
        if (enabled && shown)
            return true;
        *problem = QStringLiteral("%1: the window offers it %2").arg(QLatin1String(entry.name), QLatin1String(entry.offered));
        return false;
    };
    if (entry.current) {
        const std::optional<CurrentChoice> choice = entry.current == 1
                                                         ? chooseDriveCurrent(model, edit.number, problem)
                                                         : chooseHoldCurrent(model, edit.number, problem);
        if (!choice) {
            *problem = QLatin1String(entry.name) + QStringLiteral(": ") + *problem;
            return false;
        }
        QString other;
        const QString chosen =
            entry.current == 1 ? applyDriveCurrent(model, *choice, &other) : applyHoldCurrent(model, *choice, &other);
        if (change) {
            *change = QLatin1String(entry.name) + QStringLiteral(": ") + chosen;
            // A change of range changes the other current too: a line of
            // its own, by its name.
            if (!other.isEmpty())
                *change += u'\n' + QLatin1String(entry.current == 1 ? "hold_current" : "current")
                           + QStringLiteral(": ") + other;
        }
    } else if (entry.advanced) {
        AdvancedValues values = model.advancedValues();
        values[size_t(entry.advanced - AdvancedFields)] = edit.value;
        model.applyAdvanced(values);
    } else if (entry.identification) {
        model.editIdentification(edit.text);
    } else if (entry.senseResistor) {
        // Typed, then committed: the box holds the value as it rounds it.
        model.editDecimal(model.senseResistor, senseResistorBoxValue(edit.number));
        if (model.senseResistor.value != edit.number && change)
            *change = QStringLiteral("%1: %2 ohm rounded to %3, as the sense resistor box holds it")
                          .arg(QLatin1String(entry.name), senseResistorText(edit.number))
                          .arg(model.senseResistor.value, 0, 'f', 3);
    } else if (entry.spin) {
        Model::SpinControl &spin = model.*entry.spin;
        if (!offered(spin.enabled, spin.shown))
            return false;
        model.editSpin(spin, edit.value);
        if (spin.value != edit.value && change)
            *change = QStringLiteral("%1: %2 asked, the window's rules made it %3")
                          .arg(QLatin1String(entry.name))
                          .arg(edit.value)
                          .arg(spin.value);
    } else if (entry.check) {
        Model::CheckControl &check = model.*entry.check;
        if (!offered(check.enabled, check.shown))
            return false;
        model.editCheck(check, entry.inverted ? !edit.value : edit.value != 0);
    } else {
        Model::ListControl &list = model.*entry.list;
        if (!offered(list.enabled, list.shown))
            return false;
        model.pickItem(list, edit.value);
    }
    return true;
}

QStringList settingsNamedBy(const SettingEdit &edit)
{
    const QString name = QLatin1String(edit.entry->name);
    if (edit.entry->current)
        return {name, QStringLiteral("vsense"), QStringLiteral("cs.drive"), QStringLiteral("cs.hold")};
    return {name};
}

namespace {

// The setting that edits a field row: the chip's name in lower case, the
// current scale by its word. Word 5's stallGuard fields are word 1's,
// which the window writes into it.
QString settingOf(const RegisterField &row)
{
    if (row.mask == CsBits)
        return row.word == HoldScaleWord ? QStringLiteral("cs.hold") : QStringLiteral("cs.drive");
    return utf8Text(row.name).toLower();
}

// The RMS current a write gives with the scale of `word` (1 or 5), as the
// displays write it.
QString writtenCurrent(const SettingsModel &model, int word)
{
    const SenseResistor sent = model.senseResistorSent();
    if (!sent.givesCurrent())
        return noCurrentText(sent);
    const int32_t *words = model.registerImage().data();
    const float peak = model.peakCurrent(fieldValue(words[DrvconfWord], VsenseBits), words[word] & CsBits);
    return rmsAmpereText(peak, decimalSeparator()) + QStringLiteral(" RMS");
}

// "0.480 → 0.899 A RMS", or the one text when it stayed.
QString currentChange(const QString &was, const QString &is)
{
    if (was == is)
        return is;
    const QString unit = QStringLiteral(" A RMS");
    if (was.endsWith(unit) && is.endsWith(unit))
        return was.chopped(unit.size()) + QStringLiteral(" \u2192 ") + is;
    return was + QStringLiteral(" \u2192 ") + is;
}

}  // namespace

QStringList changesBeyond(const SettingsModel &before, const SettingsModel &after, const QStringList &named,
                          const QString &cause)
{
    const std::array<int32_t, WordCount> &was = before.registerImage();
    const std::array<int32_t, WordCount> &is = after.registerImage();
    const QStringList names = settingNames();
    QStringList lines;
    for (const RegisterField &row : registerFields) {
        const int32_t from = was[size_t(row.word)], to = is[size_t(row.word)];
        // A row whose meaning changed with the chopper mode compares with
        // nothing; the fields a mode switch brings back are its own.
        if (!fieldApplies(row, from) || !fieldApplies(row, to) || readField(row, from) == readField(row, to))
            continue;
        const QString setting = settingOf(row);
        if (named.contains(setting) || (named.contains(QStringLiteral("chm")) && (row.mask & ModeFieldBits)))
            continue;
        const bool copy = row.word == HoldScaleWord && row.mask != CsBits;
        const QString field = copy || !names.contains(setting)
                                  ? QLatin1String(WordKeys[row.word]) + QStringLiteral(": ") + utf8Text(row.name)
                                  : setting + u':';
        lines << QStringLiteral("%1 %2 \u2192 %3 (the window's rules for %4)")
                     .arg(field, utf8Text(fieldValueText(row, readField(row, from))),
                          utf8Text(fieldValueText(row, readField(row, to))), cause);
    }
    const QString drive[2] = {writtenCurrent(before, DriveScaleWord), writtenCurrent(after, DriveScaleWord)};
    const QString hold[2] = {writtenCurrent(before, HoldScaleWord), writtenCurrent(after, HoldScaleWord)};
    if (drive[0] != drive[1] || hold[0] != hold[1])
        lines << QStringLiteral("currents: drive %1, hold %2")
                     .arg(currentChange(drive[0], drive[1]), currentChange(hold[0], hold[1]));
    return lines;
}
