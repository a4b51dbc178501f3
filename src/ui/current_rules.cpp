// Current and short-to-ground settings: each control's edit goes to the
// settings model, whose rules keep the hold scale at or below the drive
// scale and redraw the current displays.

#include "ui/form1.h"

void TForm1::FloatSpinEdit1Change(QObject *)
{
    m_model.UserDecimal(m_model.FloatSpinEdit1, FloatSpinEdit1->value());
    ShowModel();
}

void TForm1::ComboBox2Change(QObject *)
{
    EditList(m_model.ComboBox2, ComboBox2);
}

void TForm1::SpinEdit1Change(QObject *)
{
    EditSpin(m_model.SpinEdit1, SpinEdit1);
}

void TForm1::SpinEdit2Change(QObject *)
{
    EditSpin(m_model.SpinEdit2, SpinEdit2);
}

void TForm1::CheckBox2Change(QObject *)
{
    EditCheck(m_model.CheckBox2, CheckBox2);
}

void TForm1::ComboBox4Change(QObject *)
{
    EditList(m_model.ComboBox4, ComboBox4);
}
