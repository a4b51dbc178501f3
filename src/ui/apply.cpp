// Applying a completed read: each staged word replaces its word of the image
// and is decoded into its controls. Spin boxes and check boxes that change
// run their rules nested inside the decode, as a user's edit would; list
// items are selected without running a rule.

#include "register/tmc_register.h"
#include "ui/form1.h"

namespace {

// Selects an item as the toolkit's item index does: -1 selects none, an
// index outside the list leaves the selection as it is.
void SetItemIndex(QComboBox *list, int index)
{
    if (index >= -1 && index < list->count())
        list->setCurrentIndex(index);
}

}  // namespace

void TForm1::ApplyReadImage()
{
    APPLYING_READ = true;
    for (int n = 0; n < DATA_PAKETS; ++n) {
        TMC_REGISTER[n] = TMP_TMC_REGISTER[n];
        const int32_t w = TMC_REGISTER[n];
        switch (n) {
        case 0: {
            const int mode = FieldValue(w, B_CHM);
            MergeBits(TEMPCHOPCONF[mode], M_MODE_FIELDS, w & B_MODE_FIELDS);
            if (mode == 0) {
                SetItemIndex(ComboBox9, FieldValue(w, B_HDEC));
                SpinEdit6->setValue(FieldValue(w, B_HSTRT) + 1);
            } else {
                SetItemIndex(ComboBox10, FieldValue(w, B_HSTRT) | (FieldValue(w, B_HDEC0) << 3));
                CheckBox5->setChecked((w & B_FDMODE) != 0);
            }
            SetItemIndex(ComboBox7, mode);
            SetItemIndex(ComboBox8, FieldValue(w, B_TBL));
            CheckBox4->setChecked((w & B_RNDTF) != 0);
            SpinEdit4->setValue(w & B_TOFF);
            const bool driverOff = SpinEdit4->value() == 0;
            Label25->setVisible(driverOff);
            Label27->setVisible(driverOff);
            break;
        }
        case 1: {
            SpinEdit1->setValue(w & B_CS);
            const int t = FieldValue(w, B_SGT);
            SpinEdit3->setValue(t > 63 ? t - 128 : t);
            CheckBox3->setChecked((w & B_SFILT) == B_SFILT);
            break;
        }
        case 2:
            CheckBox2->setChecked((w & B_DISS2G) != B_DISS2G);
            SetItemIndex(ComboBox2, FieldValue(w, B_VSENSE));
            SetItemIndex(ComboBox4, FieldValue(w, B_TS2G));
            SetItemIndex(ComboBox5, FieldValue(w, B_SLPH));
            SetItemIndex(ComboBox6, FieldValue(w, B_SLPL));
            break;
        case 3:
            CheckBox1->setChecked((w & B_INTPOL) == B_INTPOL);
            SetItemIndex(ComboBox3, 8 - (w & B_MRES));
            CheckBox1->setEnabled((w & B_MRES) == 4);
            break;
        case 4:
            break;   // SMARTEN: no control shows it
        case 5:
            // The hold rule lowers a hold scale above the drive scale read.
            // It runs on a change of the box only; a hold scale read equal to
            // the one shown but above the drive scale read is settled too.
            SpinEdit2->setValue(w & B_CS);
            if (SpinEdit2->value() > SpinEdit1->value())
                SpinEdit2Change(SpinEdit2);
            break;
        }
    }
    APPLYING_READ = false;

    ComboBox2Change(ComboBox2);
    ComboBox7Change(ComboBox7);
}
