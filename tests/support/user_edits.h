/*
 * Drives the settings either through the real widgets or straight on the model, and checks the
 * result, both from one-line strings of "name=value" pairs. Overloads of userEdit and expectState
 * take a SettingsWindow or a SettingsModel, so the same strings can serve both. The window side
 * looks its widgets up by object name; the model side goes through controlOf, which maps those
 * same names to the model's fields. Register words are compared as text, formatted by hex.
 */
#pragma once
// Edits of the settings as the user makes them: in the window, through the
// controls' own events (a pick from a list, a value typed or stepped into a
// spin box, a click on a check box); in the settings model alone, through
// its user edits. And what the window or the model then holds.

#include "register/tmc_register.h"
#include "settings/settings_model.h"
#include "ui/settings_window.h"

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
    // At most one of these pointers is set, and that one tells callers the kind of control; with
    // all null the name is unknown. The order of the fields matters, because controlOf fills them
    // by position.
    SettingsModel::SpinControl *spin = nullptr;
    SettingsModel::ListControl *list = nullptr;
    SettingsModel::CheckControl *check = nullptr;
    SettingsModel::DecimalControl *decimal = nullptr;
    SettingsModel::LabelControl *label = nullptr;
};

// The pointers returned point into m, so they hold only as long as the model lives, and an edit
// through them changes that model.
inline ModelControl controlOf(SettingsModel &m, const QString &name)
{
// The macros turn the widget's name into a string and the field into a pointer:
// DS_SPIN(driveScaleSpinBox, driveScale) becomes a test for "driveScaleSpinBox" that returns
// {&m.driveScale}. The leading nullptrs move the pointer to its place, four of them for a label.
#define DS_SPIN(object, field) if (name == QLatin1String(#object)) return {&m.field};
#define DS_LIST(object, field) if (name == QLatin1String(#object)) return {nullptr, &m.field};
#define DS_CHECK(object, field) if (name == QLatin1String(#object)) return {nullptr, nullptr, &m.field};
#define DS_LABEL(object, field) if (name == QLatin1String(#object)) return {nullptr, nullptr, nullptr, nullptr, &m.field};
    // A control added to the window must get an entry here under its exact object name before the
    // model overloads can reach it.
    DS_SPIN(driveScaleSpinBox, driveScale) DS_SPIN(holdScaleSpinBox, holdScale) DS_SPIN(stallGuardThresholdSpinBox, stallGuardThreshold) DS_SPIN(offTimeSpinBox, offTime) DS_SPIN(hysteresisEndSpinBox, hysteresisEnd) DS_SPIN(hysteresisStartSpinBox, hysteresisStart)
    DS_LIST(senseVoltageComboBox, senseVoltage) DS_LIST(resolutionComboBox, resolution) DS_LIST(shortDelayComboBox, shortDelay) DS_LIST(highSideSlopeComboBox, highSideSlope) DS_LIST(lowSideSlopeComboBox, lowSideSlope) DS_LIST(chopperModeComboBox, chopperMode)
    DS_LIST(blankTimeComboBox, blankTime) DS_LIST(hysteresisDecrementComboBox, hysteresisDecrement) DS_LIST(fastDecayTimeComboBox, fastDecayTime)
    DS_CHECK(interpolationCheckBox, interpolation) DS_CHECK(shortProtectionCheckBox, shortProtection) DS_CHECK(stallGuardFilterCheckBox, stallGuardFilter) DS_CHECK(randomOffTimeCheckBox, randomOffTime) DS_CHECK(comparatorOffCheckBox, comparatorOff)
    DS_LABEL(hysteresisDecrementLabel, hysteresisDecrementCaption) DS_LABEL(hysteresisEndLabel, hysteresisEndCaption) DS_LABEL(drivePeakLabel, drivePeak) DS_LABEL(driveRmsLabel, driveRms) DS_LABEL(hysteresisStartLabel, hysteresisStartCaption) DS_LABEL(holdRmsLabel, holdRms)
    DS_LABEL(driverOffLabel, driverOffWarning) DS_LABEL(driverOffHintLabel, driverOffHint)
    DS_LABEL(steppingOffLabel, steppingOffWarning)
#undef DS_SPIN
#undef DS_LIST
#undef DS_CHECK
#undef DS_LABEL
    if (name == QLatin1String("senseResistorSpinBox"))
        return {nullptr, nullptr, nullptr, &m.senseResistor};
    // An unknown name is no error here: w and T keys of expectState come this way too, and
    // userEdit asserts on the empty result itself.
    return {};
}

// "hysteresisEndSpinBox=4", "chopperModeComboBox=1", "randomOffTimeCheckBox=1": control name and value (an
// item index, a spin box value, or 1/0 for a check box). For the sense
// resistor the value is a decimal number with a point.
inline void userEdit(SettingsWindow &form, const QString &edit)
{
    // Everything after the first '=' is the value: "hysteresisEndSpinBox=4" gives the name
    // hysteresisEndSpinBox and the value "4".
    const QString name = edit.section(u'=', 0, 0);
    const QString value = edit.section(u'=', 1);
    QObject *control = form.findChild<QObject *>(name);
    Q_ASSERT_X(control, "UserEdit", qPrintable(name));
    if (auto *list = qobject_cast<QComboBox *>(control)) {
        const int item = value.toInt();
        list->setCurrentIndex(item);
        // setCurrentIndex does not emit activated, which Qt keeps for a user's pick, so it is
        // emitted by hand, even when the item was already the current one.
        emit list->activated(item);
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        // The spin box clamps the value to its range and signals a change only if the value
        // differs from the one held.
        spin->setValue(value.toInt());
    } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(control)) {
        spin->setValue(value.toDouble());
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        check->setChecked(value.toInt() != 0);
    }
}

// The same edit made on the settings model, as the window hands it on.
inline void userEdit(SettingsModel &model, const QString &edit)
{
    const QString name = edit.section(u'=', 0, 0);
    const QString value = edit.section(u'=', 1);
    // No widget stands in between, so the number reaches the model as written, without a spin
    // box's range applied first.
    const ModelControl control = controlOf(model, name);
    if (control.spin)
        model.editSpin(*control.spin, value.toInt());
    else if (control.list)
        model.pickItem(*control.list, value.toInt());
    else if (control.check)
        model.editCheck(*control.check, value.toInt() != 0);
    else if (control.decimal)
        model.editDecimal(*control.decimal, value.toDouble());
    else
        Q_ASSERT_X(false, "UserEdit", qPrintable(name));
}

inline QString hex(int32_t word)
{
    // The cast keeps a word with its top bit set from printing with a minus sign. Shorter words
    // are padded, so 0xE0040 gives "0E0040"; longer ones are not cut.
    return QString::number(static_cast<uint32_t>(word), 16).toUpper().rightJustified(6, u'0');
}

// The register image as six words in hexadecimal.
inline QStringList image(const std::array<int32_t, WordCount> &image)
{
    QStringList words;
    for (int32_t w : image)
        words << hex(w);
    return words;
}
inline QStringList image(const SettingsWindow &form)
{
    return image(form.registerImage());
}

// "w2=0E0040 T1=080380 driveScaleSpinBox=10 drivePeakLabel=0.387 A shortDelayComboBox.enabled=0
// resolutionComboBox.text=Fullstep":
// register words (w0..w5), shadow words (T0, T1) in hexadecimal, and what
// controls show.
inline void expectState(SettingsWindow &form, const QString &expectations)
{
    // Pairs are split at spaces, so a value cannot contain one: texts are compared with '_' for
    // each space, and a label showing "0.387 A" is expected as 0.387_A.
    for (const QString &e : expectations.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = e.section(u'=', 0, 0);
        const QString want = e.section(u'=', 1);
        // Stays empty when no branch knows the key, which then fails against any value wanted.
        // Flags compare as 1 or 0, and ".shown" is asked relative to the form, so it also works
        // while the window itself is not on screen.
        QString actual;
        if (key.size() == 2 && key[0] == u'w')
            actual = hex(form.registerImage()[key[1].digitValue()]);
        else if (key.size() == 2 && key[0] == u'T')
            actual = hex(form.settings().chopperShadows()[key[1].digitValue()]);
        else if (key.endsWith(QLatin1String(".enabled")))
            actual = QString::number(form.findChild<QWidget *>(key.section(u'.', 0, 0))->isEnabled());
        else if (key.endsWith(QLatin1String(".shown")))
            actual = QString::number(form.findChild<QWidget *>(key.section(u'.', 0, 0))->isVisibleTo(&form));
        else if (key.endsWith(QLatin1String(".checked")))
            actual = QString::number(form.findChild<QCheckBox *>(key.section(u'.', 0, 0))->isChecked());
        else if (key.endsWith(QLatin1String(".text")))
            actual = form.findChild<QComboBox *>(key.section(u'.', 0, 0))->currentText().replace(u' ', u'_');
        else if (auto *label = form.findChild<QLabel *>(key))
            actual = label->text().replace(u' ', u'_');
        else if (auto *spin = form.findChild<QSpinBox *>(key))
            actual = QString::number(spin->value());
        else if (auto *list = form.findChild<QComboBox *>(key))
            actual = QString::number(list->currentIndex());
        // QFAIL records the failure and returns from this helper only, so the first mismatch ends
        // the check of the remaining pairs.
        if (actual != want)
            QFAIL(qPrintable(QStringLiteral("%1: got %2, want %3").arg(key, actual, want)));
    }
}

// The same for the settings model: what it holds for each control.
inline void expectState(SettingsModel &model, const QString &expectations)
{
    for (const QString &e : expectations.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = e.section(u'=', 0, 0);
        const QString want = e.section(u'=', 1);
        const QString name = key.section(u'.', 0, 0);
        const QString property = key.section(u'.', 1);
        // Null throughout for w and T keys, which are therefore handled before any pointer is
        // used. A property must suit its control: "enabled" needs a spin box, list or check box,
        // "shown" takes a label as well, and "checked" needs a check box.
        const ModelControl c = controlOf(model, name);
        QString actual;
        if (key.size() == 2 && key[0] == u'w')
            actual = hex(model.registerImage()[key[1].digitValue()]);
        else if (key.size() == 2 && key[0] == u'T')
            actual = hex(model.chopperShadows()[key[1].digitValue()]);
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
