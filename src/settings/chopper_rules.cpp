// Chopper settings. Bits 12..4 of CHOPCONF mean different things in the two
// chopper modes; each mode keeps its own set in a shadow word, so switching
// the mode back and forth restores what the user last set for it. TOFF,
// RNDTF and TBL mean the same in both modes and live in word 0 only.

#include "settings/settings_model.h"

namespace {

// Item 0 is spreadCycle; every other index, none included, is constant off time.
int modeOf(const SettingsModel::ListControl &modeList)
{
    return modeList.index == 0 ? 0 : 1;
}

}  // namespace

void SettingsModel::chopperModeRule()
{
    const int mode = modeOf(chopperMode);
    const int other = 1 - mode;

    // What hysteresisEndSpinBox shows belongs to the mode being left.
    writeField(m_chopperShadows[other], HendBits, hysteresisEnd.value + 3);
    showChopperModeControls(mode == 1);
    mergeBits(m_registerImage[0], clearMask(ModeFieldBits), m_chopperShadows[mode] | (mode == 1 ? ChmBits : 0));
    setSpin(hysteresisEnd, fieldValue(m_chopperShadows[mode], HendBits) - 3);
}

void SettingsModel::blankTimeRule()
{
    // Typed text that selects no item leaves the blank time as it was.
    const int item = blankTime.index;
    if (item >= 0)
        writeField(m_registerImage[0], TblBits, item);
}

void SettingsModel::offTimeRule()
{
    const bool driverOff = offTime.value == 0;
    driverOffWarning.shown = driverOff;
    driverOffHint.shown = driverOff;
    writeField(m_registerImage[0], ToffBits, offTime.value);
}

void SettingsModel::hysteresisDecrementRule()
{
    const int item = hysteresisDecrement.index;
    if (item < 0)
        return;
    writeField(m_chopperShadows[0], HdecBits, item);
    mergeBits(m_registerImage[0], clearMask(HdecBits), m_chopperShadows[0] & HdecBits);
}

void SettingsModel::fastDecayTimeRule()
{
    // Fast decay time: bits 2..0 in HSTRT, bit 3 in bit 11.
    const int item = fastDecayTime.index;
    if (item < 0)
        return;
    mergeBits(m_chopperShadows[1], clearMask(FastDecayBits), fieldBits(HstrtBits, item & 7) | fieldBits(Hdec0Bits, item >> 3));
    mergeBits(m_registerImage[0], clearMask(FastDecayBits), m_chopperShadows[1] & FastDecayBits);
}

void SettingsModel::hysteresisEndRule()
{
    const int mode = modeOf(chopperMode);
    writeField(m_chopperShadows[mode], HendBits, hysteresisEnd.value + 3);
    mergeBits(m_registerImage[0], clearMask(HendBits), m_chopperShadows[mode]);
}

void SettingsModel::hysteresisStartRule()
{
    writeField(m_chopperShadows[0], HstrtBits, hysteresisStart.value - 1);
    mergeBits(m_registerImage[0], clearMask(HstrtBits), m_chopperShadows[0] & HstrtBits);
}

void SettingsModel::randomOffTimeRule()
{
    writeField(m_registerImage[0], RndtfBits, randomOffTime.checked ? 1 : 0);
}

void SettingsModel::comparatorOffRule()
{
    writeField(m_chopperShadows[1], FdmodeBits, comparatorOff.checked ? 1 : 0);
    mergeBits(m_registerImage[0], clearMask(FdmodeBits), m_chopperShadows[1] & FdmodeBits);
}
