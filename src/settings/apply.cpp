// Applying a completed read: each staged word replaces its word of the image
// and is decoded into its controls. Spin boxes and check boxes that change
// run their rules nested inside the decode, as a user's edit would; list
// items are selected without running a rule.

#include "settings/settings_model.h"

#include "register/tmc_fields.h"

#include <algorithm>

void SettingsModel::applyRead(const std::array<int32_t, WordCount> &staged)
{
    m_applyingRead = true;
    for (int n = 0; n < WordCount; ++n) {
        m_registerImage[n] = staged[n];
        const int32_t w = m_registerImage[n];
        switch (n) {
        case 0: {
            const int mode = fieldValue(w, ChmBits);
            mergeBits(m_chopperShadows[mode], clearMask(ModeFieldBits), w & ModeFieldBits);
            if (mode == 0) {
                selectItem(hysteresisDecrement, fieldValue(w, HdecBits));
                setSpin(hysteresisStart, fieldValue(w, HstrtBits) + 1);
            } else {
                selectItem(fastDecayTime, fieldValue(w, HstrtBits) | (fieldValue(w, Hdec0Bits) << 3));
                setCheck(comparatorOff, (w & FdmodeBits) != 0);
            }
            selectItem(chopperMode, mode);
            selectItem(blankTime, fieldValue(w, TblBits));
            setCheck(randomOffTime, (w & RndtfBits) != 0);
            setSpin(offTime, w & ToffBits);
            const bool driverOff = offTime.value == 0;
            driverOffWarning.shown = driverOff;
            driverOffHint.shown = driverOff;
            break;
        }
        case 1: {
            setSpin(driveScale, w & CsBits);
            const int t = fieldValue(w, SgtBits);
            setSpin(stallGuardThreshold, t > 63 ? t - 128 : t);
            setCheck(stallGuardFilter, (w & SfiltBits) == SfiltBits);
            break;
        }
        case 2: {
            setCheck(shortProtection, (w & Diss2gBits) != Diss2gBits);
            selectItem(senseVoltage, fieldValue(w, VsenseBits));
            selectItem(shortDelay, fieldValue(w, Ts2gBits));
            selectItem(highSideSlope, fieldValue(w, SlphBits));
            selectItem(lowSideSlope, fieldValue(w, SlplBits));
            const bool testMode = (w & TstBits) != 0;
            const bool spiMode = (w & SdoffBits) != 0;
            steppingOffWarning.shown = testMode || spiMode;
            steppingOffWarning.text = testMode && spiMode ? TestAndSpiModeWarning
                                      : spiMode           ? SpiModeWarning
                                                          : TestModeWarning;
            break;
        }
        case 3:
            setCheck(interpolation, (w & IntpolBits) == IntpolBits);
            // MRES 9 to 15 selects no resolution: no item of the list, as
            // for typed text that matches none; the field stays as read
            // until an item is picked.
            selectItem(resolution, (w & MresBits) <= 8 ? 8 - (w & MresBits) : -1);
            if ((w & MresBits) > 8)
                resolution.inPlace = QStringLiteral("%1 (no step resolution)").arg(w & MresBits);
            interpolation.enabled = (w & MresBits) == 4;
            break;
        case 4:
            break;   // SMARTEN: no control shows it
        case 5: {
            // A hold scale above the drive scale read is shown as the drive
            // scale, the most the box allows; the word keeps the board's,
            // and goes back so until a person edits a current scale.
            const int hold = w & CsBits;
            setSpin(holdScale, std::min(hold, driveScale.value));
            m_registerImage[n] = w;
            m_holdScaleInPlace = hold > driveScale.value;
            break;
        }
        }
    }
    m_applyingRead = false;

    senseVoltageRule();
    chopperModeRule();
}
