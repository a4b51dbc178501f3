// Current and short-to-ground settings: sense resistor, sense voltage, drive
// and hold current scales (kept hold <= drive), protection switch and delay.

#include "settings/settings_model.h"

#include <algorithm>

void SettingsModel::senseResistorRule()
{
    updateCurrentDisplays();
}

void SettingsModel::senseVoltageRule()
{
    updateCurrentDisplays();
    const int item = senseVoltage.index;
    if (item >= 0)
        writeField(m_registerImage[2], VsenseBits, item);
}

void SettingsModel::driveScaleRule()
{
    // The drive scale never stays below the hold scale; raising it runs this
    // rule once more, nested. A read settles the pair when its hold scale is
    // decoded, so the drive scale read stands; a value being typed is raised
    // when the entry is committed, so that the keys still to come add to
    // what was typed. A hold scale that a read brought above the drive
    // scale is no lower bound: the box shows the drive scale in its place.
    if (!m_applyingRead && !m_typing && !m_holdScaleInPlace && driveScale.value < holdScale.value)
        setSpin(driveScale, holdScale.value);
    updateDriveCurrentDisplay();
    writeField(m_registerImage[1], CsBits, driveScale.value);
    if (m_applyingRead || m_typing || !m_holdScaleInPlace)
        return;
    // A drive scale set keeps the read's hold scale, lowered to the new
    // drive scale where it lies above it.
    m_holdScaleInPlace = false;
    setSpin(holdScale, std::min(holdScaleSent(), driveScale.value));
    writeField(m_registerImage[5], CsBits, holdScale.value);
    updateHoldCurrentDisplay();
}

void SettingsModel::holdScaleRule()
{
    if (holdScale.value > driveScale.value)
        setSpin(holdScale, driveScale.value);
    updateHoldCurrentDisplay();
    writeField(m_registerImage[5], CsBits, holdScale.value);
    // A person's edit of the hold scale settles a pair read with the hold
    // scale above the drive scale: word 5 takes the hold scale the box shows.
    if (!m_applyingRead)
        m_holdScaleInPlace = false;
}

void SettingsModel::shortProtectionRule()
{
    writeField(m_registerImage[2], Diss2gBits, 0);
    if (shortProtection.checked) {
        shortDelay.enabled = true;
    } else {
        shortDelay.enabled = false;
        writeField(m_registerImage[2], Diss2gBits, 1);
    }
}

void SettingsModel::shortDelayRule()
{
    const int item = shortDelay.index;
    if (item >= 0)
        writeField(m_registerImage[2], Ts2gBits, item);
}
