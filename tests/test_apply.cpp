// A completed read redraws every control from the board's words.

#include "link/protocol.h"
#include "register/tmc_register.h"
#include "support/board_fixture.h"
#include "support/board_states.h"
#include "support/read_reply.h"
#include "support/user_edits.h"
#include "support/window_controls.h"
#include "support/window_snapshot.h"
#include "settings/regional.h"

#include <QRandomGenerator>
#include <QSignalSpy>

namespace {

// A completed read of the words, the identification and the sense resistor
// as the window holds them.
void applyRead(SettingsWindow &form, const QStringList &words)
{
    std::array<int32_t, WordCount> read{};
    // The words are parsed as unsigned and then cast, because a word such as FF180180 lies above
    // the largest int32_t and toInt would fail on it and give 0. The list must hold an entry for
    // every one of the WordCount words.
    for (int i = 0; i < WordCount; ++i)
        read[size_t(i)] = static_cast<int32_t>(words[i].toUInt(nullptr, 16));
    feedRead(form, read);
}

}  // namespace

// The window is judged from outside, by its controls and its register image. One test feeds it the
// startup image, one walks the table in decode_data, and one sends random board states over a line
// to a virtual board, reads them and writes them back.
class ApplyTest : public QObject
{
    Q_OBJECT

private slots:
    void readingTheStartupImageChangesNothing()
    {
        SettingsWindow form;
        const WindowControls c(form);
        const QStringList before = windowSnapshot(form);
        // Every change event a rule is bound to.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // The spies are made after the window, so the signals of its construction are not counted.
        // They are held by pointer because a QSignalSpy cannot be copied or moved when the vector
        // grows.
        for (QSpinBox *box : form.findChildren<QSpinBox *>())
            spies.push_back(std::make_unique<QSignalSpy>(box, &QSpinBox::valueChanged));
        for (QCheckBox *box : form.findChildren<QCheckBox *>())
            spies.push_back(std::make_unique<QSignalSpy>(box, &QCheckBox::toggled));
        spies.push_back(std::make_unique<QSignalSpy>(c.senseResistorSpinBox, &QDoubleSpinBox::valueChanged));

        applyRead(form, {"080180", "0D0005", "0E0000", "000008", "0A0000", "0D0000"});
        QCOMPARE(windowSnapshot(form), before);
        // The snapshot alone would miss a control that changed and changed back: a box going from
        // 5 to 0 and to 5 again leaves the snapshot equal but counts two signals.
        for (const auto &spy : spies)
            QCOMPARE(spy->count(), 0);
    }

    // The column names and types must match the QFETCH lines of decode. The edits are separated by
    // blanks, and so are the expectations, so a blank inside an expected text is written as an
    // underscore, as in 0.342_A.
    void decode_data()
    {
        QTest::addColumn<QString>("before");     // user edits before the read
        QTest::addColumn<QStringList>("words");  // the words read
        QTest::addColumn<QString>("expected");

        const auto row = [](const char *name, const char *before, const QStringList &words, const char *expected) {
            QTest::newRow(name) << QString(before) << words << QString(expected);
        };
        const QString w0 = "080180", w1 = "0D0005", w2 = "0E0000", w3 = "000008", w4 = "0A0000", w5 = "0D0000";

        // The low five bits of words 1 and 5 are the two scales. The hold current goes with the
        // scale plus one: 0.342 A at scale 3 here and 0.513 A at scale 5 two rows down stand as 4
        // to 6.
        row("drive 20 hold 10 read as 5 and 3", "driveScaleSpinBox=20 holdScaleSpinBox=10", {w0, "0D0005", w2, w3, w4, "0D0003"},
            "driveScaleSpinBox=5 holdScaleSpinBox=3 w1=0D0005 w5=0D0003 holdRmsLabel=0.342_A");
        // A hold scale above the drive scale read: the box shows the drive
        // scale in its place, word 5 keeps the board's.
        row("drive 20 hold 3 read as 8 and 12", "driveScaleSpinBox=20 holdScaleSpinBox=3", {w0, "0D0008", w2, w3, w4, "0D000C"},
            "driveScaleSpinBox=8 holdScaleSpinBox=8 w1=0D0008 w5=0D000C");
        // The hold scale read equals the one shown but exceeds the drive scale read.
        row("drive 20 hold 10 read as 5 and 10", "driveScaleSpinBox=20 holdScaleSpinBox=10", {w0, "0D0005", w2, w3, w4, "0D000A"},
            "driveScaleSpinBox=5 holdScaleSpinBox=5 w1=0D0005 w5=0D000A holdRmsLabel=0.513_A");
        row("spreadCycle HEND 2 after hysteresisEndSpinBox 4", "hysteresisEndSpinBox=4", {"080100", w1, w2, w3, w4, w5},
            "hysteresisEndSpinBox=-1 w0=080100 T0=080100 T1=080380");
        // In 085A93 bits 6 to 4 are 1 and bit 11 is set, so the fast decay time is 1 + 8 = 9; bits
        // 10 to 7 are 5, shown as 5 - 3 = 2. The two hysteresis edits made before the read stay in
        // their hidden boxes, as this mode has no fields of their own for them.
        row("constant off time into a spreadCycle window", "hysteresisDecrementComboBox=2 hysteresisStartSpinBox=5",
            {"085A93", w1, w2, w3, w4, w5},
            "chopperModeComboBox=1 fastDecayTimeComboBox=9 comparatorOffCheckBox.checked=1 hysteresisEndSpinBox=2 hysteresisDecrementComboBox=2 hysteresisStartSpinBox=5 fastDecayTimeComboBox.shown=1 "
            "hysteresisDecrementComboBox.shown=0 hysteresisStartSpinBox.shown=0 comparatorOffCheckBox.enabled=1 hysteresisDecrementLabel=Fast_Decay_Time "
            "hysteresisEndLabel=Sine_Wave_Offset w0=085A93 T1=085A90 T0=0811C0 offTimeSpinBox=3 driverOffLabel.shown=0");
        // The other way round: in 09B8E1 bits 12 and 11 give decrement 3, bits 6 to 4 are 6 and
        // shown as 7, and bits 10 to 7 are 1 and shown as -2. The fast decay time 12 and the
        // comparator box keep the user's edits, since a spreadCycle word says nothing about them.
        row("spreadCycle into a constant off time window", "chopperModeComboBox=1 fastDecayTimeComboBox=12 comparatorOffCheckBox=1 hysteresisEndSpinBox=6",
            {"09B8E1", w1, w2, w3, w4, w5},
            "chopperModeComboBox=0 hysteresisDecrementComboBox=3 hysteresisStartSpinBox=7 hysteresisEndSpinBox=-2 fastDecayTimeComboBox=12 comparatorOffCheckBox.checked=1 blankTimeComboBox=3 "
            "randomOffTimeCheckBox.checked=1 offTimeSpinBox=1 w0=09B8E1 T0=0818E0 T1=081CC0 hysteresisDecrementLabel=Hysteresis_DEC");
        // The threshold is a seven-bit two's complement number: 0x40 is 64, and 64 - 128 gives
        // -64, the lowest value. The next two rows take the highest, 63, and 0x7F, which is 127 -
        // 128 = -1.
        row("SGT 0x40", "", {w0, "0D4005", w2, w3, w4, "0D4000"}, "stallGuardThresholdSpinBox=-64 w1=0D4005 w5=0D4000");
        row("SGT 0x3F", "", {w0, "0D3F05", w2, w3, w4, "0D3F00"}, "stallGuardThresholdSpinBox=63");
        row("SGT 0x7F and no filter", "", {w0, "0C7F05", w2, w3, w4, "0C7F00"}, "stallGuardThresholdSpinBox=-1 stallGuardFilterCheckBox.checked=0");
        row("TOFF 1", "", {"080181", w1, w2, w3, w4, w5}, "offTimeSpinBox=1 driverOffLabel.shown=0 driverOffHintLabel.shown=0");
        row("TOFF 0", "offTimeSpinBox=5", {w0, w1, w2, w3, w4, w5}, "offTimeSpinBox=0 driverOffLabel.shown=1 driverOffHintLabel.shown=1");
        row("DISS2G 1", "", {w0, w1, "0E0700", w3, w4, w5},
            "shortProtectionCheckBox.checked=0 shortDelayComboBox.enabled=0 shortDelayComboBox=3 w2=0E0700");
        row("slopes and sense voltage", "", {w0, w1, "0E9040", w3, w4, w5},
            "highSideSlopeComboBox=2 lowSideSlopeComboBox=1 senseVoltageComboBox=1 w2=0E9040 drivePeakLabel=0.387_A");
        row("MRES 4 with INTPOL", "", {w0, w1, w2, "000204", w4, w5},
            "resolutionComboBox=4 interpolationCheckBox.checked=1 interpolationCheckBox.enabled=1 w3=000204");
        // The list runs opposite to the field, index = 8 - field, so 2 selects index 6.
        // Interpolation stays checked as the word has it, but the box can be used at field value 4
        // alone.
        row("MRES 2 with INTPOL", "", {w0, w1, w2, "000202", w4, w5},
            "resolutionComboBox=6 interpolationCheckBox.checked=1 interpolationCheckBox.enabled=0 w3=000202");
        row("MRES 0", "", {w0, w1, w2, "000000", w4, w5}, "resolutionComboBox=8");
        // 9 to 15 alike select no resolution, not the one held before: the
        // list shows the field after its items.
        row("MRES 9 selects nothing", "resolutionComboBox=3", {w0, w1, w2, "000009", w4, w5},
            "resolutionComboBox=9 resolutionComboBox.text=9_(no_step_resolution) w3=000009");
        row("MRES 12 selects nothing", "resolutionComboBox=3", {w0, w1, w2, "00000C", w4, w5},
            "resolutionComboBox=9 resolutionComboBox.text=12_(no_step_resolution) w3=00000C");
        row("MRES 15 selects nothing", "resolutionComboBox=8", {w0, w1, w2, "00000F", w4, w5},
            "resolutionComboBox=9 resolutionComboBox.text=15_(no_step_resolution) w3=00000F");
        row("CHOPCONF without bit 19", "", {"000180", w1, w2, w3, w4, w5}, "w0=080180");
        row("DEDGE and SMARTEN pass through", "", {w0, w1, w2, "000108", "0AE36F", w5}, "w3=000108 w4=0AE36F");
        // A board's bits above the datagram are its own: they stay.
        row("bits above 23", "", {"FF180180", w1, "7E0E0000", w3, "FF0A0000", w5},
            "w0=FF180180 w2=7E0E0000 w4=FF0A0000");
        // Words 1 and 5 both carry a threshold and a filter bit. They differ here, and the read
        // must not copy word 1's into word 5, or a write would send the board something it did not
        // hold.
        row("word 5 keeps its own bits", "", {w0, "0D2005", w2, w3, w4, "0C0003"}, "w5=0C0003 w1=0D2005");
    }

    // Every row has its own window. The edits come before the read, so a control that the read
    // failed to redraw would still show the edit and the comparison would catch it.
    void decode()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, words);
        QFETCH(QString, expected);
        SettingsWindow form;
        for (const QString &edit : before.split(u' ', Qt::SkipEmptyParts))
            userEdit(form, edit);
        applyRead(form, words);
        expectState(form, expected);
    }

    // Random board images read over the line and written back.
    void roundTripOverTheLine()
    {
        BoardFixture f;
        QVERIFY(f.started);
        f.connect();
        QVERIFY(f.form.isConnected());
        QVERIFY(f.waitIdle());
        SettingsWindow &form = f.form;
        const WindowControls &c = f.controls;
        // Seeds 1 to 200; ROUND_TRIP_SEEDS=N runs 1 to N, ROUND_TRIP_SEEDS=A-B
        // runs A to B (CTest spreads the 200 over several runs side by side).
        int firstSeed = 1, lastSeed = 200;
        const QString range = qEnvironmentVariable("ROUND_TRIP_SEEDS");
        if (!range.isEmpty()) {
            // firstOk starts true because a plain N leaves firstSeed at 1, while lastOk must be
            // earned by a number. So 40 runs 1 to 40 and 51-100 runs 51 to 100; "5-" and "-5" each
            // have an empty part, which does not convert and is refused.
            bool firstOk = true, lastOk = false;
            if (range.contains(u'-'))
                firstSeed = range.section(u'-', 0, 0).toInt(&firstOk);
            lastSeed = range.section(u'-', -1).toInt(&lastOk);
            QVERIFY2(firstOk && lastOk && firstSeed >= 1 && firstSeed <= lastSeed,
                     qPrintable("ROUND_TRIP_SEEDS is N or A-B, not " + range));
        }

        for (int seed = firstSeed; seed <= lastSeed; ++seed) {
            // The seed alone decides the board's state, so a failing seed 17 can be run by itself
            // with ROUND_TRIP_SEEDS=17-17. The window is the same for the whole loop: every read
            // must also replace what the seed before left in it.
            QRandomGenerator random(static_cast<quint32>(seed));
            const BoardState state = randomBoardState(random);
            const std::array<uint32_t, 6> &words = state.words;
            const auto where = [&] { return QStringLiteral("seed %1, %2").arg(seed).arg(state.text()); };

            state.applyTo(*f.board);
            c.readButton->click();
            QVERIFY2(f.waitIdle(), qPrintable(where()));

            // The image: the words read, every bit, a hold scale above the
            // drive scale and the bits above bit 19 among them.
            const auto field = [&](int i, int32_t bits) { return fieldValue(static_cast<int32_t>(words[i]), bits); };
            const int drive = field(1, CsBits);
            // With drive 5 and hold 10 the box must show 5, with drive 20 and hold 10 it must show
            // 10. The image checked below still has to hold the board's own 10 in both cases.
            const int hold = std::min(field(5, CsBits), drive);   // what the box shows
            const std::array<uint32_t, WordCount> &expectedImage = words;
            for (int i = 0; i < WordCount; ++i)
                QVERIFY2(static_cast<uint32_t>(form.registerImage()[i]) == expectedImage[i],
                         qPrintable(where() + QStringLiteral(": word %1 is %2").arg(i).arg(hex(form.registerImage()[i]))));
            const double ohms = SenseResistor::fromText(state.resistor)->ohms();

            // Every control shows its field.
            const int mode = field(0, ChmBits);
            const int sgt = field(1, SgtBits);
            const int mres = field(3, MresBits);
            const int expectedMres = mres <= 8 ? 8 - mres : 9;   // 9: the field itself, after the items
            // Each entry is a name and the difference between what the control shows and what the
            // field asks for, so 0 means agreement and the name tells which control failed.
            // Visibility is asked relative to the window, which works without the window being on
            // the screen.
            const QList<std::pair<const char *, int>> checks = {
                {"chopperModeComboBox", c.chopperModeComboBox->currentIndex() - mode},
                {"blankTimeComboBox", c.blankTimeComboBox->currentIndex() - field(0, TblBits)},
                {"randomOffTimeCheckBox", int(c.randomOffTimeCheckBox->isChecked()) - field(0, RndtfBits)},
                {"offTimeSpinBox", c.offTimeSpinBox->value() - field(0, ToffBits)},
                {"hysteresisEndSpinBox", c.hysteresisEndSpinBox->value() - (field(0, HendBits) - 3)},
                {"mode fields", mode == 0 ? (c.hysteresisDecrementComboBox->currentIndex() - field(0, HdecBits))
                                                + (c.hysteresisStartSpinBox->value() - field(0, HstrtBits) - 1)
                                          : (c.fastDecayTimeComboBox->currentIndex()
                                             - (field(0, HstrtBits) | (field(0, Hdec0Bits) << 3)))
                                                + (int(c.comparatorOffCheckBox->isChecked()) - field(0, FdmodeBits))},
                {"mode controls", int(c.fastDecayTimeComboBox->isVisibleTo(&form)) - mode},
                {"driverOffLabel", int(c.driverOffLabel->isVisibleTo(&form)) - int(field(0, ToffBits) == 0)},
                {"driveScaleSpinBox", c.driveScaleSpinBox->value() - drive},
                {"holdScaleSpinBox", c.holdScaleSpinBox->value() - hold},
                {"stallGuardThresholdSpinBox", c.stallGuardThresholdSpinBox->value() - (sgt > 63 ? sgt - 128 : sgt)},
                {"stallGuardFilterCheckBox", int(c.stallGuardFilterCheckBox->isChecked()) - field(1, SfiltBits)},
                {"shortProtectionCheckBox", int(c.shortProtectionCheckBox->isChecked()) - int(field(2, Diss2gBits) == 0)},
                {"shortDelayComboBox enabled", int(c.shortDelayComboBox->isEnabled()) - int(field(2, Diss2gBits) == 0)},
                {"senseVoltageComboBox", c.senseVoltageComboBox->currentIndex() - field(2, VsenseBits)},
                {"shortDelayComboBox", c.shortDelayComboBox->currentIndex() - field(2, Ts2gBits)},
                {"highSideSlopeComboBox", c.highSideSlopeComboBox->currentIndex() - field(2, SlphBits)},
                {"lowSideSlopeComboBox", c.lowSideSlopeComboBox->currentIndex() - field(2, SlplBits)},
                {"interpolationCheckBox", int(c.interpolationCheckBox->isChecked()) - field(3, IntpolBits)},
                {"interpolationCheckBox enabled", int(c.interpolationCheckBox->isEnabled()) - int(mres == 4)},
                {"resolutionComboBox", c.resolutionComboBox->currentIndex() - expectedMres},
                {"sense resistor", qRound((c.senseResistorSpinBox->value() - senseResistorBoxValue(ohms)) * 1000)},
            };
            for (const auto &[name, difference] : checks)
                QVERIFY2(difference == 0, qPrintable(where() + QStringLiteral(": ") + name));
            QCOMPARE(form.currentSettings().identification, QByteArray::fromStdString(state.id));
            // The window keeps mode fields for each chopper mode; those of the mode just read must
            // agree with word 0, or switching modes and back would bring up old values.
            const int32_t shadow = form.settings().chopperShadows()[mode];
            QVERIFY2((shadow & ModeFieldBits) == (form.registerImage()[0] & ModeFieldBits), qPrintable(where()));

            // Written back, the board receives exactly the image.
            f.board->clearRecord();
            f.answers.clear();
            c.writeButton->click();
            QVERIFY2(f.waitIdle(), qPrintable(where()));
            // The identification's bytes and the sense resistor as the
            // board gave them, whatever the locale.
            QList<QByteArray> expected = {"ID=\x02" + QByteArray::fromStdString(state.id) + '\r',
                                          "RS=" + QByteArray::fromStdString(state.resistor) + '\r'};
            // The order matters as much as the bytes: identification, sense resistor, then words 0
            // to 5.
            for (int i = 0; i < WordCount; ++i)
                expected << registerCommand(i, static_cast<int32_t>(expectedImage[i]));
            QVERIFY2(f.commands() == expected, qPrintable(where()));
            QCOMPARE(f.answers.texts(), QStringList{"stored new driver setting"});
            QCOMPARE(f.answers.icons(), QList<QMessageBox::Icon>{QMessageBox::Information});
            // The board as it was.
            QVERIFY2(f.board->words() == state.words && f.board->resistor() == state.resistor && f.board->id() == state.id,
                     qPrintable(where()));
        }
    }
};

// The moc file is included after the class because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(ApplyTest)
#include "test_apply.moc"
