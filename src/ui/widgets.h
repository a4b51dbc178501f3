#pragma once
// The window's own variants of the toolkit's widgets, each with the
// behaviour the settings rules rely on.

#include "settings/settings_model.h"   // the sense resistor box's rule

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProxyStyle>
#include <QSpinBox>

// A drop-down list that announces that its list is about to open, so that
// the list can be refilled first.
class PortComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void dropDown();
};

// The style of a drop-down list that opens below its box with at most its
// maxVisibleItems rows and a scroll bar for the rest. (Fusion opens a list
// without free text over its box with all its items.) It draws as the
// application's style does.
class ListedPopupStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

// An integer spin box that takes any typed integer and clamps it to the
// nearer limit at once; text that is no number keeps the previous value,
// and leaving the box rewrites the text from the value.
class ScaleSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
    // The value is changing by a key typed into the box (not an arrow, not
    // Return): the entry is not committed yet.
    bool typing() const { return m_typing; }

protected:
    QValidator::State validate(QString &text, int &pos) const override;
    int valueFromText(const QString &text) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_typing = false;
};

// What the window's controls take from the pointer: only what is meant.
//  - The wheel changes a control only while it has the focus. A spin box or
//    a list takes the focus by a click or the tab key, not by the wheel;
//    without it, a wheel over it is left to what lies below, as though the
//    control were not there.
//  - No control takes a drop: a box that did would paste a dropped file's
//    path as its value, which a write sends to the board. A drop anywhere
//    on the window is the window's own (a file dropped is opened).
// Set on each control of `window` (and on the line edit inside a spin box
// or a list) once they are built.
void restrictControlInput(QWidget *window);

// The width in pixels a drop-down list has for the text it shows.
int listTextWidth(const QComboBox *box);

// The decimal spin box of the sense resistor.
//  - Every value it yields lies within its limits; a typed number counts
//    at once, clamped but not rounded.
//  - Leaving the box, an arrow step and a value set by the program give
//    senseResistorBoxValue and show it.
//  - "." and "," both type the locale's decimal separator.
class DecimalSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit DecimalSpinBox(QWidget *parent = nullptr);
    // The value is changing by a key typed into the box (not an arrow, not
    // Return): the entry is not committed yet.
    bool typing() const { return m_typing; }

    // Sets the value as the program does: senseResistorBoxValue. Notifies
    // when the value changes.
    void setRoundedValue(double value);
    void stepBy(int steps) override;
    // Shows the value again, with the current decimal separator.
    void refreshText();

protected:
    QValidator::State validate(QString &text, int &pos) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_typing = false;
};
