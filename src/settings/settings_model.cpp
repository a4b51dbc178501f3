/*
 * Keeps the driver's settings both as control values and as six register words. An edit or a
 * program setting stores a value the control can hold, then calls that control's rule through a
 * member pointer; a list selected by the program is stored without its rule. For the
 * identification and the sense resistor the model also remembers what was given and what the box
 * showed for it, so an untouched value goes back exactly as it came. Opening settings sets those
 * two first, then decodes the words, and last compares the image with the input to report what the
 * rules changed.
 */
#include "settings/settings_model.h"

#include "register/text.h"
#include "register/tmc_fields.h"
#include "settings/calculations.h"
#include "settings/regional.h"

#include <algorithm>
#include <cmath>

double senseResistorBoxValue(double ohms)
{
    // Caught first because std::clamp lets NaN through: comparisons with it are false.
    if (std::isnan(ohms))
        return SenseResistorMinimum;
    // Clamping comes before rounding, and both limits are whole thousandths, so the result stays
    // within them: 0.2 gives 0.15, and 0.0754 becomes 75.9, floors to 75 and gives 0.075.
    return std::floor(std::clamp(ohms, SenseResistorMinimum, SenseResistorMaximum) * 1000.0 + 0.5) / 1000.0;
}

QString identificationText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    // The header has no increment: each pass moves on by one stray byte or by one whole character.
    for (qsizetype i = 0; i < bytes.size();) {
        const auto length = static_cast<qsizetype>(
            utf8CharLength(std::string_view(bytes.constData() + i, static_cast<size_t>(bytes.size() - i))));
        if (length == 0) {
            // The cast keeps a byte above 0x7F from being sign-extended: 0xE9 becomes U+00E9. A
            // valid C3 A9 gives the same character, so the text alone cannot give the bytes back;
            // setIdentification keeps them for that reason.
            text += QChar(static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            text += utf8Text(QByteArrayView(bytes.constData() + i, length));
            i += length;
        }
    }
    return text;
}

// Start-up: the controls hold their start values (set before the window
// exists, so no rule runs), the displays show the currents, and every word
// and both shadow words are composed from the named constants and the
// controls alone.
SettingsModel::SettingsModel()
{
    updateDriveCurrentDisplay();
    updateHoldCurrentDisplay();

    // The field holds the hysteresis end plus 3, so -3 to 12 is stored as 0 to 15 and the start
    // value 0 as 3. Both modes start from the same word.
    m_chopperShadows[0] = m_chopperShadows[1] = ChopconfAddress | fieldBits(HendBits, hysteresisEnd.value + 3);
    m_registerImage[0] = m_chopperShadows[0];
    showChopperModeControls(false);

    m_registerImage[1] = SgcsconfAddress | SfiltBits | fieldBits(SgtBits, stallGuardThreshold.value) | driveScale.value;
    m_registerImage[2] = DrvconfAddress | fieldBits(SlphBits, highSideSlope.index) | fieldBits(SlplBits, lowSideSlope.index)
                      | fieldBits(VsenseBits, senseVoltage.index) | fieldBits(Ts2gBits, shortDelay.index);
    if (shortProtection.checked) {
        shortDelay.enabled = true;
    } else {
        shortDelay.enabled = false;
        // The bit disables the protection, so it is set when the box is not checked.
        writeField(m_registerImage[2], Diss2gBits, 1);
    }
    // The field counts down as the list goes up: item 0 gives 8, item 4 gives 4 and item 8 gives
    // 0.
    m_registerImage[3] = 8 - resolution.index;
    // Interpolation is offered with item 4 only; with another item the bit stays 0 even if the box
    // is checked.
    if (resolution.index == 4) {
        interpolation.enabled = true;
        if (interpolation.checked)
            writeField(m_registerImage[3], IntpolBits, 1);
    } else {
        interpolation.enabled = false;
    }
    m_registerImage[4] = SmartenAddress;
    // The hold word is the finished word 1 with only the current scale replaced, so filter and
    // threshold agree in both. Word 1 must be composed before this.
    m_registerImage[5] = m_registerImage[1];
    mergeBits(m_registerImage[5], clearMask(CsBits), holdScale.value);
}

void SettingsModel::editSpin(SpinControl &spin, int value, bool typing)
{
    spin.value = std::clamp(value, spin.minimum, spin.maximum);
    // Put back rather than cleared afterwards, so an edit nested in another leaves the outer one's
    // mark as it was. There is no test for an equal value: committing a typed value must run the
    // rule again.
    const bool wasTyping = m_typing;
    m_typing = typing;
    (this->*spin.rule)();
    m_typing = wasTyping;
}

void SettingsModel::pickItem(ListControl &list, int index)
{
    // An index outside the list selects none here, whereas selectItem ignores it.
    index = index >= 0 && index < list.count ? index : -1;
    // The item the list shows already changes nothing: its rule would redo
    // what is in place, or undo what the board gave and the person did not
    // change (the other chopper mode's offset, an interpolation bit).
    if (index == list.index)
        return;
    list.index = index;
    list.inPlace.clear();
    (this->*list.rule)();
}

void SettingsModel::editCheck(CheckControl &check, bool checked)
{
    check.checked = checked;
    (this->*check.rule)();
}

void SettingsModel::editDecimal(DecimalControl &decimal, double value)
{
    // The value is clamped but not rounded: 0.0754 stays 0.0754 here, while setDecimal would make
    // it 0.075.
    decimal.value = std::isnan(value) ? SenseResistorMinimum : std::clamp(value, SenseResistorMinimum, SenseResistorMaximum);
    // The person's value from here on.
    m_senseResistorGiven.reset();
    // Done before the rule runs, so that senseResistorSent already answers with the new value
    // during it.
    m_senseResistorShown = decimal.value;
    (this->*decimal.rule)();
}

void SettingsModel::editIdentification(const QString &text)
{
    identification = text;
}

void SettingsModel::setSpin(SpinControl &spin, int value)
{
    value = std::clamp(value, spin.minimum, spin.maximum);
    // Compared after clamping: setting 40 in a box of 0 to 31 that holds 31 runs no rule.
    if (value == spin.value)
        return;
    spin.value = value;
    (this->*spin.rule)();
}

void SettingsModel::setCheck(CheckControl &check, bool checked)
{
    if (checked == check.checked)
        return;
    check.checked = checked;
    (this->*check.rule)();
}

void SettingsModel::setDecimal(DecimalControl &decimal, double value)
{
    // Rounded before the comparison, so 0.0752 on a box holding 0.075 counts as no change.
    value = senseResistorBoxValue(value);
    if (value == decimal.value)
        return;
    decimal.value = value;
    (this->*decimal.rule)();
}

void SettingsModel::selectItem(ListControl &list, int index)
{
    // A valid selection also drops the in-place text, so a caller that wants one must set it after
    // selecting.
    if (index >= -1 && index < list.count) {
        list.index = index;
        list.inPlace.clear();
    }
}

void SettingsModel::setIdentification(const QByteArray &bytes)
{
    m_identificationBytes = bytes;
    identification = identificationText(bytes);
    m_identificationShown = identification;
}

QByteArray SettingsModel::identificationBytes() const
{
    // A byte 0xE9 shown as U+00E9 would leave as C3 A9 if the text were converted. While the text
    // equals the one shown, the stored bytes go out instead, also after an edit that was typed
    // back.
    return identification == m_identificationShown ? m_identificationBytes : identification.toUtf8();
}

void SettingsModel::setSenseResistor(const SenseResistor &given)
{
    // The box comes first, because the value it ends up with is recorded below. Its rule may run
    // before the new resistor is stored, or not at all: with 0.150 in the box, 0.2 ohm changes
    // nothing there. The displays are therefore updated again at the end.
    setDecimal(senseResistor, given.ohms());
    m_senseResistorGiven = given;
    m_senseResistorShown = senseResistor.value;
    m_senseResistorSeparator = given.separator();
    // The currents are those of the resistor the board has.
    updateCurrentDisplays();
}

SenseResistor SettingsModel::senseResistorSent() const
{
    // An exact comparison is sound here, since the shown value was copied from the box itself.
    if (m_senseResistorGiven && senseResistor.value == m_senseResistorShown)
        return *m_senseResistorGiven;
    const char separator = m_senseResistorSeparator ? m_senseResistorSeparator : decimalSeparator().at(0).toLatin1();
    return SenseResistor::fromOhms(senseResistor.value, separator);
}

QString SettingsModel::senseResistorOhmsText() const
{
    const SenseResistor sent = senseResistorSent();
    // A given 0.2 differs from the box's 0.150 and keeps its own text; a value the box holds
    // exactly gets three decimals.
    const QString text = sent.ohms() == senseResistor.value ? QString::number(sent.ohms(), 'f', 3)
                                                             : QString::fromStdString(sent.text());
    return QString(text).replace(u'.', decimalSeparator()).replace(u',', decimalSeparator());
}

QStringList SettingsModel::shownInPlace(bool listsToo) const
{
    QStringList lines;
    // The last condition leaves out a resistor the box holds exactly, which needs no line.
    if (m_senseResistorGiven && senseResistor.value == m_senseResistorShown
        && m_senseResistorGiven->ohms() != m_senseResistorShown)
        lines << QStringLiteral("%1: %2 ohm is shown as %3, as the sense resistor box holds it (%4 to %5 ohm in "
                                "steps of %6); a write sends %2 unless it is changed")
                     .arg(QLatin1String(SenseResistorKey),
                          regionalNumber(QString::fromStdString(m_senseResistorGiven->text())),
                          regionalNumber(senseResistor.value, 3), regionalNumber(SenseResistorMinimum, 3),
                          regionalNumber(SenseResistorMaximum, 3), regionalNumber(0.001, 3));
    // The limit counts characters but the message counts bytes, so the two numbers can differ for
    // text beyond ASCII.
    if (identification == m_identificationShown && identification.size() > IdentificationBoxChars)
        lines << QStringLiteral("%1: %2 bytes, of which the box shows the first %3 characters; a write sends all %2 "
                                "unless it is changed")
                     .arg(QLatin1String(IdentificationKey))
                     .arg(m_identificationBytes.size())
                     .arg(IdentificationBoxChars);
    if (listsToo && !resolution.inPlace.isEmpty())
        lines << QStringLiteral("%1: MRES %2 names no step resolution and is shown as \"%3\"; a write sends %2 "
                                "unless a resolution is picked")
                     .arg(QLatin1String(WordKeys[3]))
                     .arg(m_registerImage[3] & MresBits)
                     .arg(resolution.inPlace);
    if (m_holdScaleInPlace)
        lines << QStringLiteral("%1: hold scale %2 is above the drive scale %3 and is shown as %3; a write sends %2 "
                                "unless a current scale is changed")
                     .arg(QLatin1String(WordKeys[HoldScaleWord]))
                     .arg(m_registerImage[HoldScaleWord] & CsBits)
                     .arg(driveScale.value);
    if (const QString problem = unsendable(); !problem.isEmpty())
        lines << problem;
    return lines;
}

QString SettingsModel::unsendable() const
{
    // The bytes to be sent are searched, not the text, so this holds for a board's identification
    // and an edited one alike. The first CR or LF found is the one named.
    const QByteArray bytes = identificationBytes();
    for (const char c : bytes)
        if (c == '\r' || c == '\n')
            return QStringLiteral("%1: \"%2\" holds %3, which would end its command on the wire; a write refuses "
                                  "it until the identification is changed")
                .arg(QLatin1String(IdentificationKey), escapeIdentification(bytes), lineByteName(c));
    return {};
}

DriverSettings SettingsModel::settings() const
{
    return {identificationBytes(), senseResistorSent(), m_registerImage, motor};
}

QStringList SettingsModel::openSettings(const DriverSettings &settings)
{
    // As a read of a board holding these values: the identification and the
    // sense resistor as their reply lines set them, then the six words
    // through the decode of a completed read.
    setIdentification(settings.identification);
    setSenseResistor(settings.senseResistor);
    applyRead(settings.words);
    motor = settings.motor;

    QStringList changes;
    for (int w = 0; w < WordCount; ++w) {
        const int32_t was = settings.words[static_cast<size_t>(w)];
        const int32_t is = m_registerImage[static_cast<size_t>(w)];
        const QLatin1String key(WordKeys[w]);
        const int32_t addressBits = registerWords[w].addressBits;
        // Address bits are compared as one group, apart from the named fields.
        if ((was & addressBits) != (is & addressBits))
            changes << QStringLiteral("%1: address bits %2 set to %3").arg(key, wordText(was & addressBits),
                                                                         wordText(is & addressBits));
        for (const RegisterField &field : registerFields) {
            // Whether a field applies is judged on the word as it ended up, not as it was given.
            if (field.word != w || !fieldApplies(field, is) || readField(field, was) == readField(field, is))
                continue;
            changes << QStringLiteral("%1: %2 %3 set to %4")
                           .arg(key, utf8Text(field.name))
                           .arg(readField(field, was))
                           .arg(readField(field, is));
        }
    }
    return changes;
}

float SettingsModel::peakCurrent(int senseVoltageItem, int scale) const
{
    // Item 1 is the low sense voltage; anything else, -1 for no item included, counts as the high
    // one.
    const int32_t senseVoltage = senseVoltageItem == 1 ? LowSenseVoltage : HighSenseVoltage;
    return computePeakCurrent(senseVoltage, static_cast<float>(senseResistorOhms()), scale);
}

void SettingsModel::updateDriveCurrentDisplay()
{
    if (const SenseResistor sent = senseResistorSent(); !sent.givesCurrent()) {
        drivePeak.text = driveRms.text = noCurrentText(sent);
        return;
    }
    // Both texts come from this one peak value, so the pair cannot disagree.
    const float peak = peakCurrent(senseVoltage.index, driveScale.value);
    drivePeak.text = peakAmpereText(peak, decimalSeparator());
    driveRms.text = rmsAmpereText(peak, decimalSeparator());
}

void SettingsModel::updateHoldCurrentDisplay()
{
    if (const SenseResistor sent = senseResistorSent(); !sent.givesCurrent()) {
        holdRms.text = noCurrentText(sent);
        return;
    }
    holdRms.text = rmsAmpereText(peakCurrent(senseVoltage.index, holdScale.value), decimalSeparator());
}

void SettingsModel::updateCurrentDisplays()
{
    updateDriveCurrentDisplay();
    updateHoldCurrentDisplay();
}

// The chopper controls of one mode: shown and enabled, those of the other
// mode hidden and disabled, and the captions of the shared rows.
void SettingsModel::showChopperModeControls(bool constantOffTime)
{
    comparatorOff.enabled = comparatorOff.shown = constantOffTime;
    fastDecayTime.enabled = fastDecayTime.shown = constantOffTime;
    hysteresisDecrement.enabled = hysteresisDecrement.shown = !constantOffTime;
    hysteresisStart.enabled = hysteresisStart.shown = !constantOffTime;
    // Hysteresis start has no counterpart in the other mode, so its caption is hidden with it,
    // while the two captions below change their text.
    hysteresisStartCaption.shown = !constantOffTime;
    hysteresisDecrementCaption.text = constantOffTime ? QStringLiteral("Fast Decay Time") : QStringLiteral("Hysteresis DEC");
    hysteresisEndCaption.text = constantOffTime ? QStringLiteral("Sine Wave Offset") : QStringLiteral("Hysteresis END");
}

AdvancedValues SettingsModel::advancedValues() const
{
    AdvancedValues values{};
    for (int k = 0; k < AdvancedFieldCount; ++k)
        values[size_t(k)] = fieldValue(m_registerImage[size_t(AdvancedFields[k].word)], AdvancedFields[k].mask);
    return values;
}

void SettingsModel::applyAdvanced(const AdvancedValues &values)
{
    // A field left as the image holds it stays as the board gave it, a
    // reserved read-out selection too; only a changed one is held to the
    // values offered.
    const AdvancedValues held = advancedValues();
    for (int k = 0; k < AdvancedFieldCount; ++k)
        if (values[size_t(k)] != held[size_t(k)])
            writeField(m_registerImage[size_t(AdvancedFields[k].word)], AdvancedFields[k].mask,
                       std::clamp(values[size_t(k)], 0, AdvancedFields[k].most));
}
