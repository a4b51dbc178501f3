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

#include "register/sense_resistor.h"
#include "register/tmc_register.h"
#include "settings/settings_format.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <iterator>
#include <cstdint>
#include <optional>

struct ChopperTuning;

// The identification box's text at start-up, which a write sends until a
// board or a person gives another, as the box has always started.
inline const QString StartupIdentification = QStringLiteral("Edit1");

// The texts of steppingOffWarning, two lines each: the test mode, the SPI
// mode, both.
inline const QString TestModeWarning = QStringLiteral("Test mode on (TST),\nno stepping !");
inline const QString SpiModeWarning = QStringLiteral("SPI mode on (SDOFF),\nno stepping !");
inline const QString TestAndSpiModeWarning = QStringLiteral("Test and SPI mode on,\nno stepping !");

// The most characters the identification box shows.
constexpr int IdentificationBoxChars = 50;

// Limits of the sense resistor box, in ohms.
constexpr double SenseResistorMinimum = 0.01;
constexpr double SenseResistorMaximum = 0.15;

// The value the sense resistor box holds when the program sets it to
// `ohms`: clamped to its limits and rounded to three decimals, a half
// rounding up. A value that is no number gives the lower limit.
double senseResistorBoxValue(double ohms);

// Identification bytes as text: valid UTF-8 as it stands, and each byte that
// is not part of a valid UTF-8 character as the Latin-1 character of the same
// code, so the text shows every byte, one character each.
QString identificationText(const QByteArray &bytes);

// The fields a person may tune that no panel control shows: coolStep
// (SMARTEN), the step pulse edges and the read-out selection. The test
// mode (TST) and the SPI step mode (SDOFF) are not among them: either
// stops a step/direction board from stepping.
struct AdvancedField
{
    const char *name;   // as --set and the field table name it, lower case
    int word;           // 2 DRVCONF, 3 DRVCTRL, 4 SMARTEN
    int32_t mask;
    int most;           // the largest value offered (a board may hold more: RDSEL 3, reserved)
};
inline constexpr AdvancedField AdvancedFields[] = {
    {"semin", 4, SeminBits, 15}, {"semax", 4, SemaxBits, 15}, {"seup", 4, SeupBits, 3}, {"sedn", 4, SednBits, 3},
    {"seimin", 4, SeiminBits, 1}, {"dedge", 3, DedgeBits, 1}, {"rdsel", 2, 0x30, 2},
};
constexpr int AdvancedFieldCount = int(std::size(AdvancedFields));
using AdvancedValues = std::array<int, AdvancedFieldCount>;

class SettingsModel
{
public:
    using Rule = void (SettingsModel::*)();

    // The controls as values. `enabled` and `shown` are the window's; a rule
    // may change them.
    struct SpinControl {
        int value;
        int minimum;
        int maximum;
        Rule rule;
        bool enabled = true;
        bool shown = true;
        bool operator==(const SpinControl &) const = default;
    };
    struct DecimalControl {   // the sense resistor box (SenseResistorMinimum to _MAX)
        double value;
        Rule rule;
        bool operator==(const DecimalControl &) const = default;
    };
    struct ListControl {
        int index;      // -1: no item (typed text that matches none)
        int count;
        Rule rule;
        bool enabled = true;
        bool shown = true;
        // What the list shows in the place of a value no item names (a
        // board's step resolution field of 12: "12 (no step resolution)"),
        // while it selects none; empty otherwise.
        QString inPlace = {};
        bool operator==(const ListControl &) const = default;
    };
    struct CheckControl {
        bool checked;
        Rule rule;
        bool enabled = true;
        bool shown = true;
        bool operator==(const CheckControl &) const = default;
    };
    struct LabelControl {
        QString text;
        bool shown = true;
        bool operator==(const LabelControl &) const = default;
    };

    // The start-up state: the controls' start values, the current displays
    // and the image and shadow words composed from them.
    SettingsModel();

    // The model is a value: a copy is the whole state (words, shadow words,
    // every control, the identification and its bytes), which is what an
    // undo restores. Equal states show and send the same.
    bool operator==(const SettingsModel &) const = default;

    // The register image, index 0..5: CHOPCONF, SGCSCONF (drive scale),
    // DRVCONF, DRVCTRL, SMARTEN, SGCSCONF (hold scale).
    const std::array<int32_t, WordCount> &registerImage() const { return m_registerImage; }
    // The CHOPCONF shadow words: [0] the spreadCycle fields, [1] the constant
    // off time fields; a mode switch brings back the fields of that mode.
    const std::array<int32_t, 2> &chopperShadows() const { return m_chopperShadows; }
    // A word of the image replaced as it stands, bits above bit 23 and all,
    // with no rule run: the state a board's word leaves before a control
    // writes one of its fields.
    void replaceRegisterWord(int index, int32_t word) { m_registerImage.at(static_cast<size_t>(index)) = word; }

    // Current and short-to-ground settings.
    DecimalControl senseResistor{0.075, &SettingsModel::senseResistorRule};
    ListControl senseVoltage{0, 2, &SettingsModel::senseVoltageRule};
    SpinControl driveScale{5, 0, 31, &SettingsModel::driveScaleRule};
    SpinControl holdScale{0, 0, 31, &SettingsModel::holdScaleRule};
    CheckControl shortProtection{true, &SettingsModel::shortProtectionRule};
    ListControl shortDelay{0, 4, &SettingsModel::shortDelayRule};
    LabelControl drivePeak, driveRms, holdRms;   // peak and RMS drive current, RMS hold current
    // Chopper settings.
    ListControl chopperMode{0, 2, &SettingsModel::chopperModeRule};
    ListControl blankTime{0, 4, &SettingsModel::blankTimeRule};
    SpinControl offTime{0, 0, 15, &SettingsModel::offTimeRule};
    ListControl hysteresisDecrement{0, 4, &SettingsModel::hysteresisDecrementRule};
    ListControl fastDecayTime{0, 16, &SettingsModel::fastDecayTimeRule, false, false};
    SpinControl hysteresisEnd{0, -3, 12, &SettingsModel::hysteresisEndRule};
    SpinControl hysteresisStart{1, 1, 8, &SettingsModel::hysteresisStartRule};
    CheckControl randomOffTime{false, &SettingsModel::randomOffTimeRule};
    CheckControl comparatorOff{false, &SettingsModel::comparatorOffRule, false, false};
    LabelControl hysteresisDecrementCaption{QStringLiteral("Hysteresis DEC")};
    LabelControl hysteresisEndCaption{QStringLiteral("Hysteresis END")};
    // Captions of their own: shown or not (the driver-off warning and its
    // hint while the driver off time is 0).
    LabelControl hysteresisStartCaption, driverOffWarning, driverOffHint;
    // The mark of a test mode (TST) or an SPI mode (SDOFF) that a board or a
    // file brought: either stops a step/direction board from stepping. No
    // control sets them, and a write sends them as they came.
    LabelControl steppingOffWarning{TestModeWarning, false};
    // Step resolution, stallGuard and slope settings.
    CheckControl interpolation{false, &SettingsModel::interpolationRule, false};
    ListControl resolution{0, 9, &SettingsModel::resolutionRule};
    CheckControl stallGuardFilter{true, &SettingsModel::stallGuardFilterRule};
    SpinControl stallGuardThreshold{0, -64, 63, &SettingsModel::stallGuardThresholdRule};
    ListControl highSideSlope{0, 4, &SettingsModel::highSideSlopeRule};
    ListControl lowSideSlope{0, 4, &SettingsModel::lowSideSlopeRule};

    // The user's edits: each sets its control as the user does and runs the
    // control's rule (and what that sets off). A spin box takes the value
    // as the box yields it; `typing` marks a value still being typed, not
    // yet committed (Return, or the focus leaving the box, commits it: the
    // rule runs again then). A list takes the item picked, or -1 for typed
    // text that selects none; the item it holds already runs no rule. The
    // sense resistor takes the value as the box yields it, typed values
    // unrounded.
    void editSpin(SpinControl &spin, int value, bool typing = false);
    void pickItem(ListControl &list, int index);
    void editCheck(CheckControl &check, bool checked);
    void editDecimal(DecimalControl &decimal, double value);
    void editIdentification(const QString &text);

    // What the program does to a control: a setting that runs the rule on a
    // change (spin boxes, check boxes, the sense resistor box, which takes
    // senseResistorBoxValue), a selection that runs none (lists).
    void setSpin(SpinControl &spin, int value);
    void setCheck(CheckControl &check, bool checked);
    void setDecimal(DecimalControl &decimal, double value);
    static void selectItem(ListControl &list, int index);

    // The identification: the text of boardIdEdit, and the bytes a write sends,
    // which are those a board sent as long as the text is the one they
    // were shown as.
    QString identification = StartupIdentification;
    void setIdentification(const QByteArray &bytes);
    QByteArray identificationBytes() const;

    // The sense resistor as a board or a file gave it, its text and its
    // value: the box shows it as it holds it (senseResistorBoxValue), and a
    // write sends it as it came as long as the box still shows that, so that
    // what the person did not change goes back as it came.
    void setSenseResistor(const SenseResistor &given);
    // What a write sends: the one given while the box shows it, else the
    // box's value with the decimal separator of the text last given (the
    // regional one when that had none, or none was given).
    SenseResistor senseResistorSent() const;
    double senseResistorOhms() const { return senseResistorSent().ohms(); }
    // senseResistorOhms() as a text: with three decimals, or, for a value
    // the box cannot hold, as given; with the local decimal separator.
    QString senseResistorOhmsText() const;

    // The hold scale a write sends: the box's, or a read's above the drive
    // scale while the box shows the drive scale in its place.
    int holdScaleSent() const { return m_registerImage[5] & CsBits; }

    // What the window shows in the place of a value given that it cannot
    // show as it is, a line each, named by its key ("sense_resistor: 0.2 ohm
    // is shown as 0.150, ...", a hold scale above the drive scale, a step
    // resolution field no item names); empty when it shows every value as
    // given. Numbers with the regional decimal separator. Without
    // `listsToo`, what a list shows in the place of a value is left out
    // (the command line shows no list, and warns of such a value its own
    // way).
    QStringList shownInPlace(bool listsToo = true) const;
    // Why a write cannot send what it would send (an identification with a
    // CR or LF, which would end its command on the wire), or an empty text.
    QString unsendable() const;

    // A completed read: the six staged words replace the image one by one,
    // each decoded into its controls (Part of the read is the sense resistor
    // and the identification, set as their lines arrive).
    void applyRead(const std::array<int32_t, WordCount> &staged);

    // What a write sends and a file holds.
    DriverSettings settings() const;
    // Opening a file: the settings shown as a completed read of a board
    // holding them shows them. Returns what the rules changed of the file's
    // settings, a line each, naming the field ("chopconf: address bits
    // 000000 set to 080000").
    QStringList openSettings(const DriverSettings &settings);

    // The motor the settings were tuned for, when known: set by a tuning and
    // by a file that names it, kept by a read (the board's motor is the
    // same), saved with the settings.
    std::optional<MotorConstants> motor;
    // A tuning (chopper_tuning.h) made as one operation: the currents
    // through the motor current rules, spreadCycle, the blank time, the off
    // time and the hysteresis through their controls' rules, and the motor.
    void applyTuning(const ChopperTuning &tuning);

    // The advanced fields as the image holds them, and all of them written
    // as one operation: a value that differs from the image's is held to
    // 0..most, one that does not leaves its field as it is (a board's
    // reserved read-out selection of 3 among them).
    AdvancedValues advancedValues() const;
    void applyAdvanced(const AdvancedValues &values);

    // The current displays: the drive pair (drivePeakLabel, driveRmsLabel), the hold
    // display (holdRmsLabel), and all three in that order.
    void updateDriveCurrentDisplay();
    void updateHoldCurrentDisplay();
    void updateCurrentDisplays();
    // The peak current in amperes that a sense voltage item (senseVoltageComboBox's) and
    // a current scale give with the sense resistor a write sends (senseResistorOhms),
    // as the displays show it.
    float peakCurrent(int senseVoltageItem, int scale) const;

    // The rules, one per control, named after the window's change handlers.
    void senseResistorRule();
    void senseVoltageRule();
    void driveScaleRule();
    void holdScaleRule();
    void shortProtectionRule();
    void shortDelayRule();
    void chopperModeRule();
    void blankTimeRule();
    void offTimeRule();
    void hysteresisDecrementRule();
    void fastDecayTimeRule();
    void hysteresisEndRule();
    void hysteresisStartRule();
    void randomOffTimeRule();
    void comparatorOffRule();
    void interpolationRule();
    void resolutionRule();
    void stallGuardFilterRule();
    void stallGuardThresholdRule();
    void highSideSlopeRule();
    void lowSideSlopeRule();

private:
    std::array<int32_t, WordCount> m_registerImage{};
    std::array<int32_t, 2> m_chopperShadows{};
    void showChopperModeControls(bool constantOffTime);
    void recomposeHoldWord();

    bool m_applyingRead = false;   // a completed read is being applied
    bool m_typing = false;          // the user is typing a value not yet committed
    QByteArray m_identificationBytes;          // the identification last read ...
    QString m_identificationShown;             // ... and the text boardIdEdit got for it
    // The sense resistor last read (none: the start-up value, or the
    // person's since) and the value the box got for it; the separator of
    // the last text given (0: none, the regional one is used).
    std::optional<SenseResistor> m_senseResistorGiven;
    double m_senseResistorShown = 0.075;
    char m_senseResistorSeparator = 0;
    // A read's hold scale above its drive scale: the box shows the drive
    // scale in its place, and word 5 keeps the board's until a person
    // edits either scale (a drive scale set lowers it to that scale where
    // it lies above it).
    bool m_holdScaleInPlace = false;
};
