// Chopper settings worked out from the motor: the method against motors
// worked by hand, the proposal made through the model's rules as one
// operation, the --motor text, the motor in a settings file, and the plot's
// curve against the timing.

#include "register/tmc_fields.h"
#include "register/tmc_register.h"
#include "settings/chopper_tuning.h"
#include "settings/setting_edits.h"
#include "settings/settings_format.h"

#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(MotorConstants)
Q_DECLARE_METATYPE(TuningOptions)

class TestTuning : public QObject
{
    Q_OBJECT

private slots:
    // Every motor worked with f_CLK = 15 MHz. At the default 20 kHz:
    // n = ceil(15e6 / 20e3) = 750, n/4 - 24 = 163.5, / 32 = 5.11 -> TOFF 6,
    // t_OFF = (12 + 32 * 6) / 15 MHz = 204 / 15 = 13.6 us; the default blank
    // time 24 clocks = 1.6 us.
    void motorsWorkedByHand_data()
    {
        QTest::addColumn<MotorConstants>("motor");
        QTest::addColumn<TuningOptions>("options");
        QTest::addColumn<int>("offTime");
        QTest::addColumn<double>("offMicroseconds");
        QTest::addColumn<double>("blankRipple");       // mA
        QTest::addColumn<double>("slowDecayRipple");   // mA
        QTest::addColumn<int>("steps");                // h
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");

        // 42 mm, 1.65 ohm, 2.8 mH, 1.2 A at 12 V:
        //   dI_BLANK = 12 * 1.6 us / 2.8 mH = 6.857 mA
        //   dI_SD = 2 * 1.65 * 1.2 * 13.6 us / 2.8 mH = 53.856e-6 / 2.8e-3 = 19.234 mA
        //   h = ceil(0.5 + 0.026091 * 496 / 1.2 - 8) = ceil(0.5 + 10.784 - 8) = ceil(3.284) = 4
        QTest::newRow("42 mm at 12 V") << MotorConstants{12, 1.65, 2.8, 1.2} << TuningOptions{} << 6 << 13.6 << 6.857
                                       << 19.234 << 4 << 4 << 0;
        // The same at 24 V: dI_BLANK = 13.714 mA;
        //   h = ceil(0.5 + 0.032949 * 413.33 - 8) = ceil(6.119) = 7
        QTest::newRow("42 mm at 24 V") << MotorConstants{24, 1.65, 2.8, 1.2} << TuningOptions{} << 6 << 13.6 << 13.714
                                       << 19.234 << 7 << 7 << 0;
        // Run at 0.6 A: dI_SD = 9.617 mA; h = ceil(0.5 + 0.023331 * 826.67 - 8) = ceil(11.787) = 12:
        // start 8, end 12 - 8 = 4.
        QTest::newRow("42 mm at 24 V, 0.6 A") << MotorConstants{24, 1.65, 2.8, 0.6} << TuningOptions{} << 6 << 13.6
                                              << 13.714 << 9.617 << 12 << 8 << 4;
        // 57 mm, 0.8 ohm, 2.4 mH, 2.8 A at 36 V, 30 kHz and 36 clocks (2.4 us):
        //   n = 500, 125 - 24 = 101, / 32 = 3.16 -> TOFF 4, t_OFF = 140 / 15 MHz = 9.333 us
        //   dI_BLANK = 36 * 2.4 us / 2.4 mH = 36 mA
        //   dI_SD = 2 * 0.8 * 2.8 * 9.333 us / 2.4 mH = 17.422 mA
        //   h = ceil(0.5 + 0.053422 * 177.14 - 8) = ceil(1.963) = 2
        QTest::newRow("57 mm at 36 V") << MotorConstants{36, 0.8, 2.4, 2.8} << TuningOptions{30000, 36} << 4 << 9.3333
                                       << 36.0 << 17.422 << 2 << 2 << 0;
        // Low inductance, 0.5 ohm, 0.5 mH, 2 A at 48 V:
        //   dI_BLANK = 48 * 1.6 us / 0.5 mH = 153.6 mA, dI_SD = 2 * 0.5 * 2 * 13.6 us / 0.5 mH = 54.4 mA
        //   h = ceil(0.5 + 0.208 * 248 - 8) = ceil(44.084) = 45 > 14: total 14, start 8, end 6, and a warning
        QTest::newRow("low inductance at 48 V") << MotorConstants{48, 0.5, 0.5, 2.0} << TuningOptions{} << 6 << 13.6
                                                << 153.6 << 54.4 << 45 << 8 << 6;
        // 12 mH, 0.8 ohm, 2 A at 12 V with 16 clocks (1.067 us): dI_BLANK = 1.067 mA, dI_SD = 3.627 mA;
        //   0.5 + 0.004693 * 248 - 8 = -6.34, held at -2: start 1, end -2 - 1 = -3
        QTest::newRow("high inductance at 12 V") << MotorConstants{12, 0.8, 12, 2.0} << TuningOptions{20000, 16} << 6
                                                 << 13.6 << 1.0667 << 3.6267 << -2 << 1 << -3;
    }
    void motorsWorkedByHand()
    {
        QFETCH(MotorConstants, motor);
        QFETCH(TuningOptions, options);
        QVERIFY(tuningProblem(motor, options).isEmpty());
        const ChopperTiming timing = chopperTiming(motor, options, motor.currentAmperes);
        QTEST(timing.offTime, "offTime");
        QFETCH(double, offMicroseconds);
        QFETCH(double, blankRipple);
        QFETCH(double, slowDecayRipple);
        QVERIFY(std::abs(timing.offMicroseconds - offMicroseconds) < 1e-3);
        QVERIFY2(std::abs(timing.blankRippleMilliamperes - blankRipple) < 1e-3, qPrintable(QString::number(timing.blankRippleMilliamperes)));
        QVERIFY2(std::abs(timing.slowDecayRippleMilliamperes - slowDecayRipple) < 1e-3,
                 qPrintable(QString::number(timing.slowDecayRippleMilliamperes)));
        QTEST(timing.hysteresisSteps, "steps");
        QTEST(timing.hysteresisStart, "start");
        QTEST(timing.hysteresisEnd, "end");
        QCOMPARE(timing.beyondRange(), timing.hysteresisSteps > 14);
        QCOMPARE(timing.blankItem, options.blankClocks == 36 ? 2 : options.blankClocks == 16 ? 0 : 1);
    }

    // The off time from the target frequency at its edges: held at 1 and 15.
    void offTimeLimits()
    {
        const MotorConstants motor{24, 1.4, 3.0, 1.5};
        QCOMPARE(chopperTiming(motor, {150000}, 1.5).offTime, 1);   // n = 100, 25 - 24 = 1 -> 1
        QCOMPARE(chopperTiming(motor, {1000}, 1.5).offTime, 15);    // n = 15000, 3726 / 32 -> 117, held
        QCOMPARE(chopperTiming(motor, {1000}, 1.5).chopperKilohertz, 15e6 / (4 * (12 + 480 + 12)) / 1000);
    }

    // The proposal chooses the currents through the motor current rules and
    // applies as one operation; the words are what the controls' rules make.
    void proposalAppliedThroughTheRules()
    {
        SettingsModel model;
        model.pickItem(model.chopperMode, 1);   // constant off time: the tuning goes back to spreadCycle
        model.editSpin(model.hysteresisEnd, 5);  // the sine wave offset stays with constant off time
        QString problem;
        const std::optional<ChopperTuning> tuning = proposeTuning(model, {24, 1.4, 3.0, 1.5}, {}, &problem);
        QVERIFY2(tuning, qPrintable(problem));
        QVERIFY(tuning->runAmperes <= 1.5 && tuning->runAmperes > 1.4);
        QVERIFY(tuning->holdAmperes <= tuning->runAmperes / 2 && tuning->holdAmperes > tuning->runAmperes / 2 - 0.1);
        QVERIFY(tuning->warning().isEmpty());
        QCOMPARE(tuning->reasons().size(), 8);

        model.applyTuning(*tuning);
        const int32_t chopconf = model.registerImage()[ChopconfWord];
        QCOMPARE(fieldValue(chopconf, ChmBits), 0);
        QCOMPARE(fieldValue(chopconf, TblBits), 1);
        QCOMPARE(fieldValue(chopconf, ToffBits), tuning->timing.offTime);
        QCOMPARE(fieldValue(chopconf, HdecBits), 0);
        QCOMPARE(fieldValue(chopconf, HstrtBits), tuning->timing.hysteresisStart - 1);
        QCOMPARE(fieldValue(chopconf, HendBits), tuning->timing.hysteresisEnd + 3);
        QCOMPARE(fieldValue(model.registerImage()[DriveScaleWord], CsBits), tuning->drive.scale);
        QCOMPARE(fieldValue(model.registerImage()[HoldScaleWord], CsBits), tuning->hold.scale);
        QCOMPARE(model.motor, tuning->motor);
        // Constant off time keeps its own offset.
        model.pickItem(model.chopperMode, 1);
        QCOMPARE(model.hysteresisEnd.value, 5);
    }

    void proposalRefused_data()
    {
        QTest::addColumn<MotorConstants>("motor");
        QTest::addColumn<TuningOptions>("options");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no supply") << MotorConstants{0, 1.4, 3, 1.5} << TuningOptions{} << "supply voltage";
        QTest::newRow("nan inductance") << MotorConstants{24, 1.4, std::nan(""), 1.5} << TuningOptions{} << "inductance";
        QTest::newRow("blank 20") << MotorConstants{24, 1.4, 3, 1.5} << TuningOptions{20000, 20} << "blank time";
        QTest::newRow("frequency 20 Hz") << MotorConstants{24, 1.4, 3, 1.5} << TuningOptions{20} << "chopper frequency";
        // 150 kHz, a hundredth of the 15 MHz clock, is the most (offTimeLimits).
        QTest::newRow("frequency 151 kHz") << MotorConstants{24, 1.4, 3, 1.5} << TuningOptions{151000}
                                           << "chopper frequency";
        QTest::newRow("more than the board") << MotorConstants{24, 1.4, 3, 50} << TuningOptions{} << "rated current: ";
        TuningOptions hold;
        hold.holdAmperes = 0.001;
        QTest::newRow("hold too low") << MotorConstants{24, 1.4, 3, 1.5} << hold << "hold current: ";
    }
    void proposalRefused()
    {
        QFETCH(MotorConstants, motor);
        QFETCH(TuningOptions, options);
        QFETCH(QString, problem);
        QString found;
        QVERIFY(!proposeTuning(SettingsModel(), motor, options, &found));
        QVERIFY2(found.contains(problem), qPrintable(found));
    }

    void motorText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("inductance");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<int>("blank");
        QTest::newRow("plain") << "supply=24,resistance=1.4,inductance=3.0,current=1.5" << true << 3.0 << 20000.0 << 24;
        QTest::newRow("units") << "supply=24V,resistance=1.4ohm,inductance=3.0mH,current=1.5A,frequency=25k,blank=36"
                               << true << 3.0 << 25000.0 << 36;
        QTest::newRow("hertz") << "current=1.5,supply=24,inductance=2,resistance=1,frequency=30000" << true << 2.0
                               << 30000.0 << 24;
        QTest::newRow("missing current") << "supply=24,resistance=1.4,inductance=3.0mH" << false << 0.0 << 0.0 << 0;
        QTest::newRow("unknown name") << "supply=24,resistance=1.4,inductance=3,current=1.5,volts=3" << false << 0.0
                                      << 0.0 << 0;
        QTest::newRow("no number") << "supply=x,resistance=1.4,inductance=3,current=1.5" << false << 0.0 << 0.0 << 0;
        QTest::newRow("negative") << "supply=24,resistance=-1.4,inductance=3,current=1.5" << false << 0.0 << 0.0 << 0;
        QTest::newRow("blank 25") << "supply=24,resistance=1.4,inductance=3,current=1.5,blank=25" << false << 0.0
                                  << 0.0 << 0;
        QTest::newRow("empty") << "" << false << 0.0 << 0.0 << 0;
    }
    void motorText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QString problem;
        const std::optional<MotorSetup> setup = readMotorText(text, &problem);
        QCOMPARE(bool(setup), valid);
        if (!valid) {
            QVERIFY2(problem.contains(QLatin1String(MotorTextForm)), qPrintable(problem));
            return;
        }
        QTEST(setup->motor.inductanceMillihenries, "inductance");
        QTEST(setup->options.chopperHertz, "frequency");
        QTEST(setup->options.blankClocks, "blank");
    }

    // The motor's constants in a file: kept through a round trip, a file
    // without them reads as before, a part of them is refused.
    void motorInTheFile()
    {
        SettingsModel model;
        DriverSettings settings = model.settings();
        QVERIFY(!settings.motor);
        settings.motor = MotorConstants{24, 1.4, 3.0, 1.5};
        const QByteArray text = settingsFileText(settings);
        QVERIFY(text.contains("\nmotor_inductance=3\n"));
        QCOMPARE(parseSettingsText(text, QStringLiteral("f")), settings);
        QVERIFY(sameOnBoard(settings, model.settings()));
        model.openSettings(settings);
        QCOMPARE(model.motor, settings.motor);

        const QByteArray without = settingsFileText(model.settings()).replace("motor_", "#motor_");
        QCOMPARE(parseSettingsText(without, QStringLiteral("f"))->motor, std::nullopt);
        QString error;
        QVERIFY(!parseSettingsText(QByteArray(text).replace("motor_current", "#motor_current"), QStringLiteral("f"), &error));
        QVERIFY2(error.contains("the file ends without motor_current"), qPrintable(error));
        QVERIFY(!parseSettingsText(QByteArray(text).replace("motor_supply=24", "motor_supply=-1"), QStringLiteral("f"),
                                   &error));
        QVERIFY2(error.contains("motor_supply"), qPrintable(error));
    }

    // The fields no panel control shows, by --set: each lands in its bits
    // and nowhere else; the test mode and the SPI step mode stay refused.
    void advancedFieldsBySet_data()
    {
        QTest::addColumn<QString>("assignment");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("bits");   // what the word gains over the start-up state
        QTest::newRow("semin") << "semin=15" << int(SmartenWord) << 0xF;
        QTest::newRow("semax") << "semax=9" << int(SmartenWord) << 0x900;
        QTest::newRow("seup") << "seup=3" << int(SmartenWord) << 0x60;
        QTest::newRow("sedn") << "sedn=2" << int(SmartenWord) << 0x4000;
        QTest::newRow("seimin") << "seimin=1" << int(SmartenWord) << 0x8000;
        QTest::newRow("dedge") << "dedge=1" << int(DrvctrlWord) << 0x100;
        QTest::newRow("rdsel") << "rdsel=2" << int(DrvconfWord) << 0x20;
    }
    void advancedFieldsBySet()
    {
        QFETCH(QString, assignment);
        QFETCH(int, word);
        QFETCH(int, bits);
        SettingsModel model;
        const std::array<int32_t, WordCount> before = model.registerImage();
        QString problem;
        const std::optional<SettingEdit> edit = readSettingEdit(assignment, &problem);
        QVERIFY2(edit, qPrintable(problem));
        QVERIFY(applySettingEdit(model, *edit, &problem));
        std::array<int32_t, WordCount> expected = before;
        expected[size_t(word)] |= bits;
        QCOMPARE(model.registerImage(), expected);
    }
    void advancedFieldsRefused()
    {
        QString problem;
        for (const char *assignment : {"tst=1", "sdoff=1", "semin=16", "seup=4", "rdsel=3", "dedge=-1", "seimin=x"})
            QVERIFY2(!readSettingEdit(QLatin1String(assignment), &problem), assignment);
        // The model's operation holds each value to its field.
        SettingsModel model;
        model.applyAdvanced({99, 99, 99, 99, 99, 99, 99});
        QCOMPARE(model.advancedValues(), (AdvancedValues{15, 15, 3, 3, 1, 1, 2}));
        QCOMPARE(model.registerImage()[DrvconfWord] & (TstBits | SdoffBits), 0);
    }

    // The plot's curve: the on phase meets the top of the hysteresis window
    // where the rise (V - R I) / L says, unless the blank time is longer;
    // the fast decay meets the bottom; the cycle ends where it began.
    void curveCrossesTheWindow()
    {
        // 24 V, 1.4 ohm, 3 mH, 1.5 A, TOFF 6, 24 clocks, hysteresis 4 + 0:
        //   peak 1.5 * sqrt(2) = 2121.3 mA; window (4 + 0 + 8) * 1.5 / 496 = 36.29 mA
        //   slow decay 1.4 * 1.5 / 3 mH = 0.7 mA/us, 13.6 us: 9.52 mA below the bottom at the start
        //   rise (24 - 2.1) / 3 mH = 7.3 mA/us: (36.29 + 9.52) / 7.3 = 6.275 us > 1.6 us blank
        const ChopperCurve curve = chopperCurve({{24, 1.4, 3.0, 1.5}, 15e6, 1, 6, 4, 0});
        QVERIFY(std::abs((curve.bandTop + curve.bandBottom) / 2 - 2121.32) < 0.01);
        QVERIFY(std::abs(curve.bandTop - curve.bandBottom - 36.290) < 0.001);
        QVERIFY2(std::abs(curve.onEnds - 6.2755) < 1e-3, qPrintable(QString::number(curve.onEnds)));
        QCOMPARE(curve.points.size(), size_t(5));
        QVERIFY(std::abs(curve.points[1].milliamperes - curve.bandTop) < 1e-9);
        QVERIFY(std::abs(curve.points[3].milliamperes - curve.bandBottom) < 1e-9);
        QVERIFY(std::abs(curve.points.back().milliamperes - curve.points.front().milliamperes) < 1e-9);
        // Fast decay (24 + 2.1) / 3 mH = 8.7 mA/us over 36.29 - 9.52 mA: 3.077 us.
        QVERIFY(std::abs(curve.fastDecayEnds - curve.onEnds - 13.6 - (36.290 - 9.52) / 8.7) < 1e-3);

        // A low-inductance motor overshoots the window in the blank time.
        const ChopperCurve fast = chopperCurve({{48, 0.5, 0.5, 2.0}, 15e6, 1, 6, 1, -3});
        QCOMPARE(fast.onEnds, 1.6);
        QVERIFY(fast.points[1].milliamperes > fast.bandTop);
    }
};

QTEST_APPLESS_MAIN(TestTuning)
#include "test_tuning.moc"
