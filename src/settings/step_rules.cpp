// Step resolution, stallGuard and slope settings.

#include "settings/settings_model.h"

// Word 5 shares the stallGuard fields with word 1: they are written into
// it, and its other bits (the hold scale among them) stay as they are.
void SettingsModel::recomposeHoldWord()
{
    mergeBits(m_registerImage[5], clearMask(SgtBits | SfiltBits), m_registerImage[1] & (SgtBits | SfiltBits));
}

void SettingsModel::resolutionRule()
{
    // Interpolation is offered only for 16 microsteps; the check box keeps
    // its state while disabled, so picking "16" again restores INTPOL.
    const int item = resolution.index;
    if (item < 0)
        return;
    mergeBits(m_registerImage[3], clearMask(MresBits | IntpolBits), fieldBits(MresBits, 8 - item));
    if (item == 4) {
        interpolation.enabled = true;
        if (interpolation.checked)
            writeField(m_registerImage[3], IntpolBits, 1);
    } else {
        interpolation.enabled = false;
    }
}

void SettingsModel::interpolationRule()
{
    writeField(m_registerImage[3], IntpolBits, interpolation.checked ? 1 : 0);
}

void SettingsModel::stallGuardFilterRule()
{
    writeField(m_registerImage[1], SfiltBits, stallGuardFilter.checked ? 1 : 0);
    recomposeHoldWord();
}

void SettingsModel::stallGuardThresholdRule()
{
    writeField(m_registerImage[1], SgtBits, stallGuardThreshold.value);
    recomposeHoldWord();
}

void SettingsModel::highSideSlopeRule()
{
    const int item = highSideSlope.index;
    if (item >= 0)
        writeField(m_registerImage[2], SlphBits, item);
}

void SettingsModel::lowSideSlopeRule()
{
    const int item = lowSideSlope.index;
    if (item >= 0)
        writeField(m_registerImage[2], SlplBits, item);
}
