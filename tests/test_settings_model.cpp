// The settings model without a window: what opening a file changes of it
// (and says so), and settings changed by name as --set changes them.

#include "settings/current_choice.h"
#include "settings/setting_edits.h"
#include "settings/regional.h"
#include "settings/settings_model.h"
#include "support/user_edits.h"

#include <QTest>

namespace {

using Words = std::array<int32_t, 6>;
constexpr Words StartupWords = {0x080180, 0x0D0005, 0x0E0000, 0x000008, 0x0A0000, 0x0D0000};

}  // namespace

class SettingsModelTest : public QObject
{
    Q_OBJECT

private slots:
    void openingAFile_data()
    {
        QTest::addColumn<Words>("words");
        QTest::addColumn<QByteArray>("ohms");   // the sense resistor's text
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("expectedImage");   // the words the window then holds
        QTest::newRow("as the window holds it") << StartupWords << QByteArray("0.075") << QStringList{}
                                                << "080180 0D0005 0E0000 000008 0A0000 0D0000";
        // The file keeps the board's pair: the box shows the drive scale in
        // the hold scale's place, and word 5 keeps the board's.
        QTest::newRow("CHOPCONF without its address, a hold scale above the drive scale")
            << Words{0x001FFF, 0x0D0005, 0x0E0000, 0x000008, 0x0A0000, 0x0D001F} << QByteArray("0,075")
            << QStringList{"chopconf: address bits 000000 set to 080000"}
            << "081FFF 0D0005 0E0000 000008 0A0000 0D001F";
        QTest::newRow("bits above bit 19 and no current")
            << Words{0x080180, 0x4D2DA7, 0x0E0000, 0x100008, int32_t(0xFF0A0000u), 0xFC547E}
            << QByteArray("-1") << QStringList{}
            << "080180 4D2DA7 0E0000 100008 FF0A0000 FC547E";
        QTest::newRow("a sense resistor of four decimals")
            << StartupWords << QByteArray("0.0755") << QStringList{}
            << "080180 0D0005 0E0000 000008 0A0000 0D0000";
        // What the window keeps as it reads it is no change: interpolation
        // at 32 microsteps, no resolution, a hold word with its own bits.
        QTest::newRow("what the window keeps")
            << Words{0x09D5A3, 0x0D1F1A, 0x0EF3C0, 0x000209, 0x0AE36F, 0x0C0003} << QByteArray("0.15")
            << QStringList{} << "09D5A3 0D1F1A 0EF3C0 000209 0AE36F 0C0003";
    }

    void openingAFile()
    {
        QFETCH(Words, words);
        QFETCH(QByteArray, ohms);
        QFETCH(QStringList, changes);
        QFETCH(QString, expectedImage);
        SettingsModel model;
        const SenseResistor given = *SenseResistor::fromText(ohms.toStdString());
        QCOMPARE(model.openSettings({"Axis \xff", given, words}), changes);
        // A value the box cannot show goes back as the file gave it, and
        // so does one it shows: its text is the file's.
        QCOMPARE(model.settings().senseResistor.text(), ohms.toStdString());
        QCOMPARE(image(model.registerImage()).join(u' '), expectedImage);
        QCOMPARE(model.settings().identification, QByteArray("Axis \xff"));
        QCOMPARE(model.identification, QStringLiteral("Axis \u00ff"));
    }

    // The sense resistor nobody changed goes back as the board's text; one
    // the person changes takes the separator of the board's text, or the
    // regional one when it had none. What the window says a write sends is
    // that text.
    void senseResistorText_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<double>("edited");   // 0: no edit
        QTest::addColumn<QByteArray>("sent");
        const QByteArray regional = "0" + decimalSeparator().toLatin1() + "1";
        QTest::newRow("a comma, kept") << QByteArray("0,15") << 0.0 << QByteArray("0,15");
        QTest::newRow("a comma, changed") << QByteArray("0,15") << 0.1 << QByteArray("0,1");
        QTest::newRow("a point, changed") << QByteArray("0.15") << 0.1 << QByteArray("0.1");
        QTest::newRow("17 digits") << QByteArray("0.12345678901234567") << 0.0 << QByteArray("0.12345678901234567");
        QTest::newRow("no separator, changed") << QByteArray("1") << 0.1 << regional;
        QTest::newRow("-1, changed") << QByteArray("-1") << 0.1 << regional;
    }

    void senseResistorText()
    {
        QFETCH(QByteArray, given);
        QFETCH(double, edited);
        QFETCH(QByteArray, sent);
        SettingsModel model;
        model.setSenseResistor(*SenseResistor::fromText(given.toStdString()));
        if (edited != 0)
            model.editDecimal(model.senseResistor, edited);
        QCOMPARE(QByteArray::fromStdString(model.settings().senseResistor.text()), sent);
        const QStringList shown = model.shownInPlace();
        if (edited == 0 && given != "0,15")
            QVERIFY2(shown.value(0).endsWith("a write sends " + QString::fromLatin1(sent) + " unless it is changed"),
                     qPrintable(shown.join(u'\n')));
    }

    // A sense resistor that gives no current shows none, in every display
    // and in a file's comments.
    void noCurrent()
    {
        for (const char *text : {"0", "-1", "0.0001", "-0,5"}) {
            SettingsModel model;
            model.setSenseResistor(*SenseResistor::fromText(text));
            const QString none = QStringLiteral("no current: sense resistor %1 ohm").arg(QLatin1String(text));
            QCOMPARE(model.drivePeak.text, none);
            QCOMPARE(model.driveRms.text, none);
            QCOMPARE(model.holdRms.text, none);
            QVERIFY2(describeSettings(model.settings()).join(u'\n').contains(QStringLiteral("= ") + none), text);
            // A value the person gives brings the amperes back.
            model.editDecimal(model.senseResistor, 0.075);
            QCOMPARE(model.drivePeak.text, QStringLiteral("0.726 A").replace(u'.', decimalSeparator()));
        }
        SettingsModel model;
        model.setSenseResistor(*SenseResistor::fromText("0.001"));
        QVERIFY(!model.drivePeak.text.contains(QStringLiteral("no current")));
    }

    // A hold scale above the drive scale read is shown as the drive scale;
    // word 5 keeps the board's until a person edits a current scale; a
    // stallGuard edit writes its field alone into word 5; a drive scale set
    // keeps the board's hold scale where it lies below it.
    void holdScaleShownInPlace()
    {
        SettingsModel model;
        const Words words{0x080180, 0x0D280D, 0x0E0000, 0x000008, 0x0A0000, 0x0D28B1};
        QCOMPARE(model.openSettings({"X", SenseResistor::fromOhms(0.075, '.'), words}), QStringList{});
        QCOMPARE(model.holdScale.value, 13);
        QCOMPARE(hex(model.settings().words[5]), QStringLiteral("0D28B1"));
        QCOMPARE(model.shownInPlace(), QStringList{"sgcsconf_hold: hold scale 17 is above the drive scale 13 and is "
                                                   "shown as 13; a write sends 17 unless a current scale is changed"});
        model.editSpin(model.stallGuardThreshold, 5);
        QCOMPARE(hex(model.settings().words[5]), QStringLiteral("0D05B1"));
        model.editSpin(model.driveScale, 20);
        QCOMPARE(hex(model.settings().words[5]), QStringLiteral("0D05B1"));
        QCOMPARE(model.holdScale.value, 17);
        QCOMPARE(model.shownInPlace(), QStringList{});
    }

    // A drive scale set, however it is set, keeps the board's hold scale,
    // lowered to the new drive scale where it lies above it; the drive
    // scale set stands (the one shown in the hold scale's place is no lower
    // bound), and a hold scale at most the drive scale still raises a drive
    // scale set below it.
    void aDriveScaleKeepsTheHoldScale_data()
    {
        QTest::addColumn<QString>("scales");     // words 1 and 5 read, at 0.15 ohm and 165 mV
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<QString>("expected");
        QTest::newRow("raised, the board's hold scale above it")
            << "0D0001 0D001F" << QStringList{"cs.drive=30"} << "driveScaleSpinBox=30 holdScaleSpinBox=30 w5=0D001E";
        QTest::newRow("raised above the board's hold scale")
            << "0D0001 0D0017" << QStringList{"cs.drive=30"} << "driveScaleSpinBox=30 holdScaleSpinBox=23 w5=0D0017";
        QTest::newRow("lowered below the drive scale shown")
            << "0D0013 0D0017" << QStringList{"cs.drive=17"} << "driveScaleSpinBox=17 holdScaleSpinBox=17 w5=0D0011";
        QTest::newRow("set as it was") << "0D0013 0D0017" << QStringList{"cs.drive=19"}
                                       << "driveScaleSpinBox=19 holdScaleSpinBox=19 w5=0D0013";
        QTest::newRow("a drive current in the range")
            << "0D0001 0D001F" << QStringList{"current=0.7"} << "driveScaleSpinBox=29 holdScaleSpinBox=29 w1=0D001D w5=0D001D";
        QTest::newRow("then the hold scale stays where it was lowered")
            << "0D0001 0D001F" << QStringList{"cs.drive=20", "cs.drive=30"} << "driveScaleSpinBox=30 holdScaleSpinBox=20";
        QTest::newRow("a hold scale read below the drive scale raises it")
            << "0D0014 0D000A" << QStringList{"cs.drive=5"} << "driveScaleSpinBox=10 holdScaleSpinBox=10 w1=0D000A";
    }

    void aDriveScaleKeepsTheHoldScale()
    {
        QFETCH(QString, scales);
        QFETCH(QStringList, sets);
        QFETCH(QString, expected);
        SettingsModel model;
        Words words = {0x0901B4, 0, 0x0E9340, 0x000204, 0x0A8202, 0};
        words[1] = int32_t(scales.section(u' ', 0, 0).toUInt(nullptr, 16));
        words[5] = int32_t(scales.section(u' ', 1, 1).toUInt(nullptr, 16));
        model.openSettings({"X", SenseResistor::fromOhms(0.15, '.'), words});
        for (const QString &set : sets) {
            QString problem;
            QVERIFY2(applySettingEdit(model, *readSettingEdit(set, &problem), &problem), qPrintable(problem));
        }
        expectState(model, expected);
    }

    // What the window's rules change beyond the settings an edit names is
    // said, a field a line, with the edit whose rules changed it; what the
    // edit names is not, nor word 5's copy of word 1's stallGuard fields,
    // nor the fields a chopper mode switch brings back. A change of the
    // currents a write gives says both currents.
    void changesBeyondTheSettingsNamed_data()
    {
        QTest::addColumn<QString>("words");   // at 0.15 ohm
        QTest::addColumn<QString>("set");
        QTest::addColumn<QStringList>("said");
        const QString board = QStringLiteral("0901B4 0D0A14 0E9340 000204 0A8202 0D0A08");
        QTest::newRow("a resolution without interpolation")
            << board << "mres=8" << QStringList{"intpol: on \u2192 off (the window's rules for mres)"};
        QTest::newRow("the stallGuard filter copies the threshold into word 5")
            << "0901B4 0C0A14 0E9340 000204 0A8202 0C0008" << "sfilt=1"
            << QStringList{"sgcsconf_hold: SGT 0 \u2192 10 (the window's rules for sfilt)"};
        QTest::newRow("a threshold, which word 5 shares") << board << "sgt=-3" << QStringList{};
        QTest::newRow("the sense voltage range")
            << board << "vsense=310" << QStringList{"currents: drive 0.480 \u2192 0.899 A RMS, hold 0.205 \u2192 0.385 A RMS"};
        QTest::newRow("the sense resistor")
            << board << "sense_resistor=0.1" << QStringList{"currents: drive 0.480 \u2192 0.720 A RMS, hold 0.205 \u2192 0.308 A RMS"};
        QTest::newRow("a drive scale under a board's hold scale above it")
            << "0901B4 0D0001 0E9340 000204 0A8202 0D001F" << "cs.drive=30"
            << QStringList{"cs.hold: 31 \u2192 30 (the window's rules for cs.drive)",
                           "currents: drive 0.045 \u2192 0.708 A RMS, hold 0.731 \u2192 0.708 A RMS"};
        QTest::newRow("a drive current, whose lines name the scales")
            << board << "current=0.3" << QStringList{"currents: drive 0.480 \u2192 0.297 A RMS, hold 0.205 A RMS"};
        QTest::newRow("a chopper mode switch") << board << "chm=1" << QStringList{};
        QTest::newRow("what changes nothing") << board << "toff=4" << QStringList{};
    }

    void changesBeyondTheSettingsNamed()
    {
        QFETCH(QString, words);
        QFETCH(QString, set);
        QFETCH(QStringList, said);
        Words read{};
        for (int i = 0; i < WordCount; ++i)
            read[size_t(i)] = int32_t(words.section(u' ', i, i).toUInt(nullptr, 16));
        SettingsModel model;
        model.openSettings({"X", SenseResistor::fromOhms(0.15, '.'), read});
        const SettingsModel before = model;
        QString problem;
        const std::optional<SettingEdit> edit = readSettingEdit(set, &problem);
        QVERIFY2(edit && applySettingEdit(model, *edit, &problem), qPrintable(problem));
        const QStringList named = settingsNamedBy(*edit);
        QCOMPARE(named.constFirst(), set.section(u'=', 0, 0));
        QCOMPARE(changesBeyond(before, model, named, named.constFirst()), said);
    }

    // MRES 9 to 15 selects no resolution: the list shows no item (not the
    // full step it showed before), the field is written as read, and an
    // item picked then sets it.
    void noResolution()
    {
        SettingsModel model;
        QCOMPARE(model.resolution.index, 0);   // the full step at start
        Words words = StartupWords;
        words[3] = 0x00020F;
        QCOMPARE(model.openSettings({"X", SenseResistor::fromOhms(0.075, '.'), words}), QStringList{});
        QCOMPARE(model.resolution.index, -1);
        QVERIFY(!model.interpolation.enabled);
        QCOMPARE(hex(model.settings().words[3]), QStringLiteral("00020F"));
        model.pickItem(model.resolution, 4);   // 16 microsteps
        QCOMPARE(hex(model.settings().words[3]), QStringLiteral("000204"));
        QVERIFY(model.interpolation.enabled);
    }

    // Every byte of an identification shows, a byte order mark among them.
    void identificationText()
    {
        QCOMPARE(::identificationText("\xEF\xBB\xBFX \xC3\xA4\xFF"), QStringLiteral("\uFEFFX \u00e4\u00ff"));
    }

    void settingEdits_data()
    {
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<QString>("expected");   // model state, as expectState reads it
        QTest::newRow("drive scale") << QStringList{"cs.drive=20"} << "driveScaleSpinBox=20 w1=0D0014";
        QTest::newRow("hold scale above the drive scale") << QStringList{"cs.hold=9"} << "holdScaleSpinBox=5 w5=0D0005";
        QTest::newRow("hold scale 31") << QStringList{"cs.drive=31", "cs.hold=31"} << "holdScaleSpinBox=31 w5=0D001F";
        QTest::newRow("drive scale below the hold scale")
            << QStringList{"cs.drive=20", "cs.hold=8", "cs.drive=3"} << "driveScaleSpinBox=8 w1=0D0008";
        QTest::newRow("resolution") << QStringList{"mres=16"} << "resolutionComboBox=4 w3=000004 interpolationCheckBox.enabled=1";
        QTest::newRow("full step by name") << QStringList{"mres=256", "mres=fullstep"} << "w3=000008";
        QTest::newRow("interpolation at 16") << QStringList{"mres=16", "intpol=1"} << "w3=000204";
        QTest::newRow("sense voltage with its unit") << QStringList{"vsense=165 mV"} << "senseVoltageComboBox=1 w2=0E0040 drivePeakLabel=0.387_A";
        QTest::newRow("delay") << QStringList{"ts2g=0.8us"} << "w2=0E0300";
        QTest::newRow("protection off") << QStringList{"diss2g=1"} << "w2=0E0400 shortDelayComboBox.enabled=0";
        QTest::newRow("chopper mode and its fields")
            << QStringList{"chm=constant off time", "tfd=9", "fdmode=1", "hend=-2"}
            << "w0=085890 T0=080180 T1=081890 fastDecayTimeComboBox=9 hysteresisEndSpinBox=-2";
        QTest::newRow("spreadCycle fields") << QStringList{"hstrt=8", "hdec=64", "hend=12", "tbl=54", "toff=5", "rndtf=1"}
                                            << "w0=09BFF5";
        QTest::newRow("stallGuard and slopes") << QStringList{"sgt=-1", "sfilt=0", "slph=3", "slpl=2"}
                                               << "w1=0C7F05 w5=0C7F00 w2=0EE000";
        QTest::newRow("sense resistor, committed") << QStringList{"sense_resistor=0.1004"} << "drivePeakLabel=0.545_A";
        // A point or a comma whatever the locale, and an exponent.
        QTest::newRow("sense resistor with a comma") << QStringList{"sense_resistor=0,1"} << "drivePeakLabel=0.545_A";
        QTest::newRow("sense resistor with an exponent") << QStringList{"sense_resistor=1E-1 ohm"} << "drivePeakLabel=0.545_A";
        QTest::newRow("a current with a comma") << QStringList{"current=0,5"} << "driveScaleSpinBox=9 senseVoltageComboBox=1";
        QTest::newRow("a current with an exponent") << QStringList{"current=5e-1A"} << "driveScaleSpinBox=9 senseVoltageComboBox=1";
    }

    // Each as the user makes the edit on the control that shows the field.
    void settingEdits()
    {
        QFETCH(QStringList, sets);
        QFETCH(QString, expected);
        SettingsModel model;
        for (const QString &set : sets) {
            QString problem;
            const std::optional<SettingEdit> edit = readSettingEdit(set, &problem);
            QVERIFY2(edit, qPrintable(problem));
            QVERIFY2(applySettingEdit(model, *edit, &problem), qPrintable(problem));
        }
        expectState(model, expected);
    }

    void settingEditsRefused_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("problem");
        QTest::newRow("unknown name") << "cs=5" << "--set cs=5: there is no setting 'cs'; the settings are identification, "
                                                  "sense_resistor, vsense, current, hold_current, cs.drive, cs.hold, "
                                                  "diss2g";
        QTest::newRow("no value") << "cs.drive" << "--set cs.drive: give NAME=VALUE; the settings are ";
        QTest::newRow("above the range") << "cs.drive=32" << "--set cs.drive=32: cs.drive takes 0 to 31.";
        QTest::newRow("below the range") << "sgt=-65" << "--set sgt=-65: sgt takes -64 to 63.";
        QTest::newRow("not a number") << "toff=5a" << "--set toff=5a: toff takes 0 to 15.";
        QTest::newRow("not an item") << "mres=3" << "--set mres=3: mres takes 1, 2, 4, 8, 16, 32, 64, 128 or 256";
        QTest::newRow("a check box") << "sfilt=2" << "--set sfilt=2: sfilt takes 0 or 1.";
        QTest::newRow("sense resistor outside the box") << "sense_resistor=0.2"
                                                        << "--set sense_resistor=0.2: sense_resistor takes 0.010 to 0.150";
        QTest::newRow("identification too long") << "identification=" + QString(26, QChar(0xe4))
                                                 << ": identification takes a text of at most 50 bytes.";
        QTest::newRow("a sense resistor of no number") << "sense_resistor=nan" << ": sense_resistor takes 0.010 to 0.150";
        QTest::newRow("a current of no number") << "current=inf" << ": current takes a drive current in amperes RMS";
        QTest::newRow("a current beyond a double") << "current=1e999" << ": current takes a drive current";
        QTest::newRow("a current of two separators") << "current=0,5.1" << ": current takes a drive current";
    }

    void settingEditsRefused()
    {
        QFETCH(QString, set);
        QFETCH(QString, problem);
        QString said;
        QVERIFY(!readSettingEdit(set, &said));
        QVERIFY2(said.contains(problem), qPrintable(said));
    }

    // A control the window does not offer now cannot be edited, and the
    // model is left as it was; a value the rules change is said.
    void controlsNotOffered()
    {
        struct Case {
            QStringList before;
            QString set;
            QString problem;
        };
        const Case cases[] = {
            {{}, "tfd=3", "tfd: the window offers it only in constant off time (chm=1)"},
            {{}, "fdmode=1", "fdmode: the window offers it only in constant off time (chm=1)"},
            {{"chm=1"}, "hstrt=3", "hstrt: the window offers it only in spreadCycle (chm=0)"},
            {{"chm=1"}, "hdec=32", "hdec: the window offers it only in spreadCycle (chm=0)"},
            {{}, "intpol=1", "intpol: the window offers it only at 16 microsteps (mres=16)"},
            {{"diss2g=1"}, "ts2g=1.2", "ts2g: the window offers it only with the short-to-ground protection on (diss2g=0)"},
        };
        for (const Case &c : cases) {
            SettingsModel model;
            QString problem;
            for (const QString &set : c.before)
                QVERIFY(applySettingEdit(model, *readSettingEdit(set, &problem), &problem));
            const auto before = model.registerImage();
            QVERIFY(!applySettingEdit(model, *readSettingEdit(c.set, &problem), &problem));
            QCOMPARE(problem, c.problem);
            QCOMPARE(model.registerImage(), before);
        }

        SettingsModel model;
        QString problem, change;
        QVERIFY(applySettingEdit(model, *readSettingEdit("cs.hold=9", &problem), &problem, &change));
        QCOMPARE(change, QStringLiteral("cs.hold: 9 asked, the window's rules made it 5"));
    }

    // The sense voltage list names the ranges by the chip's round figures;
    // its help says the full-scale voltages the currents are reckoned with.
    void senseVoltageHelp()
    {
        const QString help = settingHelp(QStringLiteral("vsense"));
        QVERIFY2(help.contains(QStringLiteral("reckoned with 290.7 mV for 310 mV and 155.2 mV for 165 mV")),
                 qPrintable(help));
    }

    // A motor current in amperes: the window's range and scale that give
    // the largest current not above it, in the finer range where that
    // reaches it; the controls as the user would set them.
    void currentsInAmperes_data()
    {
        QTest::addColumn<double>("ohms");
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<QString>("said");   // what the last edit said, or its problem
        // The model starts at 310 mV: the hold current, scale 0, is kept
        // in the new range as well as it goes.
        QTest::newRow("0.15 ohm, 0.5 A") << 0.15 << QStringList{"current=0.5"}
                                         << "current: drive scale 20 at 165 mV: 0.480 A RMS\n"
                                            "hold_current: hold scale 0 at 310 mV (0.042 A RMS) becomes 0 at 165 mV: "
                                            "0.022 A RMS, the nearest not above it";
        QTest::newRow("0.15 ohm, 1.2 A: beyond 165 mV") << 0.15 << QStringList{"current=1.2"}
                                                         << "current: drive scale 27 at 310 mV: 1.199 A RMS";
        QTest::newRow("0.15 ohm, 5 A: too high") << 0.15 << QStringList{"current=5"}
            << "current: 5 A RMS is more than a sense resistor of 0.150 ohm gives: 0.022 to 1.370 A RMS";
        QTest::newRow("0.075 ohm, 1.2 A") << 0.075 << QStringList{"current=1.2"}
                                          << "current: drive scale 25 at 165 mV: 1.188 A RMS\n"
                                             "hold_current: hold scale 0 at 310 mV (0.085 A RMS) becomes 0 at 165 mV: "
                                             "0.045 A RMS, the nearest not above it";
        QTest::newRow("0.15 ohm, 1e308 A: a number beyond the range") << 0.15 << QStringList{"current=1e308"}
            << "current: 1e+308 A RMS is more than a sense resistor of 0.150 ohm gives: 0.022 to 1.370 A RMS";
        QTest::newRow("0.075 ohm, 10 mA: too low") << 0.075 << QStringList{"current=0.01 A"}
            << "current: 0.01 A RMS is less than a sense resistor of 0.075 ohm gives: 0.045 to 2.740 A RMS";
        QTest::newRow("0.033 ohm, 5 A") << 0.033 << QStringList{"current=5"}
                                        << "current: drive scale 24 at 310 mV: 4.866 A RMS";
        QTest::newRow("a hold scale above the new drive scale is lowered")
            << 0.075 << QStringList{"vsense=165", "cs.drive=20", "cs.hold=15", "current=0.3"}
            << "current: drive scale 5 at 165 mV: 0.274 A RMS; hold scale lowered to 5";
        QTest::newRow("... and in a new range, where the hold current is chosen again")
            << 0.075 << QStringList{"cs.drive=20", "cs.hold=15", "current=0.3"}
            << "current: drive scale 5 at 165 mV: 0.274 A RMS\n"
               "hold_current: hold scale 15 at 310 mV (1.370 A RMS) becomes 5 at 165 mV: 0.274 A RMS, at most the "
               "drive scale";
        QTest::newRow("hold current") << 0.075 << QStringList{"current=1.2", "hold_current=0.4"}
                                      << "hold_current: hold scale 7 at 165 mV: 0.365 A RMS";
        QTest::newRow("hold current above the drive current")
            << 0.075 << QStringList{"current=0.5", "hold_current=0.6"}
            << "hold_current: 0.6 A RMS is more than the drive current: the hold current at 165 mV is 0.045 to "
               "0.457 A RMS, up to the drive current";
    }

    // A sense resistor below 1 mohm gives no current: none is chosen, and
    // no figure of one is named.
    void noCurrentWithoutASenseResistor_data()
    {
        QTest::addColumn<QString>("resistor");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("problem");
        QTest::newRow("0 ohm, drive") << "0" << "current=0.5" << "current: 0.5 A RMS cannot be chosen: no current: sense resistor 0 ohm";
        QTest::newRow("-1 ohm, hold") << "-1" << "hold_current=0.2"
                                      << "hold_current: 0.2 A RMS cannot be chosen: no current: sense resistor -1 ohm";
        QTest::newRow("0.0001 ohm, drive") << "0.0001" << "current=2"
                                           << "current: 2 A RMS cannot be chosen: no current: sense resistor 0.0001 ohm";
    }

    void noCurrentWithoutASenseResistor()
    {
        QFETCH(QString, resistor);
        QFETCH(QString, set);
        QFETCH(QString, problem);
        SettingsModel model;
        model.setSenseResistor(*SenseResistor::fromText(resistor.toStdString()));
        const SettingsModel before = model;
        QString said, change;
        const std::optional<SettingEdit> edit = readSettingEdit(set, &said);
        QVERIFY2(edit, qPrintable(said));
        QVERIFY(!applySettingEdit(model, *edit, &said, &change));
        QCOMPARE(said, problem);
        QCOMPARE(model.registerImage(), before.registerImage());
    }

    void currentsInAmperes()
    {
        QFETCH(double, ohms);
        QFETCH(QStringList, sets);
        QFETCH(QString, said);
        SettingsModel model;
        model.editDecimal(model.senseResistor, ohms);
        QString problem, change;
        for (const QString &set : sets) {
            const std::optional<SettingEdit> edit = readSettingEdit(set, &problem);
            QVERIFY2(edit, qPrintable(problem));
            change.clear();
            if (!applySettingEdit(model, *edit, &problem, &change))
                break;
            problem.clear();
        }
        QCOMPARE(problem.isEmpty() ? change : problem, said);
        if (problem.isEmpty()) {
            // The controls show the choice, with its words and displays.
            const bool low = said.section(u'\n', 0, 0).contains(QStringLiteral("165 mV"));
            QCOMPARE(model.senseVoltage.index, low ? 1 : 0);
            QCOMPARE(model.registerImage()[2] & VsenseBits, low ? VsenseBits : 0);
            QCOMPARE(model.registerImage()[1] & CsBits, model.driveScale.value);
            QCOMPARE(model.registerImage()[5] & CsBits, model.holdScale.value);
            QVERIFY(said.contains(model.driveRms.text + QStringLiteral(" RMS")) || said.contains(model.holdRms.text));
        }
    }

    // A change of the sense voltage range keeps the other current as near
    // as the new range allows, not above it (the hold current not above
    // the drive current), and says so on a line of its own; a hold current
    // up to the drive current asked is taken.
    void otherCurrentKept_data()
    {
        QTest::addColumn<QStringList>("sets");     // at 0.150 ohm, from 310 mV, drive scale 5, hold scale 0
        QTest::addColumn<QStringList>("said");     // what the last edit said, a line each, or its problem
        QTest::addColumn<QString>("expected");     // the model afterwards
        QTest::newRow("current=1.0 on a hold current at 165 mV")
            << QStringList{"vsense=165", "cs.drive=25", "cs.hold=20", "current=1.0"}
            << QStringList{"current: drive scale 22 at 310 mV: 0.984 A RMS",
                           "hold_current: hold scale 20 at 165 mV (0.480 A RMS) becomes 10 at 310 mV: 0.471 A RMS, "
                           "the nearest not above it"}
            << "senseVoltageComboBox=0 driveScaleSpinBox=22 holdScaleSpinBox=10 holdRmsLabel=0.471_A w5=0D000A";
        QTest::newRow("current=0.3 on a hold current at 310 mV")
            << QStringList{"cs.drive=20", "cs.hold=5", "current=0.3"}
            << QStringList{"current: drive scale 12 at 165 mV: 0.297 A RMS",
                           "hold_current: hold scale 5 at 310 mV (0.256 A RMS) becomes 10 at 165 mV: 0.251 A RMS, "
                           "the nearest not above it"}
            << "senseVoltageComboBox=1 driveScaleSpinBox=12 holdScaleSpinBox=10 holdRmsLabel=0.251_A w2=0E0040";
        QTest::newRow("a hold current the drive current asked")
            << QStringList{"current=0.72", "hold_current=0.72"}
            << QStringList{"hold_current: hold scale 30 at 165 mV: 0.708 A RMS"}
            << "senseVoltageComboBox=1 driveScaleSpinBox=30 holdScaleSpinBox=30 driveRmsLabel=0.708_A";
        QTest::newRow("a hold current only 165 mV gives")
            << QStringList{"hold_current=0.03"}
            << QStringList{"hold_current: hold scale 0 at 165 mV: 0.022 A RMS",
                           "current: drive scale 5 at 310 mV (0.256 A RMS) becomes 10 at 165 mV: 0.251 A RMS, "
                           "the nearest not above it"}
            << "senseVoltageComboBox=1 driveScaleSpinBox=10 holdScaleSpinBox=0 driveRmsLabel=0.251_A";
        QTest::newRow("a hold current at the least 310 mV gives stays there")
            << QStringList{"hold_current=0.043"}
            << QStringList{"hold_current: hold scale 0 at 310 mV: 0.042 A RMS"}
            << "senseVoltageComboBox=0 driveScaleSpinBox=5 holdScaleSpinBox=0";
        QTest::newRow("... not where the drive current is beyond 165 mV")
            << QStringList{"current=1.2", "hold_current=0.03"}
            << QStringList{"hold_current: 0.03 A RMS is too low: the hold current at 310 mV is 0.042 to 1.199 A RMS, "
                           "up to the drive current"}
            << "senseVoltageComboBox=0 driveScaleSpinBox=27 holdScaleSpinBox=0";
        QTest::newRow("... nor below what 165 mV gives")
            << QStringList{"hold_current=0.01"}
            << QStringList{"hold_current: 0.01 A RMS is too low: the hold current at 310 mV is 0.042 to 0.256 A RMS, "
                           "up to the drive current"}
            << "senseVoltageComboBox=0 driveScaleSpinBox=5 holdScaleSpinBox=0";
    }

    void otherCurrentKept()
    {
        QFETCH(QStringList, sets);
        QFETCH(QStringList, said);
        QFETCH(QString, expected);
        SettingsModel model;
        model.editDecimal(model.senseResistor, 0.15);
        QString problem, change;
        for (const QString &set : sets) {
            change.clear();
            if (!applySettingEdit(model, *readSettingEdit(set, &problem), &problem, &change))
                break;
            problem.clear();
        }
        QCOMPARE((problem.isEmpty() ? change : problem).split(u'\n'), said);
        expectState(model, expected);
    }

    // The limits a refusal names are the currents of the least and the
    // largest setting to the mA as the displays show them (cut, as the
    // scale's own text), and a limit asked as shown, or a current within
    // its mA, gives that setting.
    void limitsAsShown_data()
    {
        QTest::addColumn<double>("ohms");
        QTest::addColumn<QString>("least");
        QTest::addColumn<QString>("most");
        QTest::newRow("0.150 ohm") << 0.15 << "0.022" << "1.370";   // 0.02286 and 1.37037 A
        QTest::newRow("0.075 ohm") << 0.075 << "0.045" << "2.740";  // 0.04573 and 2.74075 A
        QTest::newRow("0.033 ohm") << 0.033 << "0.103" << "6.228";  // 0.10392 and 6.22897 A
    }

    void limitsAsShown()
    {
        QFETCH(double, ohms);
        QFETCH(QString, least);
        QFETCH(QString, most);
        SettingsModel model;
        model.editDecimal(model.senseResistor, ohms);
        const QString limits = QStringLiteral(" than a sense resistor of %1 ohm gives: %2 to %3 A RMS")
                                   .arg(ohms, 0, 'f', 3)
                                   .arg(least, most);
        const auto off = [](const QString &amperes, double by) { return QString::number(amperes.toDouble() + by); };
        const struct {
            QString asked;
            QString said;   // the start of the first line said
        } cases[] = {
            {least, "current: drive scale 0 at 165 mV: " + least},
            {least + QStringLiteral("9"), "current: drive scale 0 at 165 mV: "},
            {off(least, -0.001), "current: " + off(least, -0.001) + " A RMS is less" + limits},
            {most, "current: drive scale 31 at 310 mV: " + most},
            {most + QStringLiteral("9"), "current: drive scale 31 at 310 mV: "},
            {off(most, 0.001), "current: " + off(most, 0.001) + " A RMS is more" + limits},
        };
        for (const auto &c : cases) {
            SettingsModel changed = model;
            QString problem, change;
            const bool made = applySettingEdit(changed, *readSettingEdit("current=" + c.asked, &problem), &problem, &change);
            const QString said = made ? change.section(u'\n', 0, 0) : problem;
            QVERIFY2(said.startsWith(c.said), qPrintable(c.asked + QStringLiteral(": ") + said));
        }
    }

    // Over the whole span of three sense resistors: never above the current
    // asked to the mA (so less than a mA above it), the largest such scale
    // of the range, and 165 mV wherever it reaches the current.
    void currentsNeverAboveTheOneAsked()
    {
        for (double ohms : {0.01, 0.075, 0.15}) {
            SettingsModel model;
            model.editDecimal(model.senseResistor, ohms);
            for (double amperes = 0.02; amperes < 25; amperes *= 1.013) {
                QString problem;
                const std::optional<CurrentChoice> choice = chooseDriveCurrent(model, amperes, &problem);
                const qint64 asked = milliamperes(amperes);
                const qint64 least = milliamperes(rmsOf(model, 1, 0)), most = milliamperes(rmsOf(model, 0, 31));
                const QString where = QStringLiteral("%1 ohm, %2 A").arg(ohms).arg(amperes);
                QVERIFY2(bool(choice) == (least <= asked && asked <= most), qPrintable(where));
                if (!choice)
                    continue;
                const long double given = rmsOf(model, choice->senseVoltageItem, choice->scale);
                QVERIFY2(milliamperes(given) <= asked && given < amperes + 0.001, qPrintable(where));
                QVERIFY2(choice->scale == 31
                             || milliamperes(rmsOf(model, choice->senseVoltageItem, choice->scale + 1)) > asked,
                         qPrintable(where));
                QCOMPARE(choice->senseVoltageItem, asked <= milliamperes(rmsOf(model, 1, 31)) ? 1 : 0);
            }
        }
    }
};

QTEST_APPLESS_MAIN(SettingsModelTest)
#include "test_settings_model.moc"
