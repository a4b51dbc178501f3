#pragma once
// The settings, a row each: the one place that names a setting. The
// window's control bindings (which control, its change handler, how the
// model is shown on it, the name of its step in the history), the command
// line's --set entries, their limit texts and the help of each control are
// all made from these rows; a new field is one row here and its control in
// the layout.

#include "settings/settings_model.h"

#include <initializer_list>
#include <span>

struct SettingEntry
{
    using Model = SettingsModel;

    const char *name;              // the --set name; its field (before a ".") names the help's register field
    const char *control = nullptr; // the object name of the window's control that shows it; none for the
                                   // currents in amperes and the advanced fields
    const char *step = nullptr;    // the name of a control's edit in the history
    const char *values = nullptr;  // what the value may be, as a refusal and the help say it
    Model::SpinControl Model::*spin = nullptr;
    Model::ListControl Model::*list = nullptr;
    Model::CheckControl Model::*check = nullptr;
    bool senseResistor = false;    // the sense resistor box (the model's senseResistor)
    bool identification = false;   // the identification box (the model's identification)
    // A list's items as the user writes them, item 0 first; an item may
    // have several spellings, separated by "|".
    std::initializer_list<const char *> items = {};
    bool inverted = false;          // a check box checked for the field's 0
    const char *offered = nullptr;  // when the window offers the control
    int current = 0;                // an RMS current: 1 the drive current, 2 the hold current
    const AdvancedField *advanced = nullptr;   // a field no panel control shows
    // The step is named by this caption as it stands (a control whose
    // caption changes with the chopper mode) instead of `step`.
    Model::LabelControl Model::*stepCaption = nullptr;
    // A value typed into the box is settled by its rule again once the
    // entry is committed (the drive scale against the hold scale).
    bool settlesOnCommit = false;
};

// The rows, in the order of the window's panels, then the fields of the
// "Advanced..." dialog.
std::span<const SettingEntry> settingEntries();
// The row of a --set name, or none.
const SettingEntry *findSettingEntry(const QString &name);
