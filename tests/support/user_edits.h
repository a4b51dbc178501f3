#pragma once
// Edits of the settings window as the user makes them, through the controls'
// own events: a pick from a list, a value typed or stepped into a spin box,
// a click on a check box.

#include "ui/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QString>

// "SpinEdit5=4", "ComboBox7=1", "CheckBox4=1": control name and value (an
// item index, a spin box value, or 1/0 for a check box). For the sense
// resistor the value is a decimal number with a point.
inline void UserEdit(TForm1 &form, const QString &edit)
{
    const QString name = edit.section(u'=', 0, 0);
    const QString value = edit.section(u'=', 1);
    QObject *control = form.findChild<QObject *>(name);
    Q_ASSERT_X(control, "UserEdit", qPrintable(name));
    if (auto *list = qobject_cast<QComboBox *>(control)) {
        const int item = value.toInt();
        list->setCurrentIndex(item);
        emit list->activated(item);
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        spin->setValue(value.toInt());
    } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(control)) {
        spin->setValue(value.toDouble());
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        check->setChecked(value.toInt() != 0);
    }
}

inline QString Hex(int32_t word)
{
    return QString::number(static_cast<uint32_t>(word), 16).toUpper().rightJustified(6, u'0');
}
