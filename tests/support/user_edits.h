#pragma once
// Edits of the settings as the user makes them: in the window, through the
// controls' own events (a pick from a list, a value typed or stepped into a
// spin box, a click on a check box); in the settings model alone, through
// its user edits. And what the window or the model then holds.

#include "register/tmc_register.h"
#include "settings/settings_model.h"
#include "ui/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QSpinBox>
#include <QString>
#include <QStringList>

// A control of the settings model by the window's name.
struct ModelControl
{
    TSettingsModel::TSpin *spin = nullptr;
    TSettingsModel::TList *list = nullptr;
    TSettingsModel::TCheck *check = nullptr;
    TSettingsModel::TDecimal *decimal = nullptr;
    TSettingsModel::TLabel *label = nullptr;
};

inline ModelControl ControlOf(TSettingsModel &m, const QString &name)
{
#define DS_SPIN(c) if (name == QLatin1String(#c)) return {&m.c};
#define DS_LIST(c) if (name == QLatin1String(#c)) return {nullptr, &m.c};
#define DS_CHECK(c) if (name == QLatin1String(#c)) return {nullptr, nullptr, &m.c};
#define DS_LABEL(c) if (name == QLatin1String(#c)) return {nullptr, nullptr, nullptr, nullptr, &m.c};
    DS_SPIN(SpinEdit1) DS_SPIN(SpinEdit2) DS_SPIN(SpinEdit3) DS_SPIN(SpinEdit4) DS_SPIN(SpinEdit5) DS_SPIN(SpinEdit6)
    DS_LIST(ComboBox2) DS_LIST(ComboBox3) DS_LIST(ComboBox4) DS_LIST(ComboBox5) DS_LIST(ComboBox6) DS_LIST(ComboBox7)
    DS_LIST(ComboBox8) DS_LIST(ComboBox9) DS_LIST(ComboBox10)
    DS_CHECK(CheckBox1) DS_CHECK(CheckBox2) DS_CHECK(CheckBox3) DS_CHECK(CheckBox4) DS_CHECK(CheckBox5)
    DS_LABEL(Label11) DS_LABEL(Label12) DS_LABEL(Label14) DS_LABEL(Label16) DS_LABEL(Label19) DS_LABEL(Label24)
    DS_LABEL(Label25) DS_LABEL(Label27)
#undef DS_SPIN
#undef DS_LIST
#undef DS_CHECK
#undef DS_LABEL
    if (name == QLatin1String("FloatSpinEdit1"))
        return {nullptr, nullptr, nullptr, &m.FloatSpinEdit1};
    return {};
}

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

// The same edit made on the settings model, as the window hands it on.
inline void UserEdit(TSettingsModel &model, const QString &edit)
{
    const QString name = edit.section(u'=', 0, 0);
    const QString value = edit.section(u'=', 1);
    const ModelControl control = ControlOf(model, name);
    if (control.spin)
        model.UserSpin(*control.spin, value.toInt());
    else if (control.list)
        model.UserPick(*control.list, value.toInt());
    else if (control.check)
        model.UserCheck(*control.check, value.toInt() != 0);
    else if (control.decimal)
        model.UserDecimal(*control.decimal, value.toDouble());
    else
        Q_ASSERT_X(false, "UserEdit", qPrintable(name));
}

inline QString Hex(int32_t word)
{
    return QString::number(static_cast<uint32_t>(word), 16).toUpper().rightJustified(6, u'0');
}

// The register image as six words in hexadecimal.
inline QStringList Image(const std::array<int32_t, DATA_PAKETS> &image)
{
    QStringList words;
    for (int32_t w : image)
        words << Hex(w);
    return words;
}
inline QStringList Image(const TForm1 &form)
{
    return Image(form.RegisterImage());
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
            actual = Hex(form.RegisterImage()[key[1].digitValue()]);
        else if (key.size() == 2 && key[0] == u'T')
            actual = Hex(form.Settings().TEMPCHOPCONF[key[1].digitValue()]);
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

// The same for the settings model: what it holds for each control.
inline void ExpectState(TSettingsModel &model, const QString &expectations)
{
    for (const QString &e : expectations.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = e.section(u'=', 0, 0);
        const QString want = e.section(u'=', 1);
        const QString name = key.section(u'.', 0, 0);
        const QString property = key.section(u'.', 1);
        const ModelControl c = ControlOf(model, name);
        QString actual;
        if (key.size() == 2 && key[0] == u'w')
            actual = Hex(model.TMC_REGISTER[key[1].digitValue()]);
        else if (key.size() == 2 && key[0] == u'T')
            actual = Hex(model.TEMPCHOPCONF[key[1].digitValue()]);
        else if (property == QLatin1String("enabled"))
            actual = QString::number(c.spin ? c.spin->enabled : c.list ? c.list->enabled : c.check->enabled);
        else if (property == QLatin1String("shown"))
            actual = QString::number(c.spin    ? c.spin->shown
                                     : c.list  ? c.list->shown
                                     : c.check ? c.check->shown
                                               : c.label->shown);
        else if (property == QLatin1String("checked"))
            actual = QString::number(c.check->checked);
        else if (c.label)
            actual = QString(c.label->text).replace(u' ', u'_');
        else if (c.spin)
            actual = QString::number(c.spin->value);
        else if (c.list)
            actual = QString::number(c.list->index);
        if (actual != want)
            QFAIL(qPrintable(QStringLiteral("%1: got %2, want %3").arg(key, actual, want)));
    }
}
