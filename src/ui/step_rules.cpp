// Step resolution, stallGuard and slope settings: each control's edit goes
// to the settings model.

#include "ui/form1.h"

void TForm1::CheckBox1Change(QObject *)
{
    EditCheck(m_model.CheckBox1, CheckBox1);
}

void TForm1::ComboBox3Change(QObject *)
{
    EditList(m_model.ComboBox3, ComboBox3);
}

void TForm1::CheckBox3Change(QObject *)
{
    EditCheck(m_model.CheckBox3, CheckBox3);
}

void TForm1::SpinEdit3Change(QObject *)
{
    EditSpin(m_model.SpinEdit3, SpinEdit3);
}

void TForm1::ComboBox5Change(QObject *)
{
    EditList(m_model.ComboBox5, ComboBox5);
}

void TForm1::ComboBox6Change(QObject *)
{
    EditList(m_model.ComboBox6, ComboBox6);
}
