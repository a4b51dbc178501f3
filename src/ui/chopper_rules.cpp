// Chopper settings: each control's edit goes to the settings model, whose
// rules keep a shadow word per chopper mode.

#include "ui/form1.h"

void TForm1::ComboBox7Change(QObject *)
{
    EditList(m_model.ComboBox7, ComboBox7);
}

void TForm1::ComboBox8Change(QObject *)
{
    EditList(m_model.ComboBox8, ComboBox8);
}

void TForm1::SpinEdit4Change(QObject *)
{
    EditSpin(m_model.SpinEdit4, SpinEdit4);
}

void TForm1::ComboBox9Change(QObject *)
{
    EditList(m_model.ComboBox9, ComboBox9);
}

void TForm1::ComboBox10Change(QObject *)
{
    EditList(m_model.ComboBox10, ComboBox10);
}

void TForm1::SpinEdit5Change(QObject *)
{
    EditSpin(m_model.SpinEdit5, SpinEdit5);
}

void TForm1::SpinEdit6Change(QObject *)
{
    EditSpin(m_model.SpinEdit6, SpinEdit6);
}

void TForm1::CheckBox4Change(QObject *)
{
    EditCheck(m_model.CheckBox4, CheckBox4);
}

void TForm1::CheckBox5Change(QObject *)
{
    EditCheck(m_model.CheckBox5, CheckBox5);
}
