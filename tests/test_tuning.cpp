// Chopper settings worked out from the motor: the method against motors
// worked by hand, the proposal made through the model's rules as one
// operation, the --motor text, the motor in a settings file, and the plot's
// curve against the timing.

#include "register/tmc_fields.h"
#include "register/tmc_register.h"
#include "settings/chopper_tuning.h"
#include "settings/setting_edits.h"
#include "settings/settings_format.h"
#include "settings/motor_quantity.h"
#include "settings/typed_number.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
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
        // At 0.52 A: dI_SD = 8.335 mA; h = ceil(0.5 + 0.022049 * 953.85 - 8) = ceil(13.531) = 14, the
        // chip's largest and not beyond it: start 8, end 6.
        QTest::newRow("42 mm at 24 V, 0.52 A") << MotorConstants{24, 1.65, 2.8, 0.52} << TuningOptions{} << 6 << 13.6
                                               << 13.714 << 8.335 << 14 << 8 << 6;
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
        // The frequency is the cycle's the plot draws, not the off time's alone.
        const ChopperTiming longest = chopperTiming(motor, {1000}, 1.5);
        QCOMPARE(longest.chopperKilohertz,
                 1000 / chopperCurve({motor, 15e6, longest.blankItem, longest.offTime, longest.hysteresisStart,
                                      longest.hysteresisEnd}).periodMicroseconds());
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
        QVERIFY2(tuning->reasons().contains("toff=6: t_OFF 13.60 us, chopper about 24.9 kHz for the 20.0 kHz asked"),
                 qPrintable(tuning->reasons().join(u'\n')));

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
        QTest::newRow("less than the board") << MotorConstants{24, 1.4, 3, 0.01} << TuningOptions{} << "rated current: ";
        // 150 kHz, a hundredth of the 15 MHz clock, is the most (offTimeLimits).
        QTest::newRow("frequency 151 kHz") << MotorConstants{24, 1.4, 3, 1.5} << TuningOptions{151000}
                                           << "chopper frequency";
        TuningOptions hold;
        hold.holdAmperes = 0.001;
        QTest::newRow("hold too low") << MotorConstants{24, 1.4, 3, 1.5} << hold << "hold current: ";
        // Typed in henries and in µH.
        QTest::newRow("inductance in H") << MotorConstants{24, 1.4, 0.003, 1.5} << TuningOptions{}
                                         << "coil inductance: 0.003 mH is less than a motor's coil has (0.05 to 100 "
                                            "mH): did you mean mH?";
        QTest::newRow("inductance in uH") << MotorConstants{24, 1.4, 3000, 1.5} << TuningOptions{}
                                          << "coil inductance: 3000 mH is more than a motor's coil has";
        // 1.18889 A RMS (the 1.2 A asked, on the start-up sense resistor,
        // shown 1.188 A) peaks at 1.681 A: 2.35 V across 1.4 ohm.
        // A number, but beyond any motor: refused naming the limit.
        QTest::newRow("a rated current of 1e308 A") << MotorConstants{24, 1.4, 3, 1e308} << TuningOptions{}
                                                    << "rated current: 1e+308 A RMS is more than any motor's (up to 1000 A RMS)";
        QTest::newRow("a supply of 1e308 V") << MotorConstants{1e308, 1.4, 3, 1.5} << TuningOptions{}
                                             << "supply voltage: 1e+308 V is more than any motor's (up to 1000 V)";
        QTest::newRow("a coil of 2000 ohm") << MotorConstants{24, 2000, 3, 1.5} << TuningOptions{}
                                            << "coil resistance: 2000 ohm is more than any motor's (up to 1000 ohm)";
        TuningOptions largeHold;
        largeHold.holdAmperes = 1e308;
        QTest::newRow("a hold current of 1e308 A") << MotorConstants{24, 1.4, 3, 1.5} << largeHold
                                                   << "hold current: 1e+308 A RMS is more than any motor's (up to 1000 A RMS)";
        QTest::newRow("supply below R I_peak") << MotorConstants{2, 1.4, 3, 1.2} << TuningOptions{}
                                               << "supply voltage: 2 V is not above the 2.35 V that the peak of 1.188 A "
                                                  "RMS takes through the coil's 1.4 ohm (R * I_peak)";
    }
    void proposalRefused()
    {
        QFETCH(MotorConstants, motor);
        QFETCH(TuningOptions, options);
        QFETCH(QString, problem);
        QString found;
        MotorField field = MotorField::None;
        QVERIFY(!proposeTuning(SettingsModel(), motor, options, &found, &field));
        QVERIFY2(found.contains(problem), qPrintable(found));
        // The field named first is the one marked.
        const QString name = found.section(u':', 0, 0);
        const std::pair<const char *, MotorField> names[] = {
            {"supply voltage", MotorField::Supply}, {"coil resistance", MotorField::Resistance},
            {"coil inductance", MotorField::Inductance},
            {"rated current", MotorField::Current}, {"hold current", MotorField::Hold},
            {"blank time", MotorField::Blank},      {"chopper frequency", MotorField::Frequency}};
        MotorField named = MotorField::None;
        for (const auto &[text, which] : names)
            if (name == QLatin1String(text))
                named = which;
        QVERIFY2(named != MotorField::None && named == field, qPrintable(found));
    }

    // A rated current above what the sense resistor gives is tuned at the
    // board's largest current and says by how much the motor runs below it;
    // the hold current's default is never refused: over seeded currents
    // from below the least to three times the most, on three resistors.
    void theBoardsLargestCurrent()
    {
        SettingsModel board;
        board.editDecimal(board.senseResistor, 0.15);   // 1.370 A RMS at most
        QString problem;
        std::optional<ChopperTuning> tuning = proposeTuning(board, {24, 1.4, 3.0, 1.5}, {}, &problem);
        QVERIFY2(tuning, qPrintable(problem));
        QCOMPARE(tuning->drive.senseVoltageItem, 0);
        QCOMPARE(tuning->drive.scale, 31);
        QCOMPARE(tuning->belowRating, QStringLiteral("the motor runs 0.130 A below its rated 1.500 A RMS: 1.370 A RMS "
                                                     "is the most a sense resistor of 0.150 ohm gives"));
        QVERIFY(tuning->reasons().contains(QStringLiteral("cs.drive=31: ") + tuning->belowRating));
        // At the least the board gives half of it is less: the hold current is that least.
        tuning = proposeTuning(board, {24, 1.4, 3.0, 0.023}, {}, &problem);
        QVERIFY2(tuning, qPrintable(problem));
        QCOMPARE(tuning->hold.scale, 0);
        QVERIFY(tuning->holdAtLeast && tuning->belowRating.isEmpty());

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        for (double ohms : {0.15, 0.075, 0.033}) {
            SettingsModel model;
            model.editDecimal(model.senseResistor, ohms);
            const qint64 least = milliamperes(rmsOf(model, 1, 0)), most = milliamperes(rmsOf(model, 0, 31));
            for (int k = 0; k < 200; ++k) {
                const double rated = std::exp(random.bounded(std::log(most * 3.0 / 1000) - std::log(0.01)) + std::log(0.01));
                const QString where = QStringLiteral("seed %1, %2 ohm, %3 A").arg(seed).arg(ohms).arg(rated, 0, 'g', 17);
                tuning = proposeTuning(model, {48, 0.1, 3.0, rated}, {}, &problem);
                QVERIFY2(bool(tuning) == (milliamperes(rated) >= least), qPrintable(where + ": " + problem));
                if (!tuning)
                    continue;
                QVERIFY2(milliamperes(tuning->runAmperes) <= std::min(milliamperes(rated), most), qPrintable(where));
                QCOMPARE(tuning->belowRating.isEmpty(), milliamperes(rated) <= most);
                if (milliamperes(rated) > most)
                    QCOMPARE(milliamperes(tuning->runAmperes), most);
                QVERIFY2(tuning->hold.scale <= tuning->drive.scale || tuning->hold.senseVoltageItem != tuning->drive.senseVoltageItem,
                         qPrintable(where));
                QVERIFY2(tuning->holdAmperes <= tuning->runAmperes, qPrintable(where));
            }
        }
    }

    // The advice for a ripple beyond the chip, followed as it reads: it
    // names the ripple that dominates, and each step needs less hysteresis
    // until the chip has it. The motor of the workshop first, then seeded
    // motors beyond the chip, a step each.
    void adviceFollowed()
    {
        const auto follow = [](MotorConstants &motor, TuningOptions &options, const QString &advice) {
            if (advice.contains(QStringLiteral("a shorter blank time"))) {
                options.blankClocks = BlankClockItems[std::find(std::begin(BlankClockItems), std::end(BlankClockItems),
                                                                options.blankClocks) - std::begin(BlankClockItems) - 1];
            } else if (advice.contains(QStringLiteral("a lower supply voltage"))) {
                motor.supplyVolts *= 0.75;
            } else {
                // "(30.0 kHz: toff 4, h = 40)"
                const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("lowers it \\(([0-9.]+) kHz")).match(advice);
                if (!m.hasMatch())
                    return false;
                options.chopperHertz = m.captured(1).toDouble() * 1000;
            }
            return true;
        };
        const auto steps = [](const SettingsModel &model, const MotorConstants &motor, const TuningOptions &options) {
            QString problem;
            const std::optional<ChopperTuning> tuning = proposeTuning(model, motor, options, &problem);
            return tuning ? tuning->timing.hysteresisSteps : -100;
        };

        // 48 V, 0.3 ohm, 0.4 mH, 2 A (1.970 A RMS): 192 mA in the blank time,
        // 40.2 mA in the slow decay: h = 51. The blank time's ripple
        // dominates: 16 clocks need 35; a lower supply then.
        SettingsModel model;
        MotorConstants motor{48, 0.3, 0.4, 2.0};
        TuningOptions options;
        QString problem;
        std::optional<ChopperTuning> tuning = proposeTuning(model, motor, options, &problem);
        QVERIFY2(tuning, qPrintable(problem));
        QCOMPARE(tuning->timing.hysteresisSteps, 51);
        QCOMPARE(tuning->warning(), QStringLiteral("The ripple needs a hysteresis of 51 steps, more than the chip's 14: "
                                                   "192.0 mA of its 232.2 mA is the blank time's (V * t_BLANK / L); a "
                                                   "shorter blank time (16 clocks: h = 35) or a lower supply voltage "
                                                   "lowers it."));
        QStringList walked{QString::number(tuning->timing.hysteresisSteps)};
        while (tuning && tuning->timing.beyondRange()) {
            const int before = tuning->timing.hysteresisSteps;
            QVERIFY2(follow(motor, options, tuning->warning()), qPrintable(tuning->warning()));
            tuning = proposeTuning(model, motor, options, &problem);
            QVERIFY2(tuning, qPrintable(problem));
            QVERIFY2(tuning->timing.hysteresisSteps < before, qPrintable(walked.join(u' ')));
            walked << QString::number(tuning->timing.hysteresisSteps);
        }
        // 48 V at 24 and at 16 clocks; then 36, 27, 20.25 and 15.19 V.
        QCOMPARE(walked, (QStringList{"51", "35", "27", "21", "17", "13"}));

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int followed = 0;
        for (int k = 0; k < 400; ++k) {
            MotorConstants m{6 + random.bounded(60.0), 0.05 + random.bounded(4.0), 0.05 + random.bounded(3.0),
                             0.2 + random.bounded(2.5)};
            TuningOptions o;
            o.chopperHertz = 1000 + random.bounded(60000.0);
            o.blankClocks = BlankClockItems[random.bounded(4)];
            const std::optional<ChopperTuning> t = proposeTuning(model, m, o, &problem);
            if (!t || !t->timing.beyondRange())
                continue;
            const QString where = QStringLiteral("seed %1: %2 V, %3 ohm, %4 mH, %5 A, %6 Hz, %7 clocks: %8")
                                      .arg(seed).arg(m.supplyVolts).arg(m.resistanceOhms).arg(m.inductanceMillihenries)
                                      .arg(m.currentAmperes).arg(o.chopperHertz).arg(o.blankClocks).arg(t->warning());
            const bool blankDominates = t->timing.blankRippleMilliamperes >= t->timing.slowDecayRippleMilliamperes;
            QVERIFY2(t->warning().contains(blankDominates ? QStringLiteral("the blank time's") : QStringLiteral("the slow decay's")),
                     qPrintable(where));
            const int before = t->timing.hysteresisSteps;
            if (!follow(m, o, t->warning()))
                continue;   // the off time is the shortest already
            QVERIFY2(steps(model, m, o) <= before, qPrintable(where));
            ++followed;
        }
        QVERIFY(followed > 50);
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
        // Units in any case, but milli and mega are told apart by case.
        QTest::newRow("uH") << "supply=24,resistance=1.4,inductance=3000uH,current=1.5,frequency=20kHz" << true << 3.0
                            << 20000.0 << 24;
        QTest::newRow("µH") << "supply=24,resistance=1.4Ω,inductance=3000 µH,current=1.5,clock=16MHz" << true << 3.0
                            << 20000.0 << 24;
        QTest::newRow("H") << "supply=24,resistance=1.4,inductance=0.003H,current=1.5,clock=15M" << true << 3.0
                           << 20000.0 << 24;
        QTest::newRow("MH") << "supply=24,resistance=1.4,inductance=3.0MH,current=1.5" << false << 0.0 << 0.0 << 0;
        QTest::newRow("mh") << "supply=24,resistance=1.4,inductance=3.0mh,current=1.5" << true << 3.0 << 20000.0 << 24;
        QTest::newRow("15m for a frequency") << "supply=24,resistance=1.4,inductance=3,current=1.5,clock=15m" << false
                                             << 0.0 << 0.0 << 0;
        QTest::newRow("a key twice") << "supply=24,resistance=1.4,inductance=3,current=1.5,inductance=4" << false << 0.0
                                     << 0.0 << 0;
        QTest::newRow("in henries without the unit") << "supply=24,resistance=1.4,inductance=0.003,current=1.5" << false
                                                     << 0.0 << 0.0 << 0;
        // Numbers as people write them: a comma in any locale, where the
        // keys' commas still part the keys, and exponents.
        QTest::newRow("decimal commas") << "supply=24,resistance=1,4,inductance=3,5mH,current=0,5,frequency=22,5k"
                                        << true << 3.5 << 22500.0 << 24;
        QTest::newRow("exponents") << "supply=2.4e1,resistance=14e-1,inductance=3e0mH,current=1.5E0,blank=3.6e1" << true
                                   << 3.0 << 20000.0 << 36;
        QTest::newRow("a comma and no key after it") << "supply=24,resistance=1.4,inductance=3,current=1.5,x" << false
                                                     << 0.0 << 0.0 << 0;
        QTest::newRow("no number: inf") << "supply=24,resistance=1.4,inductance=3,current=inf" << false << 0.0 << 0.0 << 0;
    }

    // One reader for a figure and its unit, as the dialog uses it: any of
    // the separators, a blank before the unit, the field's unit without one.
    void quantityAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<double>("bareFactor");
        QTest::addColumn<double>("value");   // -1: refused
        QTest::newRow("volts") << "24V" << int(MotorQuantity::Voltage) << 1.0 << 24.0;
        QTest::newRow("a comma") << "3,5 mH" << int(MotorQuantity::Inductance) << 1.0 << 3.5;
        QTest::newRow("kHz field, bare") << "20" << int(MotorQuantity::Frequency) << 1000.0 << 20000.0;
        QTest::newRow("kHz field, in Hz") << "25000Hz" << int(MotorQuantity::Frequency) << 1000.0 << 25000.0;
        QTest::newRow("MHz field, 15M") << "15M" << int(MotorQuantity::Frequency) << 1e6 << 15e6;
        QTest::newRow("20k") << "20k" << int(MotorQuantity::Frequency) << 1000.0 << 20000.0;
        QTest::newRow("milliamperes") << "600mA" << int(MotorQuantity::Current) << 1.0 << 0.6;
        QTest::newRow("volts are no current") << "2V" << int(MotorQuantity::Current) << 1.0 << -1.0;
        QTest::newRow("no number") << "mH" << int(MotorQuantity::Inductance) << 1.0 << -1.0;
        QTest::newRow("two points") << "1.2.3" << int(MotorQuantity::Voltage) << 1.0 << -1.0;
        QTest::newRow("an exponent before the unit") << "3e0mH" << int(MotorQuantity::Inductance) << 1.0 << 3.0;
        QTest::newRow("an exponent and a comma") << "1,5E3 Hz" << int(MotorQuantity::Frequency) << 1.0 << 1500.0;
        QTest::newRow("a number beyond any motor is a number") << "1e308" << int(MotorQuantity::Current) << 1.0 << 1e308;
        QTest::newRow("an exponent of no digits") << "3emH" << int(MotorQuantity::Inductance) << 1.0 << -1.0;
        QTest::newRow("nan") << "nan V" << int(MotorQuantity::Voltage) << 1.0 << -1.0;
        // Units as people write them, in any case where it tells nothing
        // apart; milli and mega stay apart.
        QTest::newRow("Ohm") << "1.4 Ohm" << int(MotorQuantity::Resistance) << 1.0 << 1.4;
        QTest::newRow("OHMS") << "1.4OHMS" << int(MotorQuantity::Resistance) << 1.0 << 1.4;
        QTest::newRow("the ohm sign") << "1.4 Ω" << int(MotorQuantity::Resistance) << 1.0 << 1.4;
        QTest::newRow("A RMS") << "1.2 A RMS" << int(MotorQuantity::Current) << 1.0 << 1.2;
        QTest::newRow("Arms") << "1.2Arms" << int(MotorQuantity::Current) << 1.0 << 1.2;
        QTest::newRow("a") << "1.2 a" << int(MotorQuantity::Current) << 1.0 << 1.2;
        QTest::newRow("mA RMS") << "600 mA RMS" << int(MotorQuantity::Current) << 1.0 << 0.6;
        QTest::newRow("VDC") << "24VDC" << int(MotorQuantity::Voltage) << 1.0 << 24.0;
        QTest::newRow("V DC") << "24 V DC" << int(MotorQuantity::Voltage) << 1.0 << 24.0;
        QTest::newRow("v") << "24v" << int(MotorQuantity::Voltage) << 1.0 << 24.0;
        QTest::newRow("an exponent alone") << "3e0" << int(MotorQuantity::Inductance) << 1.0 << 3.0;
        QTest::newRow("mh") << "3mh" << int(MotorQuantity::Inductance) << 1.0 << 3.0;
        QTest::newRow("UH") << "3000 UH" << int(MotorQuantity::Inductance) << 1.0 << 3.0;
        QTest::newRow("h") << "0.003h" << int(MotorQuantity::Inductance) << 1.0 << 3.0;
        QTest::newRow("KHZ") << "20 KHZ" << int(MotorQuantity::Frequency) << 1.0 << 20000.0;
        QTest::newRow("mhz") << "15mhz" << int(MotorQuantity::Frequency) << 1e6 << -1.0;
        QTest::newRow("MH") << "3MH" << int(MotorQuantity::Inductance) << 1.0 << -1.0;
        QTest::newRow("MA") << "600MA" << int(MotorQuantity::Current) << 1.0 << -1.0;
    }
    void quantityAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(int, quantity);
        QFETCH(double, bareFactor);
        QFETCH(double, value);
        QString problem;
        const std::optional<double> read = readMotorQuantity(text, MotorQuantity(quantity), bareFactor,
                                                             {QStringLiteral("."), QStringLiteral(",")}, &problem);
        QCOMPARE(read.value_or(-1), value);
        QCOMPARE(problem.isEmpty(), bool(read));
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
        QVERIFY2(setup, qPrintable(problem));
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

    // The cycle is drawn at the top of the sine wave: the resistive drop of
    // the peak current sets the slopes, each segment of the curve has its
    // slope, and the window is the chip's at the peak.
    void curveAtThePeak()
    {
        // 1.189 A RMS peaks at 1.6815 A: R I_p = 2.354 V; slow decay
        // 2.354 V / 3 mH = 0.785 mA/us, rise (24 - 2.354) / 3 mH = 7.215 mA/us
        // (the RMS current would give 0.555 and 7.45).
        const ChopperCurve curve = chopperCurve({{24, 1.4, 3.0, 1.189}, 15e6, 1, 6, 4, 0});
        const double peak = 1.189 * std::sqrt(2.0) * 1000;
        QVERIFY(std::abs(curve.peakMilliamperes - peak) < 1e-9);
        QVERIFY2(std::abs(curve.slowDecaySlope - 0.785) < 5e-4, qPrintable(QString::number(curve.slowDecaySlope)));
        QVERIFY2(std::abs(curve.riseSlope - 7.215) < 5e-4, qPrintable(QString::number(curve.riseSlope)));
        QVERIFY(std::abs(curve.fastDecaySlope - 8.785) < 5e-4);
        QVERIFY(std::abs(curve.bandTop - curve.bandBottom - 12 * peak / 496) < 1e-9);
        const auto slope = [&](int k) {
            return (curve.points[size_t(k) + 1].milliamperes - curve.points[size_t(k)].milliamperes)
                   / (curve.points[size_t(k) + 1].microseconds - curve.points[size_t(k)].microseconds);
        };
        QVERIFY(std::abs(slope(0) - curve.riseSlope) < 1e-9);
        QVERIFY(std::abs(slope(1) + curve.slowDecaySlope) < 1e-9);
        QVERIFY(std::abs(slope(2) + curve.fastDecaySlope) < 1e-9);
        QVERIFY(std::abs(slope(3) + curve.slowDecaySlope) < 1e-9);
        QVERIFY(std::abs(curve.points[2].microseconds - curve.points[1].microseconds - 13.6) < 1e-9);
    }

    // Ticks at round numbers: 1669 to 1692 mA in steps of 5; over seeded
    // spans the step is 1, 2 or 5 times a power of ten, the smallest that
    // keeps to the ticks allowed, and the ticks cover the span.
    void ticksAtRoundNumbers()
    {
        const PlotAxis axis = roundAxis(1669, 1692, 7);
        QCOMPARE(axis.ticks, (std::vector<double>{1665, 1670, 1675, 1680, 1685, 1690, 1695}));
        QCOMPARE(roundAxis(0, 33.3, 8).ticks, (std::vector<double>{0, 5, 10, 15, 20, 25, 30, 35}));
        const PlotAxis widened = roundAxis(2121, 2121, 7);   // no span: widened around it
        QVERIFY(widened.ticks.size() >= 2 && widened.ticks.front() < 2121 && widened.ticks.back() > 2121);

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        for (int k = 0; k < 2000; ++k) {
            const double least = std::pow(10, random.bounded(8.0) - 3) * (random.bounded(2) ? 1 : -1);
            const double most = least + std::pow(10, random.bounded(8.0) - 3);
            const int mostTicks = 3 + random.bounded(10);
            const PlotAxis a = roundAxis(least, most, mostTicks);
            const QString where = QStringLiteral("seed %1: %2 to %3, %4 ticks").arg(seed).arg(least, 0, 'g', 17)
                                      .arg(most, 0, 'g', 17).arg(mostTicks);
            const double power = std::pow(10, std::floor(std::log10(a.step) + 1e-9));
            const double mantissa = a.step / power;
            QVERIFY2(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9,
                     qPrintable(where));
            QVERIFY2(int(a.ticks.size()) <= mostTicks && a.ticks.size() >= 2, qPrintable(where));
            QVERIFY2(a.ticks.front() <= least && a.ticks.back() >= most, qPrintable(where));
            for (double tick : a.ticks)
                QVERIFY2(std::abs(tick / a.step - std::round(tick / a.step)) < 1e-6, qPrintable(where));
            // The next smaller round step needs more ticks.
            const double smaller = std::abs(mantissa - 1) < 1e-9 ? a.step / 2 : std::abs(mantissa - 2) < 1e-9 ? a.step / 2 : a.step * 0.4;
            QVERIFY2(std::ceil(most / smaller - 1e-9) - std::floor(least / smaller + 1e-9) + 1 > mostTicks, qPrintable(where));
        }
    }

    // The plot's curve: the on phase meets the top of the hysteresis window
    // where the rise (V - R I) / L says, unless the blank time is longer;
    // the fast decay meets the bottom; the cycle ends where it began.
    void curveCrossesTheWindow()
    {
        // 24 V, 1.4 ohm, 3 mH, 1.5 A RMS, TOFF 6, 24 clocks, hysteresis 4 + 0:
        //   peak 1.5 * sqrt(2) = 2121.32 mA; window (4 + 0 + 8) * 2121.32 / 496 = 51.322 mA
        //   R I_p = 2.9698 V: slow decay 0.98995 mA/us, 13.6 us: 13.463 mA below the bottom at the start
        //   rise (24 - 2.9698) / 3 mH = 7.0101 mA/us: (51.322 + 13.463) / 7.0101 = 9.2416 us > 1.6 us blank
        const ChopperCurve curve = chopperCurve({{24, 1.4, 3.0, 1.5}, 15e6, 1, 6, 4, 0});
        QVERIFY(std::abs((curve.bandTop + curve.bandBottom) / 2 - 2121.32) < 0.01);
        QVERIFY(std::abs(curve.bandTop - curve.bandBottom - 51.322) < 0.001);
        QVERIFY2(std::abs(curve.onEnds - 9.2416) < 1e-3, qPrintable(QString::number(curve.onEnds)));
        QCOMPARE(curve.points.size(), size_t(5));
        QVERIFY(std::abs(curve.points[1].milliamperes - curve.bandTop) < 1e-9);
        QVERIFY(std::abs(curve.points[3].milliamperes - curve.bandBottom) < 1e-9);
        QVERIFY(std::abs(curve.points.back().milliamperes - curve.points.front().milliamperes) < 1e-9);
        // Fast decay (24 + 2.9698) / 3 mH = 8.9899 mA/us over 51.322 - 13.463 mA: 4.2113 us.
        QVERIFY(std::abs(curve.fastDecayEnds - curve.onEnds - 13.6 - (51.322 - 13.463) / 8.9899) < 1e-3);

        // A low-inductance motor overshoots the window in the blank time.
        const ChopperCurve fast = chopperCurve({{48, 0.5, 0.5, 2.0}, 15e6, 1, 6, 1, -3});
        QCOMPARE(fast.onEnds, 1.6);
        QVERIFY(fast.points[1].milliamperes > fast.bandTop);
    }

    // A unit refused says what is wrong with it, and names each unit taken
    // once: milli for mega plainly, the spellings of a unit not one by one.
    void unitRefusedPlainly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("said");
        QTest::newRow("MH") << "3MH" << int(MotorQuantity::Inductance)
                            << "'3MH' has no unit of inductance: M is mega, m is milli; give mH, µH or H";
        QTest::newRow("mhz") << "15 mhz" << int(MotorQuantity::Frequency)
                             << "'15 mhz' has no unit of frequency: m is milli, M is mega; give Hz, kHz or MHz";
        QTest::newRow("MA") << "600MA" << int(MotorQuantity::Current)
                            << "'600MA' has no unit of current: M is mega, m is milli; give A or mA";
        QTest::newRow("no such unit") << "3 Wb" << int(MotorQuantity::Inductance)
                                      << "'3 Wb' has no unit of inductance: give mH, µH or H";
        QTest::newRow("one unit") << "3 A" << int(MotorQuantity::Resistance) << "'3 A' has no unit of resistance: give ohm";
    }
    void unitRefusedPlainly()
    {
        QFETCH(QString, text);
        QFETCH(int, quantity);
        QString problem;
        QVERIFY(!readMotorQuantity(text, MotorQuantity(quantity), 1, CommandLineSeparators, &problem));
        QTEST(problem, "said");
    }

    // The current of a cycle never goes below zero, whatever the coil and
    // the settings: a decay stops there. Seeded motors and settings, from
    // coils no motor has to the longest off time; the plot's axis, too,
    // starts at 0 or above.
    void curveNeverBelowZero()
    {
        // 48 V, 3 ohm, 0.05 mH at 1 A RMS with an off time of 15: the slow
        // decay falls at 4.24 V / 0.05 mH = 84.9 mA/us for 32.8 us, 2.8 A
        // from a peak of 1.4 A.
        const ChopperCurve tiny = chopperCurve({{48, 3, 0.05, 1.0}, 15e6, 3, 15, 1, -3});
        QVERIFY(std::all_of(tiny.points.begin(), tiny.points.end(),
                            [](const ChopperCurve::Point &p) { return p.milliamperes >= 0; }));
        QVERIFY(std::any_of(tiny.points.begin(), tiny.points.end(),
                            [](const ChopperCurve::Point &p) { return p.milliamperes == 0; }));

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int reachedZero = 0;
        for (int k = 0; k < 5000; ++k) {
            const double supply = 1 + random.bounded(100.0);
            const double ohms = std::pow(10, random.bounded(3.0) - 2);   // 0.01 to 10
            const double amperes = 0.05 + random.bounded(3.0);
            // A supply that drives the peak: the plot draws only such a cycle.
            if (supply <= ohms * amperes * std::sqrt(2.0))
                continue;
            const ChopperCycle cycle{{supply, ohms, std::pow(10, random.bounded(4.0) - 2.5), amperes},
                                     std::pow(10, 6 + random.bounded(1.5)),
                                     random.bounded(4),
                                     1 + random.bounded(15),
                                     1 + random.bounded(8),
                                     -3 + random.bounded(16)};
            const ChopperCurve curve = chopperCurve(cycle);
            const QString where = QStringLiteral("seed %1, cycle %2: %3 V, %4 ohm, %5 mH, %6 A")
                                      .arg(seed).arg(k).arg(supply).arg(ohms).arg(cycle.motor.inductanceMillihenries)
                                      .arg(amperes);
            double lowest = HUGE_VAL;
            for (const ChopperCurve::Point &p : curve.points)
                lowest = std::min(lowest, p.milliamperes);
            QVERIFY2(lowest >= 0, qPrintable(where + QStringLiteral(": %1 mA").arg(lowest)));
            reachedZero += lowest == 0;
            const std::optional<ChopperPlotFrame> frame = chopperPlotFrame({curve});
            QVERIFY2(frame && frame->current.least >= 0, qPrintable(where));
        }
        QVERIFY(reachedZero > 50);   // the seeds reach what is held at zero
    }

    // "The chip cannot hold this motor" is said where it is true: no blank
    // time, no off time and no supply that drives the current bring h into
    // the chip's range; where it is not said, the shortest settings at the
    // least supply do. The motors of the workshop, then seeded motors.
    void chipCannotHoldWhereItCannot()
    {
        const auto cannotHold = [](const ChopperTuning &t) {
            return t.warning().startsWith(QStringLiteral("The chip cannot hold this motor: "));
        };
        SettingsModel model;
        QString problem;
        // 0.05 mH, 0.3 ohm: its slow decay alone, at toff 1, needs 15 steps.
        const std::optional<ChopperTuning> tiny = proposeTuning(model, {48, 0.3, 0.05, 2.0}, {}, &problem);
        QVERIFY2(tiny, qPrintable(problem));   // still tuned
        QVERIFY2(cannotHold(*tiny), qPrintable(tiny->warning()));
        QVERIFY2(tiny->warning().contains(QStringLiteral("a coil of 0.05 mH and 0.3 ohm needs a hysteresis of 15 "
                                                         "steps even at the shortest blank time and off time")),
                 qPrintable(tiny->warning()));
        // 0.4 mH, h = 51: a lower supply brings it in (adviceFollowed).
        const std::optional<ChopperTuning> low = proposeTuning(model, {48, 0.3, 0.4, 2.0}, {}, &problem);
        QVERIFY(low && low->timing.beyondRange() && !cannotHold(*low));

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int said = 0, notSaid = 0;
        for (int k = 0; k < 600; ++k) {
            const MotorConstants motor{6 + random.bounded(60.0), 0.05 + random.bounded(4.0),
                                       0.05 + random.bounded(1.0), 0.2 + random.bounded(2.5)};
            TuningOptions options;
            options.blankClocks = BlankClockItems[random.bounded(4)];
            const std::optional<ChopperTuning> t = proposeTuning(model, motor, options, &problem);
            if (!t || !t->timing.beyondRange())
                continue;
            const QString where = QStringLiteral("seed %1: %2 V, %3 ohm, %4 mH, %5 A: %6")
                                      .arg(seed).arg(motor.supplyVolts).arg(motor.resistanceOhms)
                                      .arg(motor.inductanceMillihenries).arg(motor.currentAmperes).arg(t->warning());
            // The least h over every blank time, every off time and supplies
            // from just above R * I_peak.
            int least = 1000000;
            for (int blank : BlankClockItems) {
                for (int offTime = 1; offTime <= 15; ++offTime) {
                    for (double above : {1.0000001, 1.01, 1.5}) {
                        MotorConstants m = motor;
                        m.supplyVolts = motor.resistanceOhms * t->runAmperes * std::sqrt(2.0) * above;
                        TuningOptions o = options;
                        o.blankClocks = blank;
                        o.chopperHertz = std::max(std::ceil(15e6 / (128.0 * offTime + 96)), 1000.0);
                        const ChopperTiming timing = chopperTiming(m, o, t->runAmperes);
                        QVERIFY2(timing.offTime == offTime, qPrintable(where));
                        least = std::min(least, timing.hysteresisSteps);
                    }
                }
            }
            QVERIFY2(cannotHold(*t) == (least > HysteresisStepsMost), qPrintable(where + QStringLiteral(" (least %1)").arg(least)));
            (cannotHold(*t) ? said : notSaid)++;
        }
        QVERIFY(said > 10 && notSaid > 10);
    }

    // The window's settings that draw no cycle say why.
    void noCycleSaysWhy()
    {
        SettingsModel model;   // starts with the driver off
        model.editSpin(model.offTime, 4);
        QString why;
        QVERIFY(modelCycle(model, {24, 1.4, 3, 1.2}, 15e6, &why));
        QVERIFY(why.isEmpty());
        model.pickItem(model.chopperMode, 1);
        QVERIFY(!modelCycle(model, {24, 1.4, 3, 1.2}, 15e6, &why));
        QCOMPARE(why, QStringLiteral("constant off time: the plot draws spreadCycle"));
        model.editSpin(model.offTime, 0);
        QVERIFY(!modelCycle(model, {24, 1.4, 3, 1.2}, 15e6, &why));
        QCOMPARE(why, QStringLiteral("off time 0: the driver is off"));
    }
};

QTEST_APPLESS_MAIN(TestTuning)
#include "test_tuning.moc"
