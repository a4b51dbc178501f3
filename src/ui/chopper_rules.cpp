// Chopper settings. Bits 12..4 of CHOPCONF mean different things in the two
// chopper modes; each mode keeps its own set in a shadow word, so switching
// the mode back and forth restores what the user last set for it. TOFF,
// RNDTF and TBL mean the same in both modes and live in word 0 only.

#include "register/tmc_register.h"
#include "ui/form1.h"

namespace {

// Item 0 is spreadCycle; every other index, none included, is constant off time.
int ChopperMode(const QComboBox *modeList)
{
    return modeList->currentIndex() == 0 ? 0 : 1;
}

}  // namespace

void TForm1::ComboBox7Change(QObject *)
{
    const int mode = ChopperMode(ComboBox7);
    const int other = 1 - mode;

    // What SpinEdit5 shows belongs to the mode being left.
    WriteField(TEMPCHOPCONF[other], B_HEND, SpinEdit5->value() + 3);
    ShowChopperModeControls(mode == 1);
    MergeBits(TMC_REGISTER[0], M_MODE_FIELDS, TEMPCHOPCONF[mode] | (mode == 1 ? B_CHM : 0));
    SpinEdit5->setValue(FieldValue(TEMPCHOPCONF[mode], B_HEND) - 3);
}

void TForm1::ComboBox8Change(QObject *)
{
    // Typed text that selects no item leaves the blank time as it was.
    const int item = ComboBox8->currentIndex();
    if (item >= 0)
        WriteField(TMC_REGISTER[0], B_TBL, item);
}

void TForm1::SpinEdit4Change(QObject *)
{
    const bool driverOff = SpinEdit4->value() == 0;
    Label25->setVisible(driverOff);
    Label27->setVisible(driverOff);
    WriteField(TMC_REGISTER[0], B_TOFF, SpinEdit4->value());
}

void TForm1::ComboBox9Change(QObject *)
{
    const int item = ComboBox9->currentIndex();
    if (item < 0)
        return;
    WriteField(TEMPCHOPCONF[0], B_HDEC, item);
    MergeBits(TMC_REGISTER[0], M_HDEC, TEMPCHOPCONF[0] & B_HDEC);
}

void TForm1::ComboBox10Change(QObject *)
{
    // Fast decay time: bits 2..0 in HSTRT, bit 3 in bit 11.
    const int item = ComboBox10->currentIndex();
    if (item < 0)
        return;
    MergeBits(TEMPCHOPCONF[1], M_FAST_DECAY, FieldBits(B_HSTRT, item & 7) | FieldBits(B_HDEC0, item >> 3));
    MergeBits(TMC_REGISTER[0], M_FAST_DECAY, TEMPCHOPCONF[1] & B_FAST_DECAY);
}

void TForm1::SpinEdit5Change(QObject *)
{
    const int mode = ChopperMode(ComboBox7);
    WriteField(TEMPCHOPCONF[mode], B_HEND, SpinEdit5->value() + 3);
    MergeBits(TMC_REGISTER[0], M_HEND, TEMPCHOPCONF[mode]);
}

void TForm1::SpinEdit6Change(QObject *)
{
    WriteField(TEMPCHOPCONF[0], B_HSTRT, SpinEdit6->value() - 1);
    MergeBits(TMC_REGISTER[0], M_HSTRT, TEMPCHOPCONF[0] & B_HSTRT);
}

void TForm1::CheckBox4Change(QObject *)
{
    WriteField(TMC_REGISTER[0], B_RNDTF, CheckBox4->isChecked() ? 1 : 0);
}

void TForm1::CheckBox5Change(QObject *)
{
    WriteField(TEMPCHOPCONF[1], B_FDMODE, CheckBox5->isChecked() ? 1 : 0);
    MergeBits(TMC_REGISTER[0], M_FDMODE, TEMPCHOPCONF[1] & B_FDMODE);
}
