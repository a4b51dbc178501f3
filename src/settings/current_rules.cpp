// Current and short-to-ground settings: sense resistor, sense voltage, drive
// and hold current scales (kept hold <= drive), protection switch and delay.

#include "settings/settings_model.h"

void TSettingsModel::FloatSpinEdit1Change()
{
    UpdateCurrentDisplays();
}

void TSettingsModel::ComboBox2Change()
{
    UpdateCurrentDisplays();
    const int item = ComboBox2.index;
    if (item >= 0)
        WriteField(TMC_REGISTER[2], B_VSENSE, item);
}

void TSettingsModel::SpinEdit1Change()
{
    // The drive scale never stays below the hold scale; raising it runs this
    // rule once more, nested. A read settles the pair when its hold scale is
    // decoded, so the drive scale read stands; a value being typed is raised
    // when the entry is committed, so that the keys still to come add to
    // what was typed.
    if (!APPLYING_READ && !TYPING && SpinEdit1.value < SpinEdit2.value)
        SetSpin(SpinEdit1, SpinEdit2.value);
    UpdateDriveCurrentDisplay();
    WriteField(TMC_REGISTER[1], B_CS, SpinEdit1.value);
}

void TSettingsModel::SpinEdit2Change()
{
    if (SpinEdit2.value > SpinEdit1.value)
        SetSpin(SpinEdit2, SpinEdit1.value);
    UpdateHoldCurrentDisplay();
    WriteField(TMC_REGISTER[5], B_CS, SpinEdit2.value);
}

void TSettingsModel::CheckBox2Change()
{
    WriteField(TMC_REGISTER[2], B_DISS2G, 0);
    if (CheckBox2.checked) {
        ComboBox4.enabled = true;
    } else {
        ComboBox4.enabled = false;
        WriteField(TMC_REGISTER[2], B_DISS2G, 1);
    }
}

void TSettingsModel::ComboBox4Change()
{
    const int item = ComboBox4.index;
    if (item >= 0)
        WriteField(TMC_REGISTER[2], B_TS2G, item);
}
