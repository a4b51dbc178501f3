// Applying a completed read: each staged word replaces its word of the image
// and is decoded into its controls. Spin boxes and check boxes that change
// run their rules nested inside the decode, as a user's edit would; list
// items are selected without running a rule.

#include "settings/settings_model.h"

void TSettingsModel::ApplyReadImage(const std::array<int32_t, DATA_PAKETS> &staged)
{
    APPLYING_READ = true;
    for (int n = 0; n < DATA_PAKETS; ++n) {
        TMC_REGISTER[n] = staged[n];
        const int32_t w = TMC_REGISTER[n];
        switch (n) {
        case 0: {
            const int mode = FieldValue(w, B_CHM);
            MergeBits(TEMPCHOPCONF[mode], M_MODE_FIELDS, w & B_MODE_FIELDS);
            if (mode == 0) {
                SetItem(ComboBox9, FieldValue(w, B_HDEC));
                SetSpin(SpinEdit6, FieldValue(w, B_HSTRT) + 1);
            } else {
                SetItem(ComboBox10, FieldValue(w, B_HSTRT) | (FieldValue(w, B_HDEC0) << 3));
                SetCheck(CheckBox5, (w & B_FDMODE) != 0);
            }
            SetItem(ComboBox7, mode);
            SetItem(ComboBox8, FieldValue(w, B_TBL));
            SetCheck(CheckBox4, (w & B_RNDTF) != 0);
            SetSpin(SpinEdit4, w & B_TOFF);
            const bool driverOff = SpinEdit4.value == 0;
            Label25.shown = driverOff;
            Label27.shown = driverOff;
            break;
        }
        case 1: {
            SetSpin(SpinEdit1, w & B_CS);
            const int t = FieldValue(w, B_SGT);
            SetSpin(SpinEdit3, t > 63 ? t - 128 : t);
            SetCheck(CheckBox3, (w & B_SFILT) == B_SFILT);
            break;
        }
        case 2:
            SetCheck(CheckBox2, (w & B_DISS2G) != B_DISS2G);
            SetItem(ComboBox2, FieldValue(w, B_VSENSE));
            SetItem(ComboBox4, FieldValue(w, B_TS2G));
            SetItem(ComboBox5, FieldValue(w, B_SLPH));
            SetItem(ComboBox6, FieldValue(w, B_SLPL));
            break;
        case 3:
            SetCheck(CheckBox1, (w & B_INTPOL) == B_INTPOL);
            SetItem(ComboBox3, 8 - (w & B_MRES));
            CheckBox1.enabled = (w & B_MRES) == 4;
            break;
        case 4:
            break;   // SMARTEN: no control shows it
        case 5:
            // The hold rule lowers a hold scale above the drive scale read.
            // It runs on a change of the box only; a hold scale read equal to
            // the one shown but above the drive scale read is settled too.
            SetSpin(SpinEdit2, w & B_CS);
            if (SpinEdit2.value > SpinEdit1.value)
                SpinEdit2Change();
            break;
        }
    }
    APPLYING_READ = false;

    ComboBox2Change();
    ComboBox7Change();
}
