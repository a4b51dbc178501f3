#include "settings/settings_model.h"

#include "register/text.h"
#include "register/tmc_fields.h"
#include "settings/calculations.h"
#include "settings/regional.h"

#include <algorithm>
#include <cmath>

double SenseResistorBoxValue(double ohms)
{
    if (std::isnan(ohms))
        return SENSE_RESISTOR_MIN;
    return std::floor(std::clamp(ohms, SENSE_RESISTOR_MIN, SENSE_RESISTOR_MAX) * 1000.0 + 0.5) / 1000.0;
}

QString IdentificationText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto length = static_cast<qsizetype>(
            Utf8CharLength(std::string_view(bytes.constData() + i, static_cast<size_t>(bytes.size() - i))));
        if (length == 0) {
            text += QChar(static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            text += Utf8Text(QByteArrayView(bytes.constData() + i, length));
            i += length;
        }
    }
    return text;
}

// Start-up: the controls hold their start values (set before the window
// exists, so no rule runs), the displays show the currents, and every word
// and both shadow words are composed from the named constants and the
// controls alone.
TSettingsModel::TSettingsModel()
{
    UpdateDriveCurrentDisplay();
    UpdateHoldCurrentDisplay();

    TEMPCHOPCONF[0] = TEMPCHOPCONF[1] = M_CHOPCONF | FieldBits(B_HEND, SpinEdit5.value + 3);
    TMC_REGISTER[0] = TEMPCHOPCONF[0];
    ShowChopperModeControls(false);

    TMC_REGISTER[1] = M_SGCSCONF | B_SFILT | FieldBits(B_SGT, SpinEdit3.value) | SpinEdit1.value;
    TMC_REGISTER[2] = M_DRVCONF | FieldBits(B_SLPH, ComboBox5.index) | FieldBits(B_SLPL, ComboBox6.index)
                      | FieldBits(B_VSENSE, ComboBox2.index) | FieldBits(B_TS2G, ComboBox4.index);
    if (CheckBox2.checked) {
        ComboBox4.enabled = true;
    } else {
        ComboBox4.enabled = false;
        WriteField(TMC_REGISTER[2], B_DISS2G, 1);
    }
    TMC_REGISTER[3] = 8 - ComboBox3.index;
    if (ComboBox3.index == 4) {
        CheckBox1.enabled = true;
        if (CheckBox1.checked)
            WriteField(TMC_REGISTER[3], B_INTPOL, 1);
    } else {
        CheckBox1.enabled = false;
    }
    TMC_REGISTER[4] = M_SMARTEN;
    TMC_REGISTER[5] = TMC_REGISTER[1];
    MergeBits(TMC_REGISTER[5], M_CS, SpinEdit2.value);
}

void TSettingsModel::UserSpin(TSpin &spin, int value, bool typing)
{
    spin.value = std::clamp(value, spin.minimum, spin.maximum);
    const bool wasTyping = TYPING;
    TYPING = typing;
    (this->*spin.rule)();
    TYPING = wasTyping;
}

void TSettingsModel::UserPick(TList &list, int index)
{
    list.index = index >= 0 && index < list.count ? index : -1;
    (this->*list.rule)();
}

void TSettingsModel::UserCheck(TCheck &check, bool checked)
{
    check.checked = checked;
    (this->*check.rule)();
}

void TSettingsModel::UserDecimal(TDecimal &decimal, double value)
{
    decimal.value = std::isnan(value) ? SENSE_RESISTOR_MIN : std::clamp(value, SENSE_RESISTOR_MIN, SENSE_RESISTOR_MAX);
    (this->*decimal.rule)();
}

void TSettingsModel::UserIdentification(const QString &text)
{
    Edit1 = text;
}

void TSettingsModel::SetSpin(TSpin &spin, int value)
{
    value = std::clamp(value, spin.minimum, spin.maximum);
    if (value == spin.value)
        return;
    spin.value = value;
    (this->*spin.rule)();
}

void TSettingsModel::SetCheck(TCheck &check, bool checked)
{
    if (checked == check.checked)
        return;
    check.checked = checked;
    (this->*check.rule)();
}

void TSettingsModel::SetDecimal(TDecimal &decimal, double value)
{
    value = SenseResistorBoxValue(value);
    if (value == decimal.value)
        return;
    decimal.value = value;
    (this->*decimal.rule)();
}

void TSettingsModel::SetItem(TList &list, int index)
{
    if (index >= -1 && index < list.count)
        list.index = index;
}

void TSettingsModel::SetIdentification(const QByteArray &bytes)
{
    ID_BYTES = bytes;
    Edit1 = IdentificationText(bytes);
    ID_SHOWN = Edit1;
}

QByteArray TSettingsModel::IdentificationBytes() const
{
    return Edit1 == ID_SHOWN ? ID_BYTES : Edit1.toUtf8();
}

DriverSettings TSettingsModel::Settings() const
{
    return {IdentificationBytes(), FloatSpinEdit1.value, TMC_REGISTER};
}

QStringList TSettingsModel::OpenSettings(const DriverSettings &settings)
{
    // As a read of a board holding these values: the identification and the
    // sense resistor as their reply lines set them, then the six words
    // through the decode of a completed read.
    SetIdentification(settings.identification);
    SetDecimal(FloatSpinEdit1, settings.senseResistor);
    ApplyReadImage(settings.words);

    QStringList changes;
    if (FloatSpinEdit1.value != settings.senseResistor)
        changes << QStringLiteral("%1: %2 ohm rounded to %3, as the sense resistor box holds it")
                       .arg(QLatin1String(SENSE_RESISTOR_KEY))
                       .arg(settings.senseResistor)
                       .arg(FloatSpinEdit1.value, 0, 'f', 3);
    for (int w = 0; w < DATA_PAKETS; ++w) {
        const int32_t was = settings.words[static_cast<size_t>(w)];
        const int32_t is = TMC_REGISTER[static_cast<size_t>(w)];
        const QLatin1String key(WORD_KEYS[w]);
        if ((was & B_ADDRESS) != (is & B_ADDRESS))
            changes << QStringLiteral("%1: address bits %2 set to %3").arg(key, WordText(was & B_ADDRESS),
                                                                         WordText(is & B_ADDRESS));
        if (static_cast<uint32_t>(was ^ is) & 0xFF000000u)
            changes << QStringLiteral("%1: bits above bit 23 cleared").arg(key);
        for (const TmcField &field : TMC_FIELDS) {
            if (field.word != w || !FieldApplies(field, is) || ReadField(field, was) == ReadField(field, is))
                continue;
            if (w == W_SGCSCONF_HOLD && field.mask == B_CS)
                changes << QStringLiteral("%1: hold scale %2 is above the drive scale %3, lowered to %3")
                               .arg(key)
                               .arg(ReadField(field, was))
                               .arg(ReadField(field, is));
            else
                changes << QStringLiteral("%1: %2 %3 set to %4")
                               .arg(key, Utf8Text(field.name))
                               .arg(ReadField(field, was))
                               .arg(ReadField(field, is));
        }
    }
    return changes;
}

float TSettingsModel::PeakCurrent(int senseVoltageItem, int scale) const
{
    const int32_t senseVoltage = senseVoltageItem == 1 ? V_SENS_LOW : V_SENS_HIGH;
    return CALC_NEW_CURRENT_VAL(senseVoltage, static_cast<float>(FloatSpinEdit1.value), scale);
}

void TSettingsModel::UpdateDriveCurrentDisplay()
{
    const float peak = PeakCurrent(ComboBox2.index, SpinEdit1.value);
    Label14.text = PeakAmpereText(peak, DecimalSeparator());
    Label16.text = RmsAmpereText(peak, DecimalSeparator());
}

void TSettingsModel::UpdateHoldCurrentDisplay()
{
    Label24.text = RmsAmpereText(PeakCurrent(ComboBox2.index, SpinEdit2.value), DecimalSeparator());
}

void TSettingsModel::UpdateCurrentDisplays()
{
    UpdateDriveCurrentDisplay();
    UpdateHoldCurrentDisplay();
}

// The chopper controls of one mode: shown and enabled, those of the other
// mode hidden and disabled, and the captions of the shared rows.
void TSettingsModel::ShowChopperModeControls(bool constantOffTime)
{
    CheckBox5.enabled = CheckBox5.shown = constantOffTime;
    ComboBox10.enabled = ComboBox10.shown = constantOffTime;
    ComboBox9.enabled = ComboBox9.shown = !constantOffTime;
    SpinEdit6.enabled = SpinEdit6.shown = !constantOffTime;
    Label19.shown = !constantOffTime;
    Label11.text = constantOffTime ? QStringLiteral("Fast Decay Time") : QStringLiteral("Hysteresis DEC");
    Label12.text = constantOffTime ? QStringLiteral("Sine Wave Offset") : QStringLiteral("Hysteresis END");
}
