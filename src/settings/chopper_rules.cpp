// Chopper settings. Bits 12..4 of CHOPCONF mean different things in the two
// chopper modes; each mode keeps its own set in a shadow word, so switching
// the mode back and forth restores what the user last set for it. TOFF,
// RNDTF and TBL mean the same in both modes and live in word 0 only.

#include "settings/settings_model.h"

namespace {

// Item 0 is spreadCycle; every other index, none included, is constant off time.
int ChopperMode(const TSettingsModel::TList &modeList)
{
    return modeList.index == 0 ? 0 : 1;
}

}  // namespace

void TSettingsModel::ComboBox7Change()
{
    const int mode = ChopperMode(ComboBox7);
    const int other = 1 - mode;

    // What SpinEdit5 shows belongs to the mode being left.
    WriteField(TEMPCHOPCONF[other], B_HEND, SpinEdit5.value + 3);
    ShowChopperModeControls(mode == 1);
    MergeBits(TMC_REGISTER[0], M_MODE_FIELDS, TEMPCHOPCONF[mode] | (mode == 1 ? B_CHM : 0));
    SetSpin(SpinEdit5, FieldValue(TEMPCHOPCONF[mode], B_HEND) - 3);
}

void TSettingsModel::ComboBox8Change()
{
    // Typed text that selects no item leaves the blank time as it was.
    const int item = ComboBox8.index;
    if (item >= 0)
        WriteField(TMC_REGISTER[0], B_TBL, item);
}

void TSettingsModel::SpinEdit4Change()
{
    const bool driverOff = SpinEdit4.value == 0;
    Label25.shown = driverOff;
    Label27.shown = driverOff;
    WriteField(TMC_REGISTER[0], B_TOFF, SpinEdit4.value);
}

void TSettingsModel::ComboBox9Change()
{
    const int item = ComboBox9.index;
    if (item < 0)
        return;
    WriteField(TEMPCHOPCONF[0], B_HDEC, item);
    MergeBits(TMC_REGISTER[0], M_HDEC, TEMPCHOPCONF[0] & B_HDEC);
}

void TSettingsModel::ComboBox10Change()
{
    // Fast decay time: bits 2..0 in HSTRT, bit 3 in bit 11.
    const int item = ComboBox10.index;
    if (item < 0)
        return;
    MergeBits(TEMPCHOPCONF[1], M_FAST_DECAY, FieldBits(B_HSTRT, item & 7) | FieldBits(B_HDEC0, item >> 3));
    MergeBits(TMC_REGISTER[0], M_FAST_DECAY, TEMPCHOPCONF[1] & B_FAST_DECAY);
}

void TSettingsModel::SpinEdit5Change()
{
    const int mode = ChopperMode(ComboBox7);
    WriteField(TEMPCHOPCONF[mode], B_HEND, SpinEdit5.value + 3);
    MergeBits(TMC_REGISTER[0], M_HEND, TEMPCHOPCONF[mode]);
}

void TSettingsModel::SpinEdit6Change()
{
    WriteField(TEMPCHOPCONF[0], B_HSTRT, SpinEdit6.value - 1);
    MergeBits(TMC_REGISTER[0], M_HSTRT, TEMPCHOPCONF[0] & B_HSTRT);
}

void TSettingsModel::CheckBox4Change()
{
    WriteField(TMC_REGISTER[0], B_RNDTF, CheckBox4.checked ? 1 : 0);
}

void TSettingsModel::CheckBox5Change()
{
    WriteField(TEMPCHOPCONF[1], B_FDMODE, CheckBox5.checked ? 1 : 0);
    MergeBits(TMC_REGISTER[0], M_FDMODE, TEMPCHOPCONF[1] & B_FDMODE);
}
