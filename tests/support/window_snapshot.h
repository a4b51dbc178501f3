/*
 * Flattens a settings window into a list of strings, so that a test can compare two moments with
 * one equality check. The words come first in hexadecimal, then one line per named widget.
 */
#pragma once
// Everything the window holds, as text: the register image, both shadow
// words, and every named control's value, enabled and shown state, caption.

#include "register/tmc_register.h"
#include "ui/settings_window.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStringList>

inline QStringList windowSnapshot(SettingsWindow &form)
{
    QStringList s;
    for (int32_t w : form.registerImage())
        s << QString::number(w, 16);
    s << QString::number(form.settings().chopperShadows()[0], 16) << QString::number(form.settings().chopperShadows()[1], 16);
    for (QWidget *w : form.findChildren<QWidget *>()) {
        // Names starting with qt_ belong to Qt's own inner widgets, such as the line edit inside a
        // spin box.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // isVisibleTo tells whether the widget would show if the form did, so a window that was
        // never opened works too.
        QString line = w->objectName() + u' ' + QString::number(w->isEnabled()) + QString::number(w->isVisibleTo(&form));
        if (auto *l = qobject_cast<QLabel *>(w))
            line += u' ' + l->text();
        if (auto *c = qobject_cast<QComboBox *>(w))
            line += u' ' + QString::number(c->currentIndex()) + u' ' + c->currentText();
        if (auto *b = qobject_cast<QAbstractSpinBox *>(w))
            line += u' ' + b->text();
        if (auto *b = qobject_cast<QCheckBox *>(w))
            line += u' ' + QString::number(b->isChecked());
        s << line;
    }
    return s;
}
