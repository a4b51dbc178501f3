#pragma once
// One setting changed by name, as the command line's --set NAME=VALUE does:
// the edit that the user would make on the control that shows the field,
// run through the settings model's rules.
//
// Names are the field names of the field table (lower case), qualified
// where a field lives in two words (cs.drive, cs.hold), and the sense
// resistor and the identification by their file keys. Values are in the
// window's units: microsteps 1 to 256, hysteresis and offsets as the window
// shows them, the sense resistor in ohms, list items by the number they
// show (16 clocks: 16; 3.2 µs: 3.2).

#include "settings/settings_model.h"

#include <QString>
#include <QStringList>

#include <optional>

struct SettingEntry;

struct SettingEdit
{
    const SettingEntry *entry = nullptr;
    int value = 0;        // a spin box's value, a list's item, a check box's state (1 checked)
    double number = 0;    // the sense resistor
    QString text;         // the identification
};

// The names, in the order of the window's panels.
QStringList settingNames();

// The object name of the window's control that shows the setting; empty for
// the currents in amperes, which no control shows.
QString settingControl(const QString &name);

// What a setting is, for the help of its control: the field's name, its
// register and bits, what it does and the values it takes, a line each (the
// field table's meanings, as the settings file's comments print them).
QString settingHelp(const QString &name);

// Reads "NAME=VALUE". An unknown name lists the names, a value the control
// cannot take says what it takes: the problem in one line, no edit.
std::optional<SettingEdit> readSettingEdit(const QString &assignment, QString *problem);

// Makes the edit on the model as the user makes it on the control. False,
// with the problem, when the window does not offer the control in the
// model's present state (a control of the other chopper mode, interpolation
// outside 16 microsteps, the delay with the protection off). When the
// control's rule keeps another value than the one asked for (a drive scale
// below the hold scale is raised to it), *change says so; a current in
// amperes says what was chosen, and on a line of its own what a change of
// the sense voltage range made of the other current.
bool applySettingEdit(SettingsModel &model, const SettingEdit &edit, QString *problem, QString *change = nullptr);

// The item of a list that text typed into it names, or -1: an item's text
// as the list shows it (`shown`, item 0 first) or the number or word the
// row spells it with, in any case, with or without its unit and blanks,
// with a point or a comma for the decimal separator ("16" and "16 CLOCKS"
// name "16 clocks", "3,2" names "3.2 µs"). Text that would name two items
// names none.
int typedItem(const SettingEntry &entry, const QStringList &shown, const QString &typed);

// The settings an edit names: its own first, and for a current in amperes
// the sense voltage range and both scales, which its lines say.
QStringList settingsNamedBy(const SettingEdit &edit);

// What the window's rules changed from `before` to `after` beyond the
// settings named, a line each, for a person who sees no window: a field by
// its --set name, or by its word's key and the chip's name where no
// setting edits it, its value as the file's comments write it, and the
// edit whose rules changed it ("intpol: on → off (the window's rules for
// mres)", "sgcsconf_hold: SGT 0 → 10 (the window's rules for sfilt)");
// then, when a current a write gives changed, both currents ("currents:
// drive 0.480 → 0.899 A RMS, hold 0.240 → 0.449 A RMS"), with the regional
// decimal separator as the window's displays write them. The mode fields
// a chopper mode switch brings back are the switch's own.
QStringList changesBeyond(const SettingsModel &before, const SettingsModel &after, const QStringList &named,
                          const QString &cause);
