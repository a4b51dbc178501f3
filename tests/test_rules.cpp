// Every setting edits its exact register bits: the change rules of the
// current, chopper, resolution, stallGuard and slope panels, on the settings
// model alone; the window's wiring of them through real widgets; and the
// window and the model giving the same words edit for edit.

#include "register/tmc_register.h"
#include "support/read_reply.h"
#include "support/user_edits.h"
#include "support/window_controls.h"
#include "ui/settings_window.h"
#include "ui/widgets.h"
#include "settings/regional.h"
#include "settings/setting_edits.h"
#include "settings/setting_table.h"

#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QToolTip>


// Drives the driver's settings with short edit strings such as "offTimeSpinBox=1", then compares
// register words, shadow words and control states with an expected string in the same notation.
// Many tests run on SettingsModel alone, with no widget. Those on SettingsWindow show it first
// where they need focus or key events, because commits depend on which box has the focus. Random
// sessions come from numbered seeds, so a failure can be replayed from the seed and the edit list
// in its message. Each test builds its own model or window, so no setting carries over between
// tests or data rows.
class RulesTest : public QObject
{
    Q_OBJECT

private:
    // Turns each pair into a data row named "panel: edits", so a failing row shows the edits that
    // led to it. The QTest columns "edits" and "expected" must exist before this is called, as
    // newRow fills them in that order. It sits outside the private slots so that QTest does not
    // run it as a test.
    static void addEditRows(const char *panel, std::initializer_list<std::pair<const char *, const char *>> rows)
    {
        for (const auto &[edits, expected] : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(panel, edits))) << QString(edits) << QString(expected);
    }

private slots:
    // QTest calls this before each test function and each data row. When the check fails the test
    // itself is not run, so a locale with a decimal comma gives this one message instead of many
    // label mismatches.
    void init()
    {
        // The displays are compared with a point as the separator.
        QVERIFY2(decimalSeparator() == ".", "run under a locale with a decimal point");
    }

    // Each row starts from the default words w0=080180 w1=0D0005 w2=0E0000 w3=000008 w4=0A0000
    // w5=0D0000, so an expected word shows the edited field on top of them. For example
    // shortDelayComboBox=3 puts 3 into bits 8 and 9 of word 2, which gives 0E0300. A row that
    // returns a list to its first item checks that the field's old bits are cleared, not just
    // or-ed over.
    void edits_data()
    {
        QTest::addColumn<QString>("edits");
        QTest::addColumn<QString>("expected");
        // Labels show blanks as "_".
        addEditRows("current", {
            {"senseVoltageComboBox=1", "w2=0E0040 drivePeakLabel=0.387_A driveRmsLabel=0.274_A holdRmsLabel=0.045_A w0=080180 w1=0D0005 w5=0D0000"},
            {"driveScaleSpinBox=7", "w1=0D0007 w5=0D0000 holdRmsLabel=0.085_A"},
            {"driveScaleSpinBox=31", "w1=0D001F drivePeakLabel=3.875_A driveRmsLabel=2.740_A"},
            {"driveScaleSpinBox=12 holdScaleSpinBox=10 driveScaleSpinBox=7", "driveScaleSpinBox=10 w1=0D000A w5=0D000A"},
            {"holdScaleSpinBox=8", "holdScaleSpinBox=5 w5=0D0005 w1=0D0005"},
            {"driveScaleSpinBox=20 holdScaleSpinBox=9", "w1=0D0014 w5=0D0009 drivePeakLabel=2.543_A"},
            {"driveScaleSpinBox=31 holdScaleSpinBox=31", "holdScaleSpinBox=31 w5=0D001F holdRmsLabel=2.740_A"},
            {"shortProtectionCheckBox=0", "w2=0E0400 shortDelayComboBox.enabled=0 shortDelayComboBox=0"},
            {"shortProtectionCheckBox=0 shortProtectionCheckBox=1", "w2=0E0000 shortDelayComboBox.enabled=1"},
            {"shortDelayComboBox=3", "w2=0E0300"},
            {"shortDelayComboBox=2 shortProtectionCheckBox=0", "w2=0E0600 shortDelayComboBox=2"},
            {"senseResistorSpinBox=0.01 senseVoltageComboBox=0 driveScaleSpinBox=31", "drivePeakLabel=29.07_A driveRmsLabel=20.55_A"},
            {"senseResistorSpinBox=0.097 senseVoltageComboBox=1 driveScaleSpinBox=19", "drivePeakLabel=1_A driveRmsLabel=0.707_A"},
            {"senseResistorSpinBox=0.15 senseVoltageComboBox=1 driveScaleSpinBox=0", "drivePeakLabel=0.032_A driveRmsLabel=0.022_A"},
            {"senseResistorSpinBox=0.1", "w0=080180 w1=0D0005 w2=0E0000 w3=000008 w4=0A0000 w5=0D0000"},
            // Back to the first item of each list.
            {"senseVoltageComboBox=1 senseVoltageComboBox=0", "w2=0E0000 drivePeakLabel=0.726_A"},
            {"shortDelayComboBox=3 shortDelayComboBox=0", "w2=0E0000"},
        });
        // In word 0 the hysteresis end is stored plus 3 from bit 7: -3 gives 080000, 0 gives
        // 080180 and 12 gives 15 << 7, so 080780. The start is stored less 1 from bit 4, so 8
        // gives 0801F0. In the other mode the same bits hold the fast decay time: its low three
        // bits go to bits 4 to 6 and its fourth to bit 11, so 7 gives 0841F0 and 8 gives 084980.
        // T0 and T1 are the shadow words of the two modes.
        addEditRows("chopper", {
            {"offTimeSpinBox=1", "w0=080181 driverOffLabel.shown=0 driverOffHintLabel.shown=0"},
            {"offTimeSpinBox=15 offTimeSpinBox=0", "w0=080180 driverOffLabel.shown=1 driverOffHintLabel.shown=1"},
            {"hysteresisEndSpinBox=-3", "w0=080000 T0=080000 T1=080180"},
            {"hysteresisEndSpinBox=12", "w0=080780 T0=080780"},
            {"hysteresisStartSpinBox=1", "w0=080180"},
            {"hysteresisStartSpinBox=8", "w0=0801F0 T0=0801F0 T1=080180"},
            {"hysteresisDecrementComboBox=3", "w0=081980 T0=081980"},
            {"blankTimeComboBox=3", "w0=098180 T0=080180"},
            {"randomOffTimeCheckBox=1", "w0=082180 T0=080180 T1=080180"},
            {"randomOffTimeCheckBox=1 randomOffTimeCheckBox=0", "w0=080180"},
            {"hysteresisEndSpinBox=4 chopperModeComboBox=1",
             "w0=084180 hysteresisEndSpinBox=0 T0=080380 T1=080180 fastDecayTimeComboBox.shown=1 hysteresisDecrementComboBox.shown=0 comparatorOffCheckBox.enabled=1 "
             "hysteresisStartSpinBox.shown=0 hysteresisStartLabel.shown=0 hysteresisDecrementLabel=Fast_Decay_Time hysteresisEndLabel=Sine_Wave_Offset"},
            {"hysteresisEndSpinBox=4 chopperModeComboBox=1 chopperModeComboBox=0",
             "w0=080380 hysteresisEndSpinBox=4 T1=080180 fastDecayTimeComboBox.enabled=0 hysteresisDecrementComboBox.enabled=1 hysteresisStartSpinBox.enabled=1 "
             "hysteresisDecrementLabel=Hysteresis_DEC hysteresisEndLabel=Hysteresis_END"},
            {"chopperModeComboBox=1 fastDecayTimeComboBox=7", "w0=0841F0 T1=0801F0"},
            {"chopperModeComboBox=1 fastDecayTimeComboBox=8", "w0=084980 T1=080980"},
            {"chopperModeComboBox=1 fastDecayTimeComboBox=15", "w0=0849F0"},
            {"chopperModeComboBox=1 fastDecayTimeComboBox=15 fastDecayTimeComboBox=2", "w0=0841A0"},
            // Back to the first item of each list.
            {"hysteresisDecrementComboBox=2 hysteresisDecrementComboBox=0", "w0=080180 T0=080180"},
            {"blankTimeComboBox=2 blankTimeComboBox=0", "w0=080180"},
            {"chopperModeComboBox=1 fastDecayTimeComboBox=9 fastDecayTimeComboBox=0", "w0=084180 T1=080180"},
            {"chopperModeComboBox=1 chopperModeComboBox=0", "w0=080180 hysteresisDecrementComboBox.shown=1"},
            {"chopperModeComboBox=1 comparatorOffCheckBox=1", "w0=085180 T1=081180 T0=080180"},
            // A mode switch keeps TOFF, RNDTF and TBL.
            {"offTimeSpinBox=5 randomOffTimeCheckBox=1 blankTimeComboBox=2 chopperModeComboBox=1", "w0=096185"},
            // The mode shown picked again runs no rule: the other mode's
            // shadow word keeps its own offset (a read's end runs it).
            {"hysteresisEndSpinBox=4 chopperModeComboBox=0", "T1=080180 w0=080380"},
        });
        // The resolution is stored as 8 less the list index, so index 4 gives 4 and index 8 gives
        // 0. Interpolation adds 0x200 at index 4 only; at another index the box is disabled but
        // stays checked, and the bit comes back with index 4. The threshold is a seven-bit two's
        // complement number from bit 8: -1 gives 7F, -64 gives 40 and 63 gives 3F. A threshold or
        // filter edit also rebuilds word 5 from word 1, keeping the hold scale.
        addEditRows("step", {
            {"resolutionComboBox=4", "w3=000004 interpolationCheckBox.enabled=1 interpolationCheckBox.checked=0"},
            {"resolutionComboBox=4 interpolationCheckBox=1", "w3=000204"},
            {"resolutionComboBox=4 interpolationCheckBox=1 resolutionComboBox=5", "w3=000003 interpolationCheckBox.enabled=0 interpolationCheckBox.checked=1"},
            {"resolutionComboBox=4 interpolationCheckBox=1 resolutionComboBox=5 resolutionComboBox=4", "w3=000204"},
            {"resolutionComboBox=8", "w3=000000"},
            {"stallGuardThresholdSpinBox=-1", "w1=0D7F05 w5=0D7F00"},
            {"stallGuardThresholdSpinBox=-64", "w1=0D4005"},
            {"stallGuardThresholdSpinBox=63", "w1=0D3F05"},
            {"stallGuardFilterCheckBox=0", "w1=0C0005 w5=0C0000"},
            {"stallGuardFilterCheckBox=0 stallGuardFilterCheckBox=1", "w1=0D0005 w5=0D0000"},
            {"holdScaleSpinBox=3 stallGuardThresholdSpinBox=5", "w1=0D0505 w5=0D0503"},
            // The drive scale after a threshold edit changes word 1 only.
            {"stallGuardThresholdSpinBox=5 driveScaleSpinBox=9", "w1=0D0509 w5=0D0500"},
            {"highSideSlopeComboBox=3", "w2=0EC000"},
            {"lowSideSlopeComboBox=2", "w2=0E2000"},
            // Back to the first item of each list.
            {"resolutionComboBox=4 resolutionComboBox=0", "w3=000008 interpolationCheckBox.enabled=0"},
            {"highSideSlopeComboBox=3 highSideSlopeComboBox=0", "w2=0E0000"},
            {"lowSideSlopeComboBox=2 lowSideSlopeComboBox=0", "w2=0E0000"},
        });
    }

    // Applies the row's edits in order to a fresh model and compares only the end state. The order
    // matters where one rule limits another: drive 12, hold 10, then drive 7 ends with the drive
    // scale at 10.
    void edits()
    {
        QFETCH(QString, edits);
        QFETCH(QString, expected);
        SettingsModel form;
        // The edits are split at single blanks, so a row must hold at least one edit and no double
        // blank; an empty piece would reach userEdit as an edit without a name.
        for (const QString &edit : edits.split(u' '))
            userEdit(form, edit);
        // Only the items named in the expected string are compared, so a row says nothing about
        // the words and controls it leaves out.
        expectState(form, expected);
    }

    // A board's bits above the datagram are its own: a field write keeps them.
    void wordWithHighBitsKeepsThemOnAFieldWrite()
    {
        SettingsModel form;
        // Bits 17 to 19 hold the register address, here 111, and the twelve bits above them lie
        // outside the 20-bit datagram. The cast is needed because 0xFFFE0000 does not fit a
        // positive int32_t.
        form.replaceRegisterWord(2, static_cast<int32_t>(0xFFFE0000u));
        userEdit(form, "highSideSlopeComboBox=1");
        // Slope 1 sets 0x4000, and the upper half stays FFFE. A rule that rebuilt the word from
        // address and fields would give 0E4000 here.
        QCOMPARE(hex(form.registerImage()[2]), QStringLiteral("FFFE4000"));
    }

    // Goes to the other chopper mode and back twice, on the model alone. The two modes use the
    // same bits of word 0 for different settings, so the values of the mode left survive only in
    // its shadow word. The words compared must match exactly, and so must the control values read
    // back from them.
    void modeRoundTripsRestoreTheOtherModesFields()
    {
        SettingsModel form;
        // Decrement 2 gives 0x1000, end 7 gives 10 << 7 = 0x500 and start 6 gives 5 << 4 = 0x50,
        // so word 0 becomes 081550.
        for (const char *e : {"hysteresisDecrementComboBox=2", "hysteresisEndSpinBox=7", "hysteresisStartSpinBox=6"})
            userEdit(form, e);
        const int32_t spreadCycle = form.registerImage()[0];
        userEdit(form, "chopperModeComboBox=1");
        // Fast decay 13 is 8 + 5, stored as 0x800 and 0x50; the comparator box adds 0x1000, the
        // offset -2 is stored as 1 << 7 = 0x80, and the mode bit is 0x4000. Word 0 becomes 0858D0,
        // with nothing left of the first mode's 081550.
        for (const char *e : {"fastDecayTimeComboBox=13", "comparatorOffCheckBox=1", "hysteresisEndSpinBox=-2"})
            userEdit(form, e);
        const int32_t constantOffTime = form.registerImage()[0];
        userEdit(form, "chopperModeComboBox=0");
        QCOMPARE(hex(form.registerImage()[0]), hex(spreadCycle));
        // The words alone would not show a control left with the other mode's value, so the
        // controls are checked too. The hysteresis end box serves both modes and must go from -2
        // back to 7.
        QCOMPARE(form.hysteresisEnd.value, 7);
        QCOMPARE(form.hysteresisStart.value, 6);
        QCOMPARE(form.hysteresisDecrement.index, 2);
        userEdit(form, "chopperModeComboBox=1");
        QCOMPARE(hex(form.registerImage()[0]), hex(constantOffTime));
        QCOMPARE(form.hysteresisEnd.value, -2);
    }

    // A mode switch and all that its rules change is one step: the window's
    // undo puts back the word, both shadow words and the controls of the
    // mode left; redo makes the switch again.
    void undoOfAModeSwitch()
    {
        // The window is used because undo and redo are its actions. It is never shown here: the
        // actions are triggered directly and no focus is needed.
        SettingsWindow form;
        const WindowControls c(form);
        // Both modes are given values of their own before the state is recorded. With defaults on
        // one side, an undo that lost the shadow word of that mode could pass unnoticed.
        for (const char *e : {"hysteresisDecrementComboBox=2", "hysteresisEndSpinBox=7", "hysteresisStartSpinBox=6", "chopperModeComboBox=1",
                              "fastDecayTimeComboBox=13", "comparatorOffCheckBox=1", "hysteresisEndSpinBox=-2", "chopperModeComboBox=0"})
            userEdit(form, e);
        // T1=0818D0 is the second mode's word without its mode bit: 0858D0 less 0x4000. The shadow
        // words hold only the fields that change meaning with the mode, so both modes keep their
        // values whichever one word 0 shows.
        const QString spreadCycle = "w0=081550 T0=081550 T1=0818D0 chopperModeComboBox=0 hysteresisEndSpinBox=7 hysteresisStartSpinBox=6 "
                                    "hysteresisDecrementComboBox=2 hysteresisStartSpinBox.shown=1 fastDecayTimeComboBox.shown=0 "
                                    "comparatorOffCheckBox.enabled=0 hysteresisEndLabel=Hysteresis_END";
        expectState(form, spreadCycle);
        userEdit(form, "chopperModeComboBox=1");
        const QString constantOffTime = "w0=0858D0 T0=081550 T1=0818D0 chopperModeComboBox=1 hysteresisEndSpinBox=-2 hysteresisStartSpinBox.shown=0 "
                                        "fastDecayTimeComboBox.shown=1 fastDecayTimeComboBox=13 comparatorOffCheckBox.enabled=1 "
                                        "hysteresisEndLabel=Sine_Wave_Offset";
        expectState(form, constantOffTime);
        // The step is named after the list the user picked from, although the switch also changed
        // the offset box, the labels and which controls are shown. One trigger must therefore
        // bring back the full state, not a part of it.
        QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Chopper Mode"));
        c.undoAction->trigger();
        expectState(form, spreadCycle);
        QCOMPARE(c.redoAction->text(), QStringLiteral("&Redo Chopper Mode"));
        c.redoAction->trigger();
        expectState(form, constantOffTime);
        // Picking the mode shown again changes nothing and is no step: what
        // the undo and the redo name stays, and so does the redo.
        userEdit(form, "chopperModeComboBox=1");
        expectState(form, constantOffTime);
        // The same check from the other side: after the undo a redo is waiting, and a step
        // recorded by mistake would discard it. So the mode is picked again while a redo exists,
        // and both texts must stay as they were.
        c.undoAction->trigger();
        userEdit(form, "chopperModeComboBox=0");
        expectState(form, spreadCycle);
        QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Chopper Mode"));
        QCOMPARE(c.redoAction->text(), QStringLiteral("&Redo Chopper Mode"));
        QVERIFY(c.redoAction->isEnabled());
        c.redoAction->trigger();
        expectState(form, constantOffTime);
    }

    // --- Wiring through real widgets -------------------------------------

    void keyboardIntoSpinBoxes()
    {
        // Uses real key events on a shown window, since the path from keystroke to rule runs
        // through the spin boxes' own editing, which userEdit on a model does not reach.
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // With the hold scale at 5, typing 3 into the drive box turns it back
        // to 5 once the entry is committed.
        userEdit(form, "driveScaleSpinBox=10");
        userEdit(form, "holdScaleSpinBox=5");
        // A spin box keeps its text in an inner line edit, found here as a child widget. Selecting
        // all makes the next key replace the old number; without it "3" would be added to the "10"
        // already there.
        QLineEdit *drive = c.driveScaleSpinBox->findChild<QLineEdit *>();
        drive->selectAll();
        QTest::keyClicks(c.driveScaleSpinBox, "3");
        QTest::keyClick(c.driveScaleSpinBox, Qt::Key_Return);
        // The hold scale is never above the drive scale, so the 3 is raised to 5 on Return. Both
        // the value and the text are checked, as the text could still show 3 while the value is
        // right.
        QCOMPARE(c.driveScaleSpinBox->value(), 5);
        QCOMPARE(drive->text(), QStringLiteral("5"));
        QCOMPARE(hex(form.registerImage()[1]), QStringLiteral("0D0005"));

        // Typed values out of range clamp at once; arrows step.
        QLineEdit *toff = c.offTimeSpinBox->findChild<QLineEdit *>();
        toff->selectAll();
        // "4" is a valid off time, and only the second key leads past the range: 40 becomes 15. No
        // Return is pressed, so the limit must apply at the keystroke.
        QTest::keyClicks(c.offTimeSpinBox, "40");
        QCOMPARE(c.offTimeSpinBox->value(), 15);
        // The off time is the low four bits of word 0. Masking them keeps this check free of the
        // other chopper fields.
        QCOMPARE(form.registerImage()[0] & ToffBits, 15);
        QTest::keyClick(c.offTimeSpinBox, Qt::Key_Down);
        QCOMPARE(form.registerImage()[0] & ToffBits, 14);
        QLineEdit *threshold = c.stallGuardThresholdSpinBox->findChild<QLineEdit *>();
        threshold->selectAll();
        // The lone minus sign is no number yet but must be accepted on the way. With the 1 after
        // it the threshold is -1, stored as 7F in bits 8 to 14, which gives 0D7F05 with the drive
        // scale 5.
        QTest::keyClicks(c.stallGuardThresholdSpinBox, "-1");
        QCOMPARE(hex(form.registerImage()[1]), QStringLiteral("0D7F05"));
        QTest::keyClicks(c.stallGuardThresholdSpinBox, "x.");   // ignored
        QCOMPARE(c.stallGuardThresholdSpinBox->value(), -1);
    }

    // A value typed into a spin box is the value typed: a rule that runs at
    // a keystroke does not rewrite the box under the keys still to come. A
    // drive scale typed below the hold scale is raised when the entry is
    // committed (Return, or the focus leaving the box).
    void typingGivesTheValueTyped_data()
    {
        // The column "typing" is compared before Return and "committed" after it. In the first row
        // the key "2" of "25" lies below the hold scale 8 for a moment; a rule that raised it to 8
        // at once would spoil the digit still to come.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("typing");      // the state right after the keys
        QTest::addColumn<QString>("committed");   // and after Return
        QTest::newRow("drive scale above the hold scale")
            << "driveScaleSpinBox=10 holdScaleSpinBox=8" << "driveScaleSpinBox" << "25" << "driveScaleSpinBox=25 w1=0D0019" << "driveScaleSpinBox=25 w1=0D0019";
        // Right after the keys the box holds 5 although the hold scale is 8, so the limit between
        // the two scales is broken for that time. Return raises the drive scale to 8, and words 1
        // and 5 then both end in 08.
        QTest::newRow("drive scale below the hold scale")
            << "driveScaleSpinBox=10 holdScaleSpinBox=8" << "driveScaleSpinBox" << "5" << "driveScaleSpinBox=5" << "driveScaleSpinBox=8 w1=0D0008 w5=0D0008";
        // A tab at the end of the typed text stands for the focus leaving the box, so the state in
        // "typing" is already the committed one. Return afterwards must change nothing more.
        QTest::newRow("drive scale below the hold scale, the focus leaving")
            << "driveScaleSpinBox=10 holdScaleSpinBox=8" << "driveScaleSpinBox" << "5\t" << "driveScaleSpinBox=8 w1=0D0008" << "driveScaleSpinBox=8";
        QTest::newRow("hold scale") << "driveScaleSpinBox=20" << "holdScaleSpinBox" << "12" << "holdScaleSpinBox=12 w5=0D000C"
                                    << "holdScaleSpinBox=12";
        // The hold scale behaves differently from the drive scale: it is lowered to the drive
        // scale 20 at the keystroke, without waiting for Return. The first key gives 2, which is
        // allowed, and the second gives 25, which is not.
        QTest::newRow("hold scale above the drive scale")
            << "driveScaleSpinBox=20" << "holdScaleSpinBox" << "25" << "holdScaleSpinBox=20 w5=0D0014" << "holdScaleSpinBox=20";
        // -50 is stored as 128 - 50 = 78, which is 4E in bits 8 to 14 of word 1.
        QTest::newRow("threshold") << "" << "stallGuardThresholdSpinBox" << "-50" << "stallGuardThresholdSpinBox=-50 w1=0D4E05" << "stallGuardThresholdSpinBox=-50";
        QTest::newRow("off time") << "" << "offTimeSpinBox" << "12" << "offTimeSpinBox=12 w0=08018C" << "offTimeSpinBox=12";
        QTest::newRow("hysteresis end") << "" << "hysteresisEndSpinBox" << "-3" << "hysteresisEndSpinBox=-3 w0=080000" << "hysteresisEndSpinBox=-3";
        // The key "1" is already a valid value on its own, so its rule runs before the "0" arrives
        // and must leave the text alone. The end value 10 is stored as 13 << 7 = 0x680.
        QTest::newRow("hysteresis end of two digits") << "" << "hysteresisEndSpinBox" << "10" << "hysteresisEndSpinBox=10 w0=080680"
                                                      << "hysteresisEndSpinBox=10";
        QTest::newRow("hysteresis start") << "" << "hysteresisStartSpinBox" << "7" << "hysteresisStartSpinBox=7 w0=0801E0" << "hysteresisStartSpinBox=7";
    }

    // Sets up the state by edits, then types into one box and checks the state twice, before and
    // after Return.
    void typingGivesTheValueTyped()
    {
        QFETCH(QString, before);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, typing);
        QFETCH(QString, committed);
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        // A box gets and loses the focus only in an active window. Without the wait the focus
        // changes below might not happen, and nothing would be committed by leaving the box.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Some rows have no edits to make first. Skipping empty parts keeps an empty string from
        // being passed on as an edit.
        for (const QString &edit : before.split(u' ', Qt::SkipEmptyParts))
            userEdit(form, edit);
        // The box is looked up by its object name, the same name the edit strings use. A name that
        // matches no spin box would give a null pointer, which the next line uses unchecked.
        auto *spin = form.findChild<QSpinBox *>(box);
        spin->setFocus();
        spin->findChild<QLineEdit *>()->selectAll();
        // The tab is only a mark in the row and is cut off before typing; the focus is moved by
        // hand below.
        QTest::keyClicks(spin, typed.chopped(typed.endsWith(u'\t') ? 1 : 0));
        if (typed.endsWith(u'\t')) {
            c.boardIdEdit->setFocus();   // as Tab does
            QVERIFY(!spin->hasFocus());
        }
        expectState(form, typing);
        // The key event goes straight to the box, even in the row where the focus has already
        // moved on. There it checks that a second commit does no harm.
        QTest::keyClick(spin, Qt::Key_Return);
        expectState(form, committed);
    }

    // A board's hold scale above its drive scale, typed over in the drive
    // box: the keys give the value typed, and the entry committed keeps the
    // board's hold scale, lowered to the drive scale typed where it lies
    // above it; an arrow's step is a committed value of its own.
    void aReadHoldScaleThroughTheDriveBox_data()
    {
        // A read can bring a pair the rules would not allow, such as drive 1 and hold 31. The
        // window then shows the drive scale in the hold box but keeps the board's word 5, and the
        // rows check when that word may change. Typing 30 lowers 31 to 30, which gives 0D001E,
        // while typing 20 over 13 leaves the board's 17 as it is.
        QTest::addColumn<int>("drive");   // read
        QTest::addColumn<int>("hold");    // read, above the drive scale
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("committed");
        QTest::newRow("raised below it") << 1 << 31 << "30" << "driveScaleSpinBox=30 holdScaleSpinBox=30 w1=0D001E w5=0D001E";
        QTest::newRow("raised above it") << 13 << 17 << "20" << "driveScaleSpinBox=20 holdScaleSpinBox=17 w5=0D0011";
        QTest::newRow("lowered below the scale shown")
            << 19 << 23 << "17" << "driveScaleSpinBox=17 holdScaleSpinBox=17 w1=0D0011 w5=0D0011";
        // An empty "typed" means the arrow key. The step goes from 1 to 2 and is committed at
        // once, so the hold scale 31 is lowered to 2 without Return.
        QTest::newRow("an arrow up") << 1 << 31 << "" << "driveScaleSpinBox=2 holdScaleSpinBox=2 w5=0D0002";
    }

    // Feeds a board's words into the window and then changes the drive scale by keys. It relies on
    // the hold scale read lying above the drive scale in each row.
    void aReadHoldScaleThroughTheDriveBox()
    {
        QFETCH(int, drive);
        QFETCH(int, hold);
        QFETCH(QString, typed);
        QFETCH(QString, committed);
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Words 1 and 5 have the same layout and differ only in the scale in their low bits. Their
        // other fields are equal, so the expected words differ from 0D0000 by the scales alone.
        const std::array<int32_t, WordCount> words = {0x0901B4, 0x0D0000 | drive, 0x0E9340, 0x000204, 0x0A8202, 0x0D0000 | hold};
        feedRead(form, words);
        // The box and the word differ on purpose at this point: for drive 1 and hold 31 the box
        // shows 1 and word 5 is still 0D001F. If a read changed word 5, the next write would send
        // a value the user never chose.
        expectState(form, QStringLiteral("holdScaleSpinBox=%1 w5=%2").arg(drive).arg(hex(words[5])));
        c.driveScaleSpinBox->setFocus();
        if (typed.isEmpty()) {
            QTest::keyClick(c.driveScaleSpinBox, Qt::Key_Up);
        } else {
            c.driveScaleSpinBox->findChild<QLineEdit *>()->selectAll();
            // The keys pass through smaller numbers: "30" is first 3, then 30. Lowering the hold
            // scale at each key would leave it at 3 for good, so word 5 must stay untouched until
            // the commit.
            QTest::keyClicks(c.driveScaleSpinBox, typed);
            // While typing, the board's hold scale stays in word 5.
            expectState(form, QStringLiteral("driveScaleSpinBox=%1 w5=%2").arg(typed, hex(words[5])));
            QTest::keyClick(c.driveScaleSpinBox, Qt::Key_Return);
        }
        expectState(form, committed);
    }

    // Follows the sense resistor box through typing, limits, rounding and arrow steps. The
    // resistor is in none of the register words; it only changes the currents shown, so the test
    // looks at labels rather than words.
    void keyboardIntoTheSenseResistor()
    {
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QLineEdit *edit = c.senseResistorSpinBox->findChild<QLineEdit *>();
        c.senseResistorSpinBox->setFocus();

        // A value is typed digit by digit without a clamp on the way ("0"
        // lies below the range).
        edit->selectAll();
        // The text is compared as well as the value, because a box that put its lower limit in
        // place of the first "0" would leave other digits behind.
        QTest::keyClicks(c.senseResistorSpinBox, "0.125");
        QCOMPARE(edit->text(), QStringLiteral("0.125"));
        QCOMPARE(c.senseResistorSpinBox->value(), 0.125);

        edit->selectAll();
        QTest::keyClicks(c.senseResistorSpinBox, "0.2");
        // 0.2 lies above the upper limit, so the value becomes 0.15 while still being typed. The
        // label is computed from the limited value, not from the text.
        QCOMPARE(c.senseResistorSpinBox->value(), 0.15);
        QCOMPARE(c.drivePeakLabel->text(), QStringLiteral("0.363 A"));

        // Typed text counts unrounded until the box loses the focus; a comma
        // types the separator too.
        edit->selectAll();
        // Four decimals are one more than the box shows. The value stays 0.0755 while the entry is
        // open, and the current shown is worked out from it.
        QTest::keyClicks(c.senseResistorSpinBox, "0,0755");
        QCOMPARE(edit->text(), QStringLiteral("0.0755"));
        QCOMPARE(c.senseResistorSpinBox->value(), 0.0755);
        const QString unrounded = c.drivePeakLabel->text();
        // Leaving the box rounds 0.0755 to 0.076. The current must be worked out again from the
        // rounded value, so the label has to differ from the one noted before.
        c.boardIdEdit->setFocus();
        QCOMPARE(c.senseResistorSpinBox->value(), 0.076);
        QCOMPARE(edit->text(), QStringLiteral("0.076"));
        QVERIFY(c.drivePeakLabel->text() != unrounded);

        // Arrows step by 0.001 within the limits and round.
        c.senseResistorSpinBox->setFocus();
        QTest::keyClick(c.senseResistorSpinBox, Qt::Key_Up);
        QCOMPARE(c.senseResistorSpinBox->value(), 0.077);
        auto *senseResistor = windowChild<DecimalSpinBox>(form, QStringLiteral("senseResistorSpinBox"));
        // 0.0105 lies halfway between two steps and goes up to 0.011. The exact limit 0.01 stays
        // as it is, and the arrow down from there must not go below it.
        senseResistor->setRoundedValue(0.0105);
        QCOMPARE(c.senseResistorSpinBox->value(), 0.011);
        senseResistor->setRoundedValue(0.01);
        QTest::keyClick(c.senseResistorSpinBox, Qt::Key_Down);
        QCOMPARE(c.senseResistorSpinBox->value(), 0.01);

        // Letters are ignored; the image never changes.
        QTest::keyClicks(c.senseResistorSpinBox, "abc");
        QCOMPARE(edit->text(), QStringLiteral("0.010"));
        QCOMPARE(hex(form.registerImage()[1]), QStringLiteral("0D0005"));
    }

    // Typed text that names an item selects it and applies it as it is
    // typed, in any case, with or without its unit; other text changes
    // nothing, and once the entry is committed the box shows its item
    // again, with a tip that lists the items.
    void typingIntoEditableLists()
    {
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        userEdit(form, "blankTimeComboBox=2");
        userEdit(form, "hysteresisDecrementComboBox=1");
        // Word 0 and both shadow words are noted after two edits, so that text naming no item can
        // be shown to leave all three alone, not only the word the board gets.
        const int32_t before[] = {form.registerImage()[0], form.settings().chopperShadows()[0], form.settings().chopperShadows()[1]};

        // Checks text that names no item in three lists. Index and word 0 must hold while the text
        // is there, and the text itself must stay until Return, then give way to the item.
        for (QComboBox *list : {c.blankTimeComboBox, c.hysteresisDecrementComboBox, c.chopperModeComboBox}) {
            const int index = list->currentIndex();
            list->setFocus();
            list->lineEdit()->selectAll();
            QTest::keyClicks(list, "junk");
            QCOMPARE(list->currentIndex(), index);
            QCOMPARE(list->currentText(), QStringLiteral("junk"));
            QCOMPARE(hex(form.registerImage()[0]), hex(before[0]));
            QTest::keyClick(list, Qt::Key_Return);
            QCOMPARE(list->currentText(), list->itemText(index));
            // The two timing lists have four items and the mode list has two: the comparison
            // counts as 1 or 0, giving 2 + 2 or 2 + 0.
            QCOMPARE(list->count(), 2 + 2 * (list != c.chopperModeComboBox));
            // Looks for the last item's text in the tip, which a tip naming only the current item
            // would lack, as the last item is not selected in any of the three lists.
            QVERIFY2(QToolTip::text().contains(list->itemText(list->count() - 1)), qPrintable(QToolTip::text()));
        }
        QCOMPARE(form.settings().chopperShadows()[0], before[1]);
        QCOMPARE(form.settings().chopperShadows()[1], before[2]);

        struct Typed {
            QComboBox *list;
            const char *text;
            int item;
            int32_t bits;   // of CHOPCONF
        };
        // The mode rows come last and end on the first mode again. The decrement list is hidden in
        // the other mode, so its rows have to run before the switch, and the check after the loop
        // needs the mode bit back at its start value.
        const Typed typed[] = {
            {c.blankTimeComboBox, "16", 0, 0},
            {c.blankTimeComboBox, "54 CLOCKS", 3, 3 << 15},
            {c.hysteresisDecrementComboBox, "48clocks", 2, 2 << 11},
            {c.hysteresisDecrementComboBox, " 64 clocks ", 3, 3 << 11},
            {c.chopperModeComboBox, "CONST. OFF TIME", 1, ChmBits},
            {c.chopperModeComboBox, "spread cycle", 0, 0},
        };
        for (const Typed &t : typed) {
            t.list->setFocus();
            t.list->lineEdit()->selectAll();
            QTest::keyClicks(t.list, t.text);
            QCOMPARE(t.list->currentIndex(), t.item);
            // The item is already selected, but the text must stay exactly as typed until Return,
            // with its case and blanks. Rewriting it earlier would disturb someone still typing.
            QCOMPARE(t.list->currentText(), QString::fromUtf8(t.text));
            // Picks the bits of the list being tested, so that each row compares its own field
            // only: "54 CLOCKS" is item 3 and gives 3 << 15.
            const int32_t mask = t.list == c.blankTimeComboBox ? TblBits : t.list == c.chopperModeComboBox ? ChmBits : HdecBits;
            QCOMPARE(hex(form.registerImage()[0] & mask), hex(t.bits));
            QTest::keyClick(t.list, Qt::Key_Return);
            QCOMPARE(t.list->currentText(), t.list->itemText(t.item));
        }
        // The two timing fields were changed on purpose and are masked out. The rest of word 0,
        // the mode bit included, must be as it was before the loop.
        QCOMPARE(form.registerImage()[0] & ~TblBits & ~HdecBits, before[0] & ~TblBits & ~HdecBits);
    }

    // What typed text names, over every list and item: the item's text or
    // the number it is spelled with, in random case, blanks added or left
    // out, the unit left out, either decimal separator; letters that spell
    // no item name none.
    void typedTextNamesItsItem()
    {
        SettingsWindow form;
        // The fixed seed makes each run try the same texts, so a failure can be repeated.
        QRandomGenerator random(7);
        for (const SettingEntry &entry : settingEntries()) {
            // Entries without a list, or without a control in the window, have no items to name
            // and are passed over.
            if (!entry.list || !entry.control)
                continue;
            const auto *box = windowChild<QComboBox>(form, QLatin1String(entry.control));
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            for (int round = 0; round < 200; ++round) {
                const int item = random.bounded(int(items.size()));
                // Half of the rounds start from the text the window shows and half from the
                // spelling in the settings table, of which only the part before the first "|" is
                // used.
                QString text = random.bounded(2) ? items[item] : QString::fromUtf8(entry.items.begin()[item]).section(u'|', 0, 0);
                // Only text that starts with a digit and has a blank can lose its unit, as "54
                // clocks" becomes "54". Text with a hyphen is left whole.
                if (random.bounded(2) && text.front().isDigit() && text.contains(u' ') && !text.contains(u'-'))
                    text = text.section(u' ', 0, 0);   // no unit
                QString varied;
                // Each character gets a random case, a point becomes a comma half the time, and a
                // blank is dropped half the time. Extra blanks also go in, even inside a number,
                // so "54" may become "5 4" and must still name its item.
                for (QChar ch : text) {
                    ch = random.bounded(2) ? ch.toUpper() : ch.toLower();
                    if (ch == u'.' && random.bounded(2))
                        ch = u',';
                    if (ch != u' ' || random.bounded(2))
                        varied += ch;
                    if (random.bounded(8) == 0)
                        varied += u' ';
                }
                QVERIFY2(typedItem(entry, items, varied) == item,
                         qPrintable(QStringLiteral("%1: \"%2\" for %3").arg(QLatin1String(entry.name), varied, items[item])));
                QString junk;
                // One to six characters from a set of letters, "#" and a blank. The result can be
                // blanks alone, and that too must name no item.
                for (int k = 1 + random.bounded(6); k > 0; --k)
                    junk += QStringLiteral("qxzj# ").at(random.bounded(6));
                QCOMPARE(typedItem(entry, items, junk), -1);
            }
        }
    }

    // Separates what the user does from what the program does: a click or a key press runs the
    // rule and changes the word, while setCurrentIndex only changes what the list shows.
    void clickAndPick()
    {
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));

        QTest::mouseClick(c.randomOffTimeCheckBox, Qt::LeftButton, {}, c.randomOffTimeCheckBox->rect().center());
        QCOMPARE(hex(form.registerImage()[0]), QStringLiteral("082180"));

        // A pick with the keyboard runs the rule.
        c.highSideSlopeComboBox->setFocus();
        // The key moves the list from item 0 to item 1, which is 1 << 14 in word 2, so 0E0000
        // becomes 0E4000.
        QTest::keyClick(c.highSideSlopeComboBox, Qt::Key_Down);
        QCOMPARE(c.highSideSlopeComboBox->currentIndex(), 1);
        QCOMPARE(hex(form.registerImage()[2]), QStringLiteral("0E4000"));

        // The program selecting an item runs no rule.
        c.lowSideSlopeComboBox->setCurrentIndex(3);
        c.resolutionComboBox->setCurrentIndex(4);
        c.chopperModeComboBox->setCurrentIndex(1);
        QCOMPARE(hex(form.registerImage()[2]), QStringLiteral("0E4000"));
        QCOMPARE(hex(form.registerImage()[3]), QStringLiteral("000008"));
        QCOMPARE(hex(form.registerImage()[0]), QStringLiteral("082180"));
        // Item 4 is the resolution that allows interpolation. The check box staying disabled shows
        // that the enabling part of the rule did not run either.
        QVERIFY(!c.interpolationCheckBox->isEnabled());
    }

    // --- Invariants under random edits ---------------------------------

    void invariantsUnderRandomEdits()
    {
        const QStringList spins = {"driveScaleSpinBox", "holdScaleSpinBox", "stallGuardThresholdSpinBox", "offTimeSpinBox", "hysteresisEndSpinBox", "hysteresisStartSpinBox"};
        const QStringList checks = {"interpolationCheckBox", "shortProtectionCheckBox", "stallGuardFilterCheckBox", "randomOffTimeCheckBox", "comparatorOffCheckBox"};
        const QStringList lists = {"senseVoltageComboBox", "resolutionComboBox", "shortDelayComboBox", "highSideSlopeComboBox", "lowSideSlopeComboBox",
                                   "chopperModeComboBox", "blankTimeComboBox", "hysteresisDecrementComboBox", "fastDecayTimeComboBox"};
        // The expected address of each of the six words. The same address stands at 1 and 5, as
        // those words are two versions of one register, with the drive scale and with the hold
        // scale.
        const int32_t addresses[WordCount] = {ChopconfAddress, SgcsconfAddress, DrvconfAddress, DrvctrlAddress, SmartenAddress, SgcsconfAddress};

        // Forty seeds of 150 steps, each on a fresh model. Skipped steps count too, so a seed
        // makes at most 150 edits.
        for (quint32 seed = 1; seed <= 40; ++seed) {
            SettingsModel form;
            QRandomGenerator random(seed);
            QStringList done;
            QString failure;
            // Keeps the first failure only, as later ones may just follow from it. It notes the
            // text instead of calling QFAIL, which would return from the lambda and not from the
            // test.
            const auto fail = [&](const QString &what) {
                if (failure.isEmpty())
                    failure = QStringLiteral("seed %1: %2 after: %3").arg(seed).arg(what, done.join(u' '));
            };
            for (int step = 0; step < 150; ++step) {
                QString edit;
                const int kind = random.bounded(3);
                if (kind == 0) {
                    const QString name = spins[random.bounded(spins.size())];
                    const SettingsModel::SpinControl *spin = controlOf(form, name).spin;
                    if (!spin->enabled || !spin->shown)
                        continue;   // the user cannot reach it
                    // The upper bound of bounded is exclusive, so the maximum needs the + 1 to be
                    // drawn at all.
                    edit = name + '=' + QString::number(random.bounded(spin->minimum, spin->maximum + 1));
                } else if (kind == 1) {
                    const QString name = checks[random.bounded(checks.size())];
                    const SettingsModel::CheckControl *check = controlOf(form, name).check;
                    if (!check->enabled)
                        continue;   // the user cannot click it
                    edit = name + "=" + (check->checked ? "0" : "1");
                } else {
                    const QString name = lists[random.bounded(lists.size())];
                    const SettingsModel::ListControl *list = controlOf(form, name).list;
                    if (!list->enabled || !list->shown)
                        continue;
                    // The item already selected can be drawn as well, so picking the same item
                    // again is tested along with real changes.
                    edit = name + '=' + QString::number(random.bounded(list->count));
                }
                // A copy taken before the edit, needed to tell which bits this one step changed.
                const int32_t before[WordCount] = {form.registerImage()[0], form.registerImage()[1], form.registerImage()[2],
                                                     form.registerImage()[3], form.registerImage()[4], form.registerImage()[5]};
                userEdit(form, edit);
                done << edit;

                for (int i = 0; i < WordCount; ++i) {
                    // The mask covers the address bits and everything above the datagram. This
                    // model never read a board, so the bits above must be zero and the address
                    // must be exact.
                    if ((form.registerImage()[i] & 0xFFFE0000) != addresses[i])
                        fail(QStringLiteral("address or high bits of word %1 = %2").arg(i).arg(hex(form.registerImage()[i])));
                }
                // No edit in this test belongs to word 4, so it must keep its default, the bare
                // address.
                if (form.registerImage()[4] != SmartenAddress)
                    fail(QStringLiteral("SMARTEN changed"));
                // Only the bits of the edited field (and what it keeps in step) change.
                int32_t allowed[WordCount] = {};
                // The control's name is the part before "=", and it decides which bits the step
                // was allowed to change. A word not listed for that control must not change at
                // all.
                const QString name = edit.section(u'=', 0, 0);
                // A scale edit may touch the scale bits of both words, because the two scales
                // limit each other. For the threshold and filter, word 5 is let through whole here
                // and checked exactly against word 1 further down.
                if (name == "driveScaleSpinBox" || name == "holdScaleSpinBox")
                    allowed[1] = allowed[5] = CsBits;
                else if (name == "stallGuardThresholdSpinBox" || name == "stallGuardFilterCheckBox")
                    allowed[1] = SgtBits | SfiltBits, allowed[5] = 0xFFFFF;
                else if (name == "resolutionComboBox" || name == "interpolationCheckBox")
                    allowed[3] = MresBits | IntpolBits;
                else if (name == "shortProtectionCheckBox" || name == "shortDelayComboBox" || name == "highSideSlopeComboBox" || name == "lowSideSlopeComboBox"
                         || name == "senseVoltageComboBox")
                    allowed[2] = Diss2gBits | Ts2gBits | SlphBits | SlplBits | VsenseBits;
                else if (name == "chopperModeComboBox")
                    allowed[0] = ModeFieldBits;
                else if (name == "offTimeSpinBox")
                    allowed[0] = ToffBits;
                else if (name == "randomOffTimeCheckBox")
                    allowed[0] = RndtfBits;
                else if (name == "blankTimeComboBox")
                    allowed[0] = TblBits;
                else
                    allowed[0] = HdecBits | HendBits | HstrtBits;
                for (int i = 0; i < WordCount; ++i) {
                    // The exclusive or leaves the bits that differ, and the mask removes those the
                    // edit may change. One bit left over means the rule wrote outside its field.
                    if ((form.registerImage()[i] ^ before[i]) & ~allowed[i])
                        fail(QStringLiteral("word %1 changed outside the field: %2 -> %3")
                                 .arg(i).arg(hex(before[i]), hex(form.registerImage()[i])));
                }
                if (name == "stallGuardThresholdSpinBox" || name == "stallGuardFilterCheckBox") {
                    // Word 5 must be word 1 with its scale bits replaced by the hold scale. With
                    // 0D0505 and a hold scale of 3 this gives 0D0503.
                    if (form.registerImage()[5] != ((form.registerImage()[1] & clearMask(CsBits)) | form.holdScale.value))
                        fail(QStringLiteral("word 5 does not follow word 1"));
                }
                const int mode = form.chopperMode.index == 0 ? 0 : 1;
                // 0x1FF0 covers bits 4 to 12, the fields whose meaning depends on the mode. The
                // shadow word of the current mode must follow each edit of them, or switching away
                // and back would bring back old values.
                if ((form.registerImage()[0] & 0x1FF0) != (form.chopperShadows()[mode] & 0x1FF0))
                    fail(QStringLiteral("word 0 and the shadow word of mode %1 disagree").arg(mode));
                if (((form.registerImage()[0] & ChmBits) != 0) != (mode == 1))
                    fail(QStringLiteral("CHM does not follow the mode"));
                if (form.holdScale.value > form.driveScale.value)
                    fail(QStringLiteral("hold scale above drive scale"));
                if ((form.registerImage()[1] & CsBits) != form.driveScale.value
                    || (form.registerImage()[5] & CsBits) != form.holdScale.value)
                    fail(QStringLiteral("scales and words disagree"));
                // Interpolation is allowed only when the resolution field is 4. The check box may
                // still be checked at other resolutions, so the word is tested and not the box.
                if ((form.registerImage()[3] & IntpolBits) && (form.registerImage()[3] & MresBits) != 4)
                    fail(QStringLiteral("INTPOL set without 16 microsteps"));
                // These three fields belong to both modes. If a shadow word held them, a mode
                // switch would put back an old off time or blank time instead of keeping the
                // current one.
                for (int32_t shadow : form.chopperShadows()) {
                    if (shadow & (TblBits | RndtfBits | ToffBits))
                        fail(QStringLiteral("a shadow word holds TBL, RNDTF or TOFF"));
                }
                if (!failure.isEmpty())
                    QFAIL(qPrintable(failure));
            }
        }
    }

    // Over random boards and random drive scales set one after another:
    // the drive scale set stands, raised only to a hold scale the box shows
    // as it is; the hold scale a write sends is never raised, and lowered
    // only to the new drive scale, where it lay above it.
    void aDriveScaleSetKeepsTheHoldScale()
    {
        // Starts each seed from a random board, since the interesting case, a hold scale above the
        // drive scale, can come only from a read and not from edits.
        for (quint32 seed = 1; seed <= 40; ++seed) {
            QRandomGenerator random(seed);
            SettingsModel model;
            std::array<int32_t, WordCount> words;
            for (int32_t &word : words)
                word = int32_t(random.generate() & 0xFFFFFu);
            model.applyRead(words);
            QStringList done{QStringLiteral("read %1").arg(image(words).join(u','))};
            for (int step = 0; step < 12; ++step) {
                // This is the scale a write would send, which can differ from the one in the box
                // after a read. It is noted before the edit, because the checks compare against
                // the old value.
                const int hold = model.holdScaleSent();
                const bool inPlace = hold > model.driveScale.value;   // the box shows the drive scale instead
                const int asked = random.bounded(32);
                // A quarter of the steps set the hold scale instead and check nothing. Such an
                // edit ends the special state after a read, so later drive edits run under the
                // ordinary limit.
                if (random.bounded(4) == 0) {
                    userEdit(model, QStringLiteral("holdScaleSpinBox=%1").arg(random.bounded(32)));
                    done << QStringLiteral("hold %1").arg(model.holdScale.value);
                    continue;
                }
                model.editSpin(model.driveScale, asked);
                done << QStringLiteral("drive %1").arg(asked);
                const QString where = QStringLiteral("seed %1: %2").arg(seed).arg(done.join(QStringLiteral(", ")));
                // With a board's hold scale out of view, the value asked for stands even if lower:
                // drive 19, hold 23, asked 17 gives 17. With the hold scale in view it is a floor:
                // hold 10 and asked 7 gives 10.
                QVERIFY2(model.driveScale.value == (inPlace ? asked : std::max(asked, hold)), qPrintable(where));
                // In the first of those cases the hold scale goes from 23 to 17; in the second it
                // stays 10. It never goes up, so raising the drive scale cannot raise the current
                // at standstill.
                QVERIFY2(model.holdScaleSent() == std::min(hold, model.driveScale.value), qPrintable(where));
                // After a drive edit the box and the value sent must agree again, and the list of
                // values shown in place must no longer name the hold scale.
                QVERIFY2(model.holdScale.value == model.holdScaleSent()
                             && model.shownInPlace().filter(QStringLiteral("hold scale")).isEmpty(),
                         qPrintable(where));
            }
        }
    }

    // --- The window as a binding of the model ---------------------------

    // The same session made on the window through its controls and on the
    // settings model alone: edits of every control (values out of range
    // too), typed text that selects no item, mode switches, the sense
    // resistor, reads of random images. After every step the words, the
    // shadow words and every control agree.
    void windowAndModelAgree()
    {
        const QStringList spins = {"driveScaleSpinBox", "holdScaleSpinBox", "stallGuardThresholdSpinBox", "offTimeSpinBox", "hysteresisEndSpinBox", "hysteresisStartSpinBox"};
        const QStringList checks = {"interpolationCheckBox", "shortProtectionCheckBox", "stallGuardFilterCheckBox", "randomOffTimeCheckBox", "comparatorOffCheckBox"};
        const QStringList lists = {"senseVoltageComboBox", "resolutionComboBox", "shortDelayComboBox", "highSideSlopeComboBox", "lowSideSlopeComboBox",
                                   "chopperModeComboBox", "blankTimeComboBox", "hysteresisDecrementComboBox", "fastDecayTimeComboBox"};
        const QStringList labels = {"hysteresisDecrementLabel", "hysteresisEndLabel", "drivePeakLabel", "driveRmsLabel", "hysteresisStartLabel", "holdRmsLabel", "driverOffLabel",
                                    "driverOffHintLabel"};
        for (quint32 seed = 1; seed <= 12; ++seed) {
            // Window and model start from the same defaults and get the same steps. The window
            // holds a model of its own, and nothing passes between it and the separate one, so
            // each difference comes from the wiring.
            SettingsWindow form;
            const WindowControls c(form);
            SettingsModel model;
            QRandomGenerator random(seed);
            QStringList done;
            for (int step = 0; step < 120; ++step) {
                // Of twelve draws three go to spin boxes, two to check boxes, three to lists, one
                // to junk text, one to the sense resistor and two to reads.
                const int kind = random.bounded(12);
                if (kind < 3) {
                    const QString name = spins[random.bounded(spins.size())];
                    auto *box = form.findChild<QSpinBox *>(name);
                    // Draws up to three below and three above the range, so the limits of the
                    // widget and of the model are compared as well.
                    const int value = random.bounded(box->minimum() - 3, box->maximum() + 4);
                    // A spin box reports nothing when its value stays the same, while an edit on
                    // the model would still run its rule. Such steps are left out, or the two
                    // would drift apart for no fault of the wiring.
                    if (!box->isEnabled() || !box->isVisibleTo(&form) || std::clamp(value, box->minimum(), box->maximum()) == box->value())
                        continue;   // out of reach, or no change the box reports
                    userEdit(form, name + '=' + QString::number(value));
                    userEdit(model, name + '=' + QString::number(value));
                    done << name + '=' + QString::number(value);
                } else if (kind < 5) {
                    const QString name = checks[random.bounded(checks.size())];
                    auto *box = form.findChild<QCheckBox *>(name);
                    if (!box->isEnabled())
                        continue;
                    const QString edit = name + (box->isChecked() ? "=0" : "=1");
                    userEdit(form, edit);
                    userEdit(model, edit);
                    done << edit;
                } else if (kind < 8) {
                    const QString name = lists[random.bounded(lists.size())];
                    auto *box = form.findChild<QComboBox *>(name);
                    if (!box->isEnabled() || !box->isVisibleTo(&form))
                        continue;
                    const QString edit = name + '=' + QString::number(random.bounded(box->count()));
                    userEdit(form, edit);
                    userEdit(model, edit);
                    done << edit;
                } else if (kind == 8) {
                    // Text typed into an editable list that names no item:
                    // nothing changes, and the entry committed shows the
                    // item again.
                    QComboBox *box = std::array{c.chopperModeComboBox, c.blankTimeComboBox, c.hysteresisDecrementComboBox}[random.bounded(3)];
                    if (!box->isEnabled() || !box->isVisibleTo(&form))
                        continue;
                    const QString junk = QStringLiteral("zq#").left(1 + random.bounded(3));
                    box->lineEdit()->selectAll();
                    QTest::keyClicks(box, junk);
                    // Half the time the entry is left open with the junk still in the box, so
                    // later steps also run over uncommitted text.
                    if (random.bounded(2))
                        emit box->lineEdit()->editingFinished();
                    done << box->objectName() + '"' + junk + '"';
                } else if (kind == 9) {
                    // Draws from 0.01 to 0.1599 ohms in steps of 0.0001, so some values lie above
                    // the limit and many have more decimals than the box shows.
                    const double ohms = random.bounded(100, 1600) / 10000.0;
                    c.senseResistorSpinBox->setValue(ohms);
                    // The model gets the value the box took, not the one drawn, because the box
                    // may have limited or rounded it first.
                    model.editDecimal(model.senseResistor, c.senseResistorSpinBox->value());
                    done << QStringLiteral("senseResistorSpinBox=%1").arg(ohms);
                } else {
                    // A read of a board holding random words.
                    std::array<int32_t, WordCount> words;
                    // One word in four, on average, has random bits in all 32 places; the rest
                    // stay within the 20 bits of a datagram. This brings in the case of a board
                    // with bits above the datagram.
                    for (int32_t &word : words)
                        word = int32_t(random.generate() & (random.bounded(4) == 0 ? 0xFFFFFFFFu : 0xFFFFFu));
                    // The window gets the words by way of a read reply and the model gets them
                    // directly, so the handling of the reply is compared too.
                    feedRead(form, words);
                    model.applyRead(words);
                    QStringList wordsRead;
                    for (int32_t word : words)
                        wordsRead << hex(word);
                    done << "read " + wordsRead.join(u',');
                }

                const auto where = [&] { return QStringLiteral("seed %1 after %2").arg(seed).arg(done.join(u' ')); };
                QVERIFY2(image(form) == image(model.registerImage()), qPrintable(where()));
                QVERIFY2(form.settings().chopperShadows() == model.chopperShadows(), qPrintable(where()));
                QVERIFY2(c.senseResistorSpinBox->value() == model.senseResistor.value, qPrintable(where()));
                // What each control shows: its value, enabled, shown.
                for (const QString &name : spins + checks + lists) {
                    const QWidget *widget = form.findChild<QWidget *>(name);
                    // Exactly one of these three casts succeeds for each name, and the matching
                    // pointer in the model's control is the one used below.
                    const auto *spin = qobject_cast<const QSpinBox *>(widget);
                    const auto *check = qobject_cast<const QCheckBox *>(widget);
                    const auto *list = qobject_cast<const QComboBox *>(widget);
                    const ModelControl m = controlOf(model, name);
                    // A list shows a value no item names after its items.
                    const bool inPlace = list && list->currentIndex() == m.list->count;
                    // If either side shows a value outside its items, both must, and with the same
                    // text. Testing only one side would miss a value the other has forgotten.
                    if (list && (inPlace || !m.list->inPlace.isEmpty()))
                        QVERIFY2(inPlace && list->currentText() == m.list->inPlace, qPrintable(name + ", " + where()));
                    // A value outside the items sits at the index after the last one in the widget
                    // but is -1 in the model, so it is translated before the two are compared.
                    const int shown = spin ? spin->value() : check ? int(check->isChecked()) : inPlace ? -1 : list->currentIndex();
                    const int held = m.spin ? m.spin->value : m.check ? int(m.check->checked) : m.list->index;
                    const bool enabled = m.spin ? m.spin->enabled : m.check ? m.check->enabled : m.list->enabled;
                    const bool visible = m.spin ? m.spin->shown : m.check ? m.check->shown : m.list->shown;
                    // The window is never shown here, so isVisible would be false for each widget.
                    // isVisibleTo asks whether the widget would appear if the window did.
                    QVERIFY2(shown == held && widget->isEnabled() == enabled && widget->isVisibleTo(&form) == visible,
                             qPrintable(name + ", " + where()));
                }
                for (const QString &name : labels) {
                    const auto *label = form.findChild<QLabel *>(name);
                    const SettingsModel::LabelControl &m = *controlOf(model, name).label;
                    // An empty text in the model means there is nothing to compare for that label,
                    // so only its visibility is checked.
                    QVERIFY2(label->isVisibleTo(&form) == m.shown && (m.text.isEmpty() || label->text() == m.text),
                             qPrintable(name + ", " + where()));
                }
            }
        }
    }

    // A number too long for any integer, pasted whole into a scale box,
    // goes to the limit its sign points to at once, as a long number typed
    // key by key does; Return keeps it there.
    void aNumberTooLongForAnIntegerGoesToTheLimit_data()
    {
        // The numbers have twenty digits, more than a 64-bit integer can hold, so converting them
        // fails instead of giving a large value. The sign in the text then decides the limit: 31
        // for the drive scale, -64 for the threshold, stored as 40.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("value");   // the state once pasted, and after Return
        QTest::newRow("drive scale") << "driveScaleSpinBox" << "99999999999999999999" << "driveScaleSpinBox=31 w1=0D001F";
        QTest::newRow("off time, a plus sign") << "offTimeSpinBox" << "+99999999999999999999" << "offTimeSpinBox=15 w0=08018F";
        QTest::newRow("threshold, negative") << "stallGuardThresholdSpinBox" << "-99999999999999999999"
                                             << "stallGuardThresholdSpinBox=-64 w1=0D4005";
    }

    void aNumberTooLongForAnIntegerGoesToTheLimit()
    {
        QFETCH(QString, box);
        QFETCH(QString, pasted);
        QFETCH(QString, value);
        SettingsWindow form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *spin = form.findChild<QSpinBox *>(box);
        spin->setFocus();
        QTRY_VERIFY(spin->hasFocus());
        // Pasting brings the whole number in at once. Typed key by key, the box would reach its
        // limit while the number was still short enough to convert, and the case would not arise.
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keySequence(spin, QKeySequence::SelectAll);
        QTest::keySequence(spin, QKeySequence::Paste);
        // The pasted text stays in view while the value is already at the limit, so the text is
        // checked first and the state after it.
        QCOMPARE(spin->findChild<QLineEdit *>()->text(), pasted);
        expectState(form, value);
        QTest::keyClick(spin, Qt::Key_Return);
        expectState(form, value);
    }

    // A sense resistor typed with fewer decimals than the box shows is shown
    // with all three, in the regional separator, once the entry is
    // committed: by the focus leaving the box, or by Return.
    void aTypedSenseResistorShownWhole_data()
    {
        // The column "shown" is written with a point and turned into the regional separator only
        // for comparing the text. The same string also gives the number the setting must hold.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byReturn");   // committed by Return, else by the focus leaving
        QTest::addColumn<QString>("shown");   // with a point for the separator
        QTest::newRow("point, focus out") << "0.12" << false << "0.120";
        QTest::newRow("comma, focus out") << "0,12" << false << "0.120";
        QTest::newRow("one decimal, focus out") << "0.1" << false << "0.100";
        QTest::newRow("point, Return") << "0.12" << true << "0.120";
    }

    void aTypedSenseResistorShownWhole()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byReturn);
        QFETCH(QString, shown);
        SettingsWindow form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *box = form.findChild<QDoubleSpinBox *>(QStringLiteral("senseResistorSpinBox"));
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keySequence(box, QKeySequence::SelectAll);
        QTest::keyClicks(box, typed);
        // Return leaves the focus in the box, while the other way moves it to another field. Both
        // have to complete the decimals, so 0.12 must read 0.120 either way.
        if (byReturn)
            QTest::keyClick(box, Qt::Key_Return);
        else
            form.findChild<QLineEdit *>(QStringLiteral("boardIdEdit"))->setFocus();
        QCOMPARE(box->findChild<QLineEdit *>()->text(), QString(shown).replace(u'.', decimalSeparator()));
        QCOMPARE(form.settings().senseResistor.value, QString(shown).toDouble());
    }
};

// Provides the main function that creates the application object and runs the private slots. The
// moc file is included after it because the class is declared in this source file and not in a
// header.
QTEST_MAIN(RulesTest)
#include "test_rules.moc"
