#pragma once
// Edits of the settings window as the user makes them, through the controls'
// own events: a pick from a list, a value typed or stepped into a spin box,
// a click on a check box.

#include "register/tmc_register.h"
#include "ui/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QSpinBox>
#include <QString>
#include <QStringList>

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

// The register image as six words in hexadecimal.
inline QStringList Image()
{
    QStringList words;
    for (int32_t w : TMC_REGISTER)
        words << Hex(w);
    return words;
}

// "w2=0E0040 T1=080380 SpinEdit1=10 Label14=0.387 A ComboBox4.enabled=0":
// register words (w0..w5), shadow words (T0, T1) in hexadecimal, and what
// controls show.
inline void ExpectState(TForm1 &form, const QString &expectations)
{
    for (const QString &e : expectations.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = e.section(u'=', 0, 0);
        const QString want = e.section(u'=', 1);
        QString actual;
        if (key.size() == 2 && key[0] == u'w')
            actual = Hex(TMC_REGISTER[key[1].digitValue()]);
        else if (key.size() == 2 && key[0] == u'T')
            actual = Hex(TEMPCHOPCONF[key[1].digitValue()]);
        else if (key.endsWith(QLatin1String(".enabled")))
            actual = QString::number(form.findChild<QWidget *>(key.section(u'.', 0, 0))->isEnabled());
        else if (key.endsWith(QLatin1String(".shown")))
            actual = QString::number(form.findChild<QWidget *>(key.section(u'.', 0, 0))->isVisibleTo(&form));
        else if (key.endsWith(QLatin1String(".checked")))
            actual = QString::number(form.findChild<QCheckBox *>(key.section(u'.', 0, 0))->isChecked());
        else if (auto *label = form.findChild<QLabel *>(key))
            actual = label->text().replace(u' ', u'_');
        else if (auto *spin = form.findChild<QSpinBox *>(key))
            actual = QString::number(spin->value());
        else if (auto *list = form.findChild<QComboBox *>(key))
            actual = QString::number(list->currentIndex());
        if (actual != want)
            QFAIL(qPrintable(QStringLiteral("%1: got %2, want %3").arg(key, actual, want)));
    }
}

