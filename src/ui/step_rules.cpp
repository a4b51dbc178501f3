// Step resolution, stallGuard and slope settings.

#include "register/tmc_register.h"
#include "ui/form1.h"

// Word 5 is word 1 with the hold scale in bits 4..0.
void TForm1::RecomposeHoldWord()
{
    TMC_REGISTER[5] = TMC_REGISTER[1];
    MergeBits(TMC_REGISTER[5], M_CS, SpinEdit2->value());
}

void TForm1::ComboBox3Change(QObject *)
{
    // Interpolation is offered only for 16 microsteps; the check box keeps
    // its state while disabled, so picking "16" again restores INTPOL.
    const int item = ComboBox3->currentIndex();
    if (item < 0)
        return;
    MergeBits(TMC_REGISTER[3], M_MRES_INTPOL, FieldBits(B_MRES, 8 - item));
    if (item == 4) {
        CheckBox1->setEnabled(true);
        if (CheckBox1->isChecked())
            WriteField(TMC_REGISTER[3], B_INTPOL, 1);
    } else {
        CheckBox1->setEnabled(false);
    }
}

void TForm1::CheckBox1Change(QObject *)
{
    WriteField(TMC_REGISTER[3], B_INTPOL, CheckBox1->isChecked() ? 1 : 0);
}

void TForm1::CheckBox3Change(QObject *)
{
    WriteField(TMC_REGISTER[1], B_SFILT, CheckBox3->isChecked() ? 1 : 0);
    RecomposeHoldWord();
}

void TForm1::SpinEdit3Change(QObject *)
{
    WriteField(TMC_REGISTER[1], B_SGT, SpinEdit3->value());
    RecomposeHoldWord();
}

void TForm1::ComboBox5Change(QObject *)
{
    const int item = ComboBox5->currentIndex();
    if (item >= 0)
        WriteField(TMC_REGISTER[2], B_SLPH, item);
}

void TForm1::ComboBox6Change(QObject *)
{
    const int item = ComboBox6->currentIndex();
    if (item >= 0)
        WriteField(TMC_REGISTER[2], B_SLPL, item);
}
