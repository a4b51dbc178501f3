/*
 * Reads a setting written as NAME=VALUE, makes it in a model as a person at the window would, and
 * tells what else changed with it. One table drives this: readSettingEdit finds the name's row and
 * checks the value, and the edit it returns points at that row. applySettingEdit follows the row
 * to the model's member and uses the model's own edit calls, so that the window's rules decide the
 * result. changesBeyond then compares a copy of the model from before with the model after. The
 * table is constant, so pointers into it stay valid.
 */
#include "settings/setting_edits.h"

#include "register/tmc_fields.h"
#include "settings/calculations.h"
#include "settings/current_choice.h"
#include "settings/regional.h"
#include "settings/shown_text.h"
#include "settings/typed_number.h"

#include "settings/setting_table.h"

using Model = SettingsModel;

namespace {

// Each row sets one of identification, senseResistor, current, advanced, spin, check or list, and
// that choice picks the branch in readSettingEdit and applySettingEdit. A row with none of the
// others is taken for a list, so its list pointer must be set. The position in items is the index
// handed to pickItem and must follow the order of the control's own items: "165" is item 1 of
// vsense. Spellings of one item are parted by "|" and written as plainText leaves them, in lower
// case and without blanks.
const SettingEntry settingRows[] = {
    {.name = "identification", .control = "boardIdEdit", .step = "Identification", .values = "a text of at most 50 bytes",
     .identification = true},
    {.name = "sense_resistor", .control = "senseResistorSpinBox", .step = "R-Sense", .values = "0.010 to 0.150 (ohm)",
     .senseResistor = true},
    {.name = "vsense", .control = "senseVoltageComboBox", .step = "V-Sense", .values = "310 or 165 (mV)",
     .list = &Model::senseVoltage, .items = {"310", "165"}},
    {.name = "current", .values = "a drive current in amperes RMS, e.g. 1.2", .current = 1},
    {.name = "hold_current", .values = "a hold current in amperes RMS, e.g. 0.4", .current = 2},
    {.name = "cs.drive", .control = "driveScaleSpinBox", .step = "Drive Current Scale", .values = "0 to 31",
     .spin = &Model::driveScale, .settlesOnCommit = true},
    {.name = "cs.hold", .control = "holdScaleSpinBox", .step = "Hold Current Scale", .values = "0 to 31",
     .spin = &Model::holdScale},
    {.name = "diss2g", .control = "shortProtectionCheckBox", .step = "Short to GND Protection",
     .values = "0 (short-to-ground protection on) or 1 (off)", .check = &Model::shortProtection, .inverted = true},
    {.name = "ts2g", .control = "shortDelayComboBox", .step = "Short to GND Delay Time", .values = "3.2, 1.8, 1.2 or 0.8 (us)",
     .list = &Model::shortDelay, .items = {"3.2", "1.8", "1.2", "0.8"},
     .offered = "only with the short-to-ground protection on (diss2g=0)"},
    {.name = "chm", .control = "chopperModeComboBox", .step = "Chopper Mode",
     .values = "0 (spreadCycle) or 1 (constant off time)", .list = &Model::chopperMode,
     .items = {"0|spreadcycle", "1|constantofftime"}},
    {.name = "tbl", .control = "blankTimeComboBox", .step = "Blank Time", .values = "16, 24, 36 or 54 (clocks)",
     .list = &Model::blankTime, .items = {"16", "24", "36", "54"}},
    {.name = "toff", .control = "offTimeSpinBox", .step = "Driver off Time", .values = "0 to 15", .spin = &Model::offTime},
    {.name = "hdec", .control = "hysteresisDecrementComboBox", .step = "Hysteresis DEC", .values = "16, 32, 48 or 64 (clocks)",
     .list = &Model::hysteresisDecrement, .items = {"16", "32", "48", "64"}, .offered = "only in spreadCycle (chm=0)"},
    {.name = "hstrt", .control = "hysteresisStartSpinBox", .step = "Hysteresis START", .values = "1 to 8",
     .spin = &Model::hysteresisStart, .offered = "only in spreadCycle (chm=0)"},
    {.name = "tfd", .control = "fastDecayTimeComboBox", .step = "Fast Decay Time", .values = "0 to 15",
     .list = &Model::fastDecayTime,
     .items = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"},
     .offered = "only in constant off time (chm=1)"},
    {.name = "hend", .control = "hysteresisEndSpinBox",
     .values = "-3 to 12 (the hysteresis end, or in constant off time the sine wave offset)",
     .spin = &Model::hysteresisEnd, .stepCaption = &Model::hysteresisEndCaption},
    {.name = "rndtf", .control = "randomOffTimeCheckBox", .step = "Random Off Time", .values = "0 or 1",
     .check = &Model::randomOffTime},
    {.name = "fdmode", .control = "comparatorOffCheckBox", .step = "Disable Current Comparator", .values = "0 or 1",
     .check = &Model::comparatorOff, .offered = "only in constant off time (chm=1)"},
    {.name = "mres", .control = "resolutionComboBox", .step = "Microstep Resolution",
     .values = "1, 2, 4, 8, 16, 32, 64, 128 or 256 (microsteps; 1 is the full step)", .list = &Model::resolution,
     .items = {"1|fullstep", "2", "4", "8", "16", "32", "64", "128", "256"}},
    {.name = "intpol", .control = "interpolationCheckBox", .step = "Interpolation", .values = "0 or 1",
     .check = &Model::interpolation, .offered = "only at 16 microsteps (mres=16)"},
    {.name = "sfilt", .control = "stallGuardFilterCheckBox", .step = "stallGuard Filter", .values = "0 or 1",
     .check = &Model::stallGuardFilter},
    {.name = "sgt", .control = "stallGuardThresholdSpinBox", .step = "stallGuard Threshold", .values = "-64 to 63",
     .spin = &Model::stallGuardThreshold},
    {.name = "slph", .control = "highSideSlopeComboBox", .step = "High Side Slope", .values = "0 to 3",
     .list = &Model::highSideSlope, .items = {"0", "1", "2", "3"}},
    {.name = "slpl", .control = "lowSideSlopeComboBox", .step = "Low Side Slope", .values = "0 to 3",
     .list = &Model::lowSideSlope, .items = {"0", "1", "2", "3"}},
    // The fields of the "Advanced..." dialog.
    {.name = "semin", .values = "0 to 15 (0: coolStep off)", .advanced = &AdvancedFields[0]},
    {.name = "semax", .values = "0 to 15", .advanced = &AdvancedFields[1]},
    {.name = "seup", .values = "0 to 3 (1, 2, 4 or 8 steps)", .advanced = &AdvancedFields[2]},
    {.name = "sedn", .values = "0 to 3 (1 per 32, 8, 2 or 1 stallGuard readings)", .advanced = &AdvancedFields[3]},
    {.name = "seimin", .values = "0 (1/2 of the current scale) or 1 (1/4)", .advanced = &AdvancedFields[4]},
    {.name = "dedge", .values = "0 (rising edge) or 1 (both edges)", .advanced = &AdvancedFields[5]},
    {.name = "rdsel", .values = "0 (microstep position), 1 (stallGuard level) or 2 (stallGuard level and coolStep current)",
     .advanced = &AdvancedFields[6]},
};

// A value as written, for comparing with an item: lower case, without
// blanks and without a unit after the number.
QString plainText(QString value)
{
    // The micro sign upper-cased is a Greek capital mu, whose lower case
    // is the Greek small mu.
    value = value.toLower().remove(u' ').replace(QChar(0x03BC), QChar(0x00B5));
    // At most one unit is cut, and only when something stands before it: "1.2 A RMS" arrives here
    // as "1.2arms" and leaves as "1.2", while "ohm" alone stays "ohm" and so matches no number.
    for (const char *unit : {"clocks", "clock", "clk", "mv", "us", "\u00b5s", "ohm", "arms", "a"}) {
        const QString text = QString::fromUtf8(unit);
        if (value.size() > text.size() && value.endsWith(text)) {
            value.chop(text.size());
            break;
        }
    }
    return value;
}

// Decimal whole numbers only. toInt by itself would also take a leading plus sign and blanks
// around the number, so both are refused here. *value is written even when the answer is false, so
// a caller may use it only after true.
bool isInteger(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && !text.startsWith(u'+') && !text.contains(u' ');
}

}  // namespace

std::span<const SettingEntry> settingEntries()
{
    return settingRows;
}

// The name must be in lower case, as in the table; no folding is done here. The row returned
// belongs to the table and is not to be freed; an unknown name gives a null pointer.
const SettingEntry *findSettingEntry(const QString &name)
{
    for (const SettingEntry &entry : settingRows)
        if (name == QLatin1String(entry.name))
            return &entry;
    return nullptr;
}

QStringList settingNames()
{
    QStringList names;
    for (const SettingEntry &entry : settingRows)
        names << QLatin1String(entry.name);
    return names;
}

namespace {

QString capitalized(QString text)
{
    // An empty text has no first character to index.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

}  // namespace

// Empty both for an unknown name and for a setting that has no control of its own in the window's
// table: current, hold_current and the fields of the "Advanced..." dialog.
QString settingControl(const QString &name)
{
    for (const SettingEntry &entry : settingRows)
        if (name == QLatin1String(entry.name) && entry.control)
            return QLatin1String(entry.control);
    return {};
}

// The sense resistor, the identification and the two currents have a text written here, as they
// are not single register fields. The other settings take theirs from the rows of registerFields,
// followed by the values the setting takes. An unknown name gives an empty text.
QString settingHelp(const QString &name)
{
    const SettingEntry *entry = nullptr;
    for (const SettingEntry &candidate : settingRows)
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
    // Both scales shorten to the field name CS, so the hold scale needs its word to find the right
    // row. With -1 the word is not compared, and cs.drive takes the first described CS row.
    const int word = name == QStringLiteral("cs.hold") ? HoldScaleWord : -1;
    QStringList lines;
    for (const RegisterField &row : registerFields) {
        if (utf8Text(row.name) != field || (word >= 0 && row.word != word) || row.description.empty())
            continue;
        // The heading comes from the first row that matches and is written once, even when several
        // rows describe the field.
        if (lines.isEmpty())
            lines << QStringLiteral("%1: %2 (word %3), %4")
                         .arg(field, utf8Text(registerWords[row.word].name))
                         .arg(row.word)
                         .arg(QString::fromStdString(bitsText(row.mask)));
        lines << capitalized(utf8Text(row.meaning)) + QStringLiteral(": ") + utf8Text(row.description) + u'.';
        // A field that means the same in any chopper mode is done after one row. For a row bound
        // to one mode the search goes on, so that the meaning in the other mode gets its own line.
        if (word < 0 && row.mode == ChopperMode::Any)
            break;
    }
    lines << values;
    return lines.join(u'\n');
}

// Checks the form and range of the value only. Whether the window offers the setting at that
// moment, and whether the sense resistor can give a current asked, depends on the model and is
// settled in applySettingEdit.
std::optional<SettingEdit> readSettingEdit(const QString &assignment, QString *problem)
{
    // The first equals sign parts name and value, so "identification=a=b" keeps "a=b". The value
    // is not trimmed here, because blanks belong to an identification. Without the sign, left(-1)
    // gives the whole text as the name and the test below refuses it.
    const qsizetype equals = assignment.indexOf(u'=');
    const QString name = assignment.left(equals).trimmed().toLower();
    const QString value = equals < 0 ? QString() : assignment.mid(equals + 1);
    const SettingEntry *entry = nullptr;
    for (const SettingEntry &candidate : settingRows)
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
    // Reads the row's values, so it may be called only after the test above has made sure that a
    // row was found.
    const auto refuse = [&] {
        *problem = QStringLiteral("--set %1: %2 takes %3.").arg(quotedArgument(assignment), name, QLatin1String(entry->values));
        return std::nullopt;
    };

    SettingEdit edit;
    edit.entry = entry;
    // A fresh model, used only for the minimum and maximum of its spin boxes; its settings play no
    // part.
    const Model limits;
    if (entry->identification) {
        // The limit counts UTF-8 bytes, not characters: a "µ" takes two of them.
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
        // The ranges are tested as "not inside", since a NaN compares false with everything and
        // would slip through a test for "outside". A current of 0 is refused, as it must be above
        // zero.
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
        // The value is kept as the setting's own 0 or 1; a row marked inverted is turned round
        // only when the edit is applied.
        if (value.trimmed() != QStringLiteral("0") && value.trimmed() != QStringLiteral("1"))
            return refuse();
        edit.value = value.trimmed() == QStringLiteral("1");
    } else {
        // The item is found by spelling, not by index: "ts2g=1.8 us" becomes "1.8" and gives item
        // 1, and "mres=Full Step" becomes "fullstep" and gives item 0. A value that matches no
        // spelling leaves -1 and is refused.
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

// Every refusal comes before the first change, so false means the model is as it was and *problem
// is set. An edit is judged by the model as it stands, so the order of edits counts: hstrt is
// refused until chm=0 has been applied when the model is in constant off time. `change` may be
// null; it is written only when there is something to tell and is not cleared here, so the caller
// should pass an empty text.
bool applySettingEdit(SettingsModel &model, const SettingEdit &edit, QString *problem, QString *change)
{
    const SettingEntry &entry = *edit.entry;
    // A control that is disabled or hidden in the window is refused here too. For example,
    // shortProtectionRule disables the delay list when the protection is off, so ts2g is then
    // turned down with the row's "offered" text.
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
        // The chooser has already said why in *problem; only the setting's name is put before it.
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
        // The dialog's values are applied as one set, so the present ones are fetched and a single
        // one is replaced. Its index is the distance of the row's pointer from the start of
        // AdvancedFields: seup points at element 2 and replaces values[2].
        AdvancedValues values = model.advancedValues();
        values[size_t(entry.advanced - AdvancedFields)] = edit.value;
        model.applyAdvanced(values);
    } else if (entry.identification) {
        model.editIdentification(edit.text);
    } else if (entry.senseResistor) {
        // Typed, then committed: the box holds the value as it rounds it.
        model.editDecimal(model.senseResistor, senseResistorBoxValue(edit.number));
        // The comparison is made with the value now in the box, so a resistor that the box holds
        // exactly as asked gives no note.
        if (model.senseResistor.value != edit.number && change)
            *change = QStringLiteral("%1: %2 ohm rounded to %3, as the sense resistor box holds it")
                          .arg(QLatin1String(entry.name), senseResistorText(edit.number))
                          .arg(model.senseResistor.value, 0, 'f', 3);
    } else if (entry.spin) {
        Model::SpinControl &spin = model.*entry.spin;
        if (!offered(spin.enabled, spin.shown))
            return false;
        model.editSpin(spin, edit.value);
        // A rule may have altered the value just set: with a drive scale of 20, holdScaleRule
        // lowers a hold scale of 25 to 20, and the note names both figures. This is a note and not
        // a refusal; the edit still counts as made.
        if (spin.value != edit.value && change)
            *change = QStringLiteral("%1: %2 asked, the window's rules made it %3")
                          .arg(QLatin1String(entry.name))
                          .arg(edit.value)
                          .arg(spin.value);
    } else if (entry.check) {
        Model::CheckControl &check = model.*entry.check;
        if (!offered(check.enabled, check.shown))
            return false;
        // The box says "protection on" while the diss2g bit says "off", hence the inversion:
        // diss2g=1 clears the box, and shortProtectionRule then writes the bit as 1.
        model.editCheck(check, entry.inverted ? !edit.value : edit.value != 0);
    } else {
        Model::ListControl &list = model.*entry.list;
        if (!offered(list.enabled, list.shown))
            return false;
        model.pickItem(list, edit.value);
    }
    return true;
}

// Finds the one item that a typed text names, either as the list shows it or by a spelling from
// the table. Gives -1 for an empty text, for no match and for a text that fits two items, so that
// an unclear entry never picks one by chance.
int typedItem(const SettingEntry &entry, const QStringList &shown, const QString &typed)
{
    // Commas become points on both sides before the units are cut, so a typed "3,2" finds an item
    // shown as "3.2 µs" whatever the regional separator is.
    const auto plain = [](const QString &text) { return plainText(QString(text).replace(u',', u'.')); };
    const QString wanted = plain(typed);
    if (wanted.isEmpty())
        return -1;
    int found = -1;
    for (int item = 0; item < shown.size(); ++item) {
        bool names = plain(shown[item]) == wanted;
        // The list shown may be longer than the row's spellings; items past their end are matched
        // by their shown text alone.
        if (item < int(entry.items.size()))
            names = names || QString::fromUtf8(entry.items.begin()[item]).split(u'|').contains(wanted);
        if (names && found >= 0)
            return -1;
        if (names)
            found = item;
    }
    return found;
}

// The result is meant as the `named` argument of changesBeyond. A current asked sets the range and
// may set both scales, so those three count as asked for and are not reported as side effects.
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
    // Both scales use the same mask, so only the word tells them apart; the chip's name alone
    // would give "cs", which is no setting.
    if (row.mask == CsBits)
        return row.word == HoldScaleWord ? QStringLiteral("cs.hold") : QStringLiteral("cs.drive");
    return utf8Text(row.name).toLower();
}

// The RMS current a write gives with the scale of `word` (1 or 5), as the
// displays write it.
QString writtenCurrent(const SettingsModel &model, int word)
{
    // Worked out from the register image and not from the boxes: after a read, the hold scale box
    // can show the drive scale while word 5 still holds a higher one. A resistor that gives no
    // current is answered with its text before any calculation.
    const SenseResistor sent = model.senseResistorSent();
    if (!sent.givesCurrent())
        return noCurrentText(sent);
    const int32_t *words = model.registerImage().data();
    // There is one sense voltage range for both currents, so it comes from the DRVCONF word
    // whichever scale is asked for. The masked scale is used without a shift, which relies on
    // CsBits starting at bit 0.
    const float peak = model.peakCurrent(fieldValue(words[DrvconfWord], VsenseBits), words[word] & CsBits);
    return rmsAmpereText(peak, decimalSeparator()) + QStringLiteral(" RMS");
}

// "0.480 → 0.899 A RMS", or the one text when it stayed.
QString currentChange(const QString &was, const QString &is)
{
    if (was == is)
        return is;
    const QString unit = QStringLiteral(" A RMS");
    // The unit is dropped from the first figure only when both texts end with it. When one of them
    // is the text for a resistor that gives no current, both are written in full.
    if (was.endsWith(unit) && is.endsWith(unit))
        return was.chopped(unit.size()) + QStringLiteral(" \u2192 ") + is;
    return was + QStringLiteral(" \u2192 ") + is;
}

}  // namespace

// `before` has to be a copy taken ahead of the edits, and `named` holds the settings that were
// asked for, which are left out of the field lines. `cause` is only put into the text. When
// nothing else changed, the list is empty.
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
        // Tested by setting name, so sgt asked for also silences its copy in word 5. A change of
        // chopper mode that was asked for silences the fields under ModeFieldBits as well, as they
        // move with the mode.
        if (named.contains(setting) || (named.contains(QStringLiteral("chm")) && (row.mask & ModeFieldBits)))
            continue;
        // Word 5 repeats fields of word 1 under the same names. A changed copy is therefore listed
        // by its word and the chip's name, so that it is not mistaken for the setting itself; the
        // same form serves fields that have no setting.
        const bool copy = row.word == HoldScaleWord && row.mask != CsBits;
        const QString field = copy || !names.contains(setting)
                                  ? QLatin1String(WordKeys[row.word]) + QStringLiteral(": ") + utf8Text(row.name)
                                  : setting + u':';
        lines << QStringLiteral("%1 %2 \u2192 %3 (the window's rules for %4)")
                     .arg(field, utf8Text(fieldValueText(row, readField(row, from))),
                          utf8Text(fieldValueText(row, readField(row, to))), cause);
    }
    // Compared apart from the fields, because a new sense resistor alters both currents without
    // touching a scale or the range. These are not filtered by `named`, so a current that was
    // asked for is shown too, and one changed current lists both.
    const QString drive[2] = {writtenCurrent(before, DriveScaleWord), writtenCurrent(after, DriveScaleWord)};
    const QString hold[2] = {writtenCurrent(before, HoldScaleWord), writtenCurrent(after, HoldScaleWord)};
    if (drive[0] != drive[1] || hold[0] != hold[1])
        lines << QStringLiteral("currents: drive %1, hold %2")
                     .arg(currentChange(drive[0], drive[1]), currentChange(hold[0], hold[1]));
    return lines;
}
