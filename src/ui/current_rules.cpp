// Current and short-to-ground settings: sense resistor, sense voltage, drive
// and hold current scales (kept hold <= drive), protection switch and delay.

#include "register/tmc_register.h"
#include "ui/form1.h"

void TForm1::FloatSpinEdit1Change(QObject *)
{
    UpdateCurrentDisplays();
}

void TForm1::ComboBox2Change(QObject *)
{
    UpdateCurrentDisplays();
    const int item = ComboBox2->currentIndex();
    if (item >= 0)
        WriteField(TMC_REGISTER[2], B_VSENSE, item);
}

void TForm1::SpinEdit1Change(QObject *)
{
    // The drive scale never stays below the hold scale; raising it runs this
    // rule once more, nested. A read settles the pair when its hold scale is
    // decoded, so the drive scale read stands; a value being typed is raised
    // when the entry is committed, so that the keys still to come add to
    // what was typed.
    if (!APPLYING_READ && !SpinEdit1->Typing() && SpinEdit1->value() < SpinEdit2->value())
        SpinEdit1->setValue(SpinEdit2->value());
    UpdateDriveCurrentDisplay();
    WriteField(TMC_REGISTER[1], B_CS, SpinEdit1->value());
}

void TForm1::SpinEdit2Change(QObject *)
{
    if (SpinEdit2->value() > SpinEdit1->value())
        SpinEdit2->setValue(SpinEdit1->value());
    UpdateHoldCurrentDisplay();
    WriteField(TMC_REGISTER[5], B_CS, SpinEdit2->value());
}

void TForm1::CheckBox2Change(QObject *)
{
    WriteField(TMC_REGISTER[2], B_DISS2G, 0);
    if (CheckBox2->isChecked()) {
        ComboBox4->setEnabled(true);
    } else {
        ComboBox4->setEnabled(false);
        WriteField(TMC_REGISTER[2], B_DISS2G, 1);
    }
}

void TForm1::ComboBox4Change(QObject *)
{
    const int item = ComboBox4->currentIndex();
    if (item >= 0)
        WriteField(TMC_REGISTER[2], B_TS2G, item);
}
