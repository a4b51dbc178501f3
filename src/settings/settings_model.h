#pragma once
// The settings model: the register image, the two chopper shadow words, the
// settings controls as values, and every rule of the window as an operation
// on them. The window is a binding of it (an edit goes to the model, the
// controls show the model); the command line drives the same model, so a
// file, a board and an edit obey the same rules in the same order.
//
// The controls keep the window's names and the toolkit's behaviour that the
// rules rely on:
//  - a spin box or check box that the program sets to another value runs
//    its rule at once, nested inside the setting; a spin box keeps its value
//    within its limits;
//  - a list item selected by the program runs no rule; an index of -1
//    selects none, any other index outside the list is ignored;
//  - enabling, disabling, showing and hiding run no rule.
// A user's edit runs the control's rule on every change.
//
// The rules, by panel, live in current_rules.cpp, chopper_rules.cpp,
// step_rules.cpp; the decode of a completed read in apply.cpp.

#include "register/tmc_register.h"
#include "settings/settings_file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// Limits of the sense resistor box, in ohms.
constexpr double SENSE_RESISTOR_MIN = 0.01;
constexpr double SENSE_RESISTOR_MAX = 0.15;

// The value the sense resistor box holds when the program sets it to
// `ohms`: clamped to its limits and rounded to three decimals, a half
// rounding up. A value that is no number gives the lower limit.
double SenseResistorBoxValue(double ohms);

// Identification bytes as text: valid UTF-8 as it stands, and each byte that
// is not part of a valid UTF-8 character as the Latin-1 character of the same
// code, so the text shows every byte, one character each.
QString IdentificationText(const QByteArray &bytes);

class TSettingsModel
{
public:
    using Rule = void (TSettingsModel::*)();

    // The controls as values. `enabled` and `shown` are the window's; a rule
    // may change them.
    struct TSpin {
        int value;
        int minimum;
        int maximum;
        Rule rule;
        bool enabled = true;
        bool shown = true;
    };
    struct TDecimal {   // the sense resistor box (SENSE_RESISTOR_MIN to _MAX)
        double value;
        Rule rule;
    };
    struct TList {
        int index;      // -1: no item (typed text that matches none)
        int count;
        Rule rule;
        bool enabled = true;
        bool shown = true;
    };
    struct TCheck {
        bool checked;
        Rule rule;
        bool enabled = true;
        bool shown = true;
    };
    struct TLabel {
        QString text;
        bool shown = true;
    };

    // The start-up state: the controls' start values, the current displays
    // and the image and shadow words composed from them.
    TSettingsModel();

    // Index 0..5: CHOPCONF, SGCSCONF (drive scale), DRVCONF, DRVCTRL,
    // SMARTEN, SGCSCONF (hold scale).
    std::array<int32_t, DATA_PAKETS> TMC_REGISTER{};
    // CHOPCONF shadow words: [0] spreadCycle fields, [1] constant off time fields.
    std::array<int32_t, 2> TEMPCHOPCONF{};

    // Current and short-to-ground settings.
    TDecimal FloatSpinEdit1{0.075, &TSettingsModel::FloatSpinEdit1Change};
    TList ComboBox2{0, 2, &TSettingsModel::ComboBox2Change};
    TSpin SpinEdit1{5, 0, 31, &TSettingsModel::SpinEdit1Change};
    TSpin SpinEdit2{0, 0, 31, &TSettingsModel::SpinEdit2Change};
    TCheck CheckBox2{true, &TSettingsModel::CheckBox2Change};
    TList ComboBox4{0, 4, &TSettingsModel::ComboBox4Change};
    TLabel Label14, Label16, Label24;   // peak and RMS drive current, RMS hold current
    // Chopper settings.
    TList ComboBox7{0, 2, &TSettingsModel::ComboBox7Change};
    TList ComboBox8{0, 4, &TSettingsModel::ComboBox8Change};
    TSpin SpinEdit4{0, 0, 15, &TSettingsModel::SpinEdit4Change};
    TList ComboBox9{0, 4, &TSettingsModel::ComboBox9Change};
    TList ComboBox10{0, 16, &TSettingsModel::ComboBox10Change, false, false};
    TSpin SpinEdit5{0, -3, 12, &TSettingsModel::SpinEdit5Change};
    TSpin SpinEdit6{1, 1, 8, &TSettingsModel::SpinEdit6Change};
    TCheck CheckBox4{false, &TSettingsModel::CheckBox4Change};
    TCheck CheckBox5{false, &TSettingsModel::CheckBox5Change, false, false};
    TLabel Label11{QStringLiteral("Hysteresis DEC")}, Label12{QStringLiteral("Hysteresis END")};
    TLabel Label19, Label25, Label27;   // captions of their own: shown or not (Label25, Label27
                                        // while the driver off time is 0)
    // Step resolution, stallGuard and slope settings.
    TCheck CheckBox1{false, &TSettingsModel::CheckBox1Change, false};
    TList ComboBox3{0, 9, &TSettingsModel::ComboBox3Change};
    TCheck CheckBox3{true, &TSettingsModel::CheckBox3Change};
    TSpin SpinEdit3{0, -64, 63, &TSettingsModel::SpinEdit3Change};
    TList ComboBox5{0, 4, &TSettingsModel::ComboBox5Change};
    TList ComboBox6{0, 4, &TSettingsModel::ComboBox6Change};

    // The user's edits: each sets its control as the user does and runs the
    // control's rule (and what that sets off). A spin box takes the value
    // as the box yields it; `typing` marks a value still being typed, not
    // yet committed (Return, or the focus leaving the box, commits it: the
    // rule runs again then). A list takes the item picked, or -1 for typed
    // text that selects none; the sense resistor the value as the box
    // yields it, typed values unrounded.
    void UserSpin(TSpin &spin, int value, bool typing = false);
    void UserPick(TList &list, int index);
    void UserCheck(TCheck &check, bool checked);
    void UserDecimal(TDecimal &decimal, double value);
    void UserIdentification(const QString &text);

    // What the program does to a control: a setting that runs the rule on a
    // change (spin boxes, check boxes, the sense resistor box, which takes
    // SenseResistorBoxValue), a selection that runs none (lists).
    void SetSpin(TSpin &spin, int value);
    void SetCheck(TCheck &check, bool checked);
    void SetDecimal(TDecimal &decimal, double value);
    static void SetItem(TList &list, int index);

    // The identification: the text of Edit1, and the bytes a write sends,
    // which are those a board sent as long as the text is the one they
    // were shown as.
    QString Edit1 = QStringLiteral("Edit1");
    void SetIdentification(const QByteArray &bytes);
    QByteArray IdentificationBytes() const;

    // A completed read: the six staged words replace the image one by one,
    // each decoded into its controls (Part of the read is the sense resistor
    // and the identification, set as their lines arrive).
    void ApplyReadImage(const std::array<int32_t, DATA_PAKETS> &staged);

    // What a write sends and a file holds.
    DriverSettings Settings() const;
    // Opening a file: the settings shown as a completed read of a board
    // holding them shows them. Returns what the rules changed of the file's
    // settings, a line each, naming the field ("sgcsconf_hold: hold scale 31
    // is above the drive scale 5, lowered to 5").
    QStringList OpenSettings(const DriverSettings &settings);

    // The current displays: the drive pair (Label14, Label16), the hold
    // display (Label24), and all three in that order.
    void UpdateDriveCurrentDisplay();
    void UpdateHoldCurrentDisplay();
    void UpdateCurrentDisplays();
    // The peak current in amperes that a sense voltage item (ComboBox2's) and
    // a current scale give with the sense resistor, as the displays show it.
    float PeakCurrent(int senseVoltageItem, int scale) const;

    // The rules, one per control, named after the window's change handlers.
    void FloatSpinEdit1Change();
    void ComboBox2Change();
    void SpinEdit1Change();
    void SpinEdit2Change();
    void CheckBox2Change();
    void ComboBox4Change();
    void ComboBox7Change();
    void ComboBox8Change();
    void SpinEdit4Change();
    void ComboBox9Change();
    void ComboBox10Change();
    void SpinEdit5Change();
    void SpinEdit6Change();
    void CheckBox4Change();
    void CheckBox5Change();
    void CheckBox1Change();
    void ComboBox3Change();
    void CheckBox3Change();
    void SpinEdit3Change();
    void ComboBox5Change();
    void ComboBox6Change();

private:
    void ShowChopperModeControls(bool constantOffTime);
    void RecomposeHoldWord();

    bool APPLYING_READ = false;   // a completed read is being applied
    bool TYPING = false;          // the user is typing a value not yet committed
    QByteArray ID_BYTES;          // the identification last read ...
    QString ID_SHOWN;             // ... and the text Edit1 got for it
};
