// Step resolution, stallGuard and slope settings.

#include "settings/settings_model.h"

// Word 5 is word 1 with the hold scale in bits 4..0.
void TSettingsModel::RecomposeHoldWord()
{
    TMC_REGISTER[5] = TMC_REGISTER[1];
    MergeBits(TMC_REGISTER[5], M_CS, SpinEdit2.value);
}

void TSettingsModel::ComboBox3Change()
{
    // Interpolation is offered only for 16 microsteps; the check box keeps
    // its state while disabled, so picking "16" again restores INTPOL.
    const int item = ComboBox3.index;
    if (item < 0)
        return;
    MergeBits(TMC_REGISTER[3], M_MRES_INTPOL, FieldBits(B_MRES, 8 - item));
    if (item == 4) {
        CheckBox1.enabled = true;
        if (CheckBox1.checked)
            WriteField(TMC_REGISTER[3], B_INTPOL, 1);
    } else {
        CheckBox1.enabled = false;
    }
}

void TSettingsModel::CheckBox1Change()
{
    WriteField(TMC_REGISTER[3], B_INTPOL, CheckBox1.checked ? 1 : 0);
}

void TSettingsModel::CheckBox3Change()
{
    WriteField(TMC_REGISTER[1], B_SFILT, CheckBox3.checked ? 1 : 0);
    RecomposeHoldWord();
}

void TSettingsModel::SpinEdit3Change()
{
    WriteField(TMC_REGISTER[1], B_SGT, SpinEdit3.value);
    RecomposeHoldWord();
}

void TSettingsModel::ComboBox5Change()
{
    const int item = ComboBox5.index;
    if (item >= 0)
        WriteField(TMC_REGISTER[2], B_SLPH, item);
}

void TSettingsModel::ComboBox6Change()
{
    const int item = ComboBox6.index;
    if (item >= 0)
        WriteField(TMC_REGISTER[2], B_SLPL, item);
}
