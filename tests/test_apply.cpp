// A completed read redraws every control from the board's words.

#include "link/protocol.h"
#include "register/tmc_register.h"
#include "support/board_fixture.h"
#include "support/user_edits.h"
#include "support/window_snapshot.h"
#include "settings/regional.h"

#include <QRandomGenerator>
#include <QSignalSpy>

namespace {

// Stages the words as the register lines of a read do, then completes it.
void ApplyRead(TForm1 &form, const QStringList &words)
{
    for (int i = 0; i < DATA_PAKETS; ++i)
        form.TMP_TMC_REGISTER[i] = static_cast<int32_t>(words[i].toUInt(nullptr, 16));
    form.ApplyReadImage();
}

}  // namespace

class ApplyTest : public QObject
{
    Q_OBJECT

private slots:
    void readingTheStartupImageChangesNothing()
    {
        TForm1 form;
        const QStringList before = WindowSnapshot(form);
        // Every change event a rule is bound to.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QSpinBox *box : form.findChildren<QSpinBox *>())
            spies.push_back(std::make_unique<QSignalSpy>(box, &QSpinBox::valueChanged));
        for (QCheckBox *box : form.findChildren<QCheckBox *>())
            spies.push_back(std::make_unique<QSignalSpy>(box, &QCheckBox::toggled));
        spies.push_back(std::make_unique<QSignalSpy>(form.FloatSpinEdit1, &QDoubleSpinBox::valueChanged));

        ApplyRead(form, {"080180", "0D0005", "0E0000", "000008", "0A0000", "0D0000"});
        QCOMPARE(WindowSnapshot(form), before);
        for (const auto &spy : spies)
            QCOMPARE(spy->count(), 0);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("before");     // user edits before the read
        QTest::addColumn<QStringList>("words");  // the words read
        QTest::addColumn<QString>("expected");

        const auto row = [](const char *name, const char *before, const QStringList &words, const char *expected) {
            QTest::newRow(name) << QString(before) << words << QString(expected);
        };
        const QString w0 = "080180", w1 = "0D0005", w2 = "0E0000", w3 = "000008", w4 = "0A0000", w5 = "0D0000";

        row("drive 20 hold 10 read as 5 and 3", "SpinEdit1=20 SpinEdit2=10", {w0, "0D0005", w2, w3, w4, "0D0003"},
            "SpinEdit1=5 SpinEdit2=3 w1=0D0005 w5=0D0003 Label24=0.342_A");
        row("drive 20 hold 3 read as 8 and 12", "SpinEdit1=20 SpinEdit2=3", {w0, "0D0008", w2, w3, w4, "0D000C"},
            "SpinEdit1=8 SpinEdit2=8 w1=0D0008 w5=0D0008");
        // The hold scale read equals the one shown but exceeds the drive scale read.
        row("drive 20 hold 10 read as 5 and 10", "SpinEdit1=20 SpinEdit2=10", {w0, "0D0005", w2, w3, w4, "0D000A"},
            "SpinEdit1=5 SpinEdit2=5 w1=0D0005 w5=0D0005 Label24=0.513_A");
        row("spreadCycle HEND 2 after SpinEdit5 4", "SpinEdit5=4", {"080100", w1, w2, w3, w4, w5},
            "SpinEdit5=-1 w0=080100 T0=080100 T1=080380");
        row("constant off time into a spreadCycle window", "ComboBox9=2 SpinEdit6=5",
            {"085A93", w1, w2, w3, w4, w5},
            "ComboBox7=1 ComboBox10=9 CheckBox5.checked=1 SpinEdit5=2 ComboBox9=2 SpinEdit6=5 ComboBox10.shown=1 "
            "ComboBox9.shown=0 SpinEdit6.shown=0 CheckBox5.enabled=1 Label11=Fast_Decay_Time "
            "Label12=Sine_Wave_Offset w0=085A93 T1=085A90 T0=0811C0 SpinEdit4=3 Label25.shown=0");
        row("spreadCycle into a constant off time window", "ComboBox7=1 ComboBox10=12 CheckBox5=1 SpinEdit5=6",
            {"09B8E1", w1, w2, w3, w4, w5},
            "ComboBox7=0 ComboBox9=3 SpinEdit6=7 SpinEdit5=-2 ComboBox10=12 CheckBox5.checked=1 ComboBox8=3 "
            "CheckBox4.checked=1 SpinEdit4=1 w0=09B8E1 T0=0818E0 T1=081CC0 Label11=Hysteresis_DEC");
        row("SGT 0x40", "", {w0, "0D4005", w2, w3, w4, "0D4000"}, "SpinEdit3=-64 w1=0D4005 w5=0D4000");
        row("SGT 0x3F", "", {w0, "0D3F05", w2, w3, w4, "0D3F00"}, "SpinEdit3=63");
        row("SGT 0x7F and no filter", "", {w0, "0C7F05", w2, w3, w4, "0C7F00"}, "SpinEdit3=-1 CheckBox3.checked=0");
        row("TOFF 1", "", {"080181", w1, w2, w3, w4, w5}, "SpinEdit4=1 Label25.shown=0 Label27.shown=0");
        row("TOFF 0", "SpinEdit4=5", {w0, w1, w2, w3, w4, w5}, "SpinEdit4=0 Label25.shown=1 Label27.shown=1");
        row("DISS2G 1", "", {w0, w1, "0E0700", w3, w4, w5},
            "CheckBox2.checked=0 ComboBox4.enabled=0 ComboBox4=3 w2=0E0700");
        row("slopes and sense voltage", "", {w0, w1, "0E9040", w3, w4, w5},
            "ComboBox5=2 ComboBox6=1 ComboBox2=1 w2=0E9040 Label14=0.387_A");
        row("MRES 4 with INTPOL", "", {w0, w1, w2, "000204", w4, w5},
            "ComboBox3=4 CheckBox1.checked=1 CheckBox1.enabled=1 w3=000204");
        row("MRES 2 with INTPOL", "", {w0, w1, w2, "000202", w4, w5},
            "ComboBox3=6 CheckBox1.checked=1 CheckBox1.enabled=0 w3=000202");
        row("MRES 0", "", {w0, w1, w2, "000000", w4, w5}, "ComboBox3=8");
        row("MRES 9 selects nothing", "ComboBox3=3", {w0, w1, w2, "000009", w4, w5}, "ComboBox3=-1 w3=000009");
        row("MRES 12 keeps the item", "ComboBox3=3", {w0, w1, w2, "00000C", w4, w5}, "ComboBox3=3 w3=00000C");
        row("CHOPCONF without bit 19", "", {"000180", w1, w2, w3, w4, w5}, "w0=080180");
        row("DEDGE and SMARTEN pass through", "", {w0, w1, w2, "000108", "0AE36F", w5}, "w3=000108 w4=0AE36F");
        row("bits above 23", "", {"FF180180", w1, "7E0E0000", w3, "FF0A0000", w5},
            "w0=180180 w2=0E0000 w4=FF0A0000");
        row("word 5 keeps its own bits", "", {w0, "0D2005", w2, w3, w4, "0C0003"}, "w5=0C0003 w1=0D2005");
    }

    void decode()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, words);
        QFETCH(QString, expected);
        TForm1 form;
        for (const QString &edit : before.split(u' ', Qt::SkipEmptyParts))
            UserEdit(form, edit);
        ApplyRead(form, words);
        ExpectState(form, expected);
    }

    // Random board images read over the line and written back.
    void roundTripOverTheLine()
    {
        BoardFixture f;
        QVERIFY(f.started);
        f.Connect();
        QVERIFY(f.form.CONNECTED);
        QVERIFY(f.WaitIdle());
        TForm1 &form = f.form;
        const int32_t address[DATA_PAKETS] = {M_CHOPCONF, M_SGCSCONF, M_DRVCONF, M_DRVCTRL, M_SMARTEN, M_CURHOLD};
        // Seeds 1 to 200; ROUND_TRIP_SEEDS=N runs 1 to N, ROUND_TRIP_SEEDS=A-B
        // runs A to B (CTest spreads the 200 over several runs side by side).
        int firstSeed = 1, lastSeed = 200;
        const QString range = qEnvironmentVariable("ROUND_TRIP_SEEDS");
        if (!range.isEmpty()) {
            bool firstOk = true, lastOk = false;
            if (range.contains(u'-'))
                firstSeed = range.section(u'-', 0, 0).toInt(&firstOk);
            lastSeed = range.section(u'-', -1).toInt(&lastOk);
            QVERIFY2(firstOk && lastOk && firstSeed >= 1 && firstSeed <= lastSeed,
                     qPrintable("ROUND_TRIP_SEEDS is N or A-B, not " + range));
        }

        for (int seed = firstSeed; seed <= lastSeed; ++seed) {
            QRandomGenerator random(static_cast<quint32>(seed));
            std::array<uint32_t, 6> words;
            for (int i = 0; i < DATA_PAKETS; ++i)
                words[i] = static_cast<uint32_t>(address[i]) | random.bounded(1u << 17);
            words[3] = random.bounded(1u << 20);
            if (seed % 8 == 0) {
                // Bits above the datagram in the words whose rules always run.
                for (int i : {0, 2, 4})
                    words[i] |= random.generate() & 0xFFF00000u;
            }
            const int ohms = static_cast<int>(random.bounded(10, 151));
            const std::string id = "Board " + std::to_string(random.generate());
            const int mresBefore = form.ComboBox3->currentIndex();

            QString words_text;
            for (uint32_t w : words)
                words_text += Hex(static_cast<int32_t>(w)) + u' ';
            const auto where = [&] { return QStringLiteral("seed %1, words %2").arg(seed).arg(words_text); };

            f.board->SetWords(words);
            f.board->SetId(id);
            f.board->SetResistor(QString::number(ohms / 1000.0, 'f', 3).toStdString());
            form.Button4->click();
            QVERIFY2(f.WaitIdle(), qPrintable(where()));

            // The image: the words read, but for the listed differences.
            const auto field = [&](int i, int32_t bits) { return FieldValue(static_cast<int32_t>(words[i]), bits); };
            const int drive = field(1, B_CS);
            const int hold = std::min(field(5, B_CS), drive);
            const uint32_t expectedImage[DATA_PAKETS] = {
                (words[0] & 0xFFFFFF) | 0x80000, words[1], words[2] & 0xFFFFFF, words[3], words[4],
                (words[5] & ~static_cast<uint32_t>(B_CS)) | static_cast<uint32_t>(hold)};
            for (int i = 0; i < DATA_PAKETS; ++i)
                QVERIFY2(static_cast<uint32_t>(form.RegisterImage()[i]) == expectedImage[i],
                         qPrintable(where() + QStringLiteral(": word %1 is %2").arg(i).arg(Hex(form.RegisterImage()[i]))));

            // Every control shows its field.
            const int mode = field(0, B_CHM);
            const int sgt = field(1, B_SGT);
            const int mres = field(3, B_MRES);
            const int expectedMres = mres <= 8 ? 8 - mres : (mres == 9 ? -1 : mresBefore);
            const QList<std::pair<const char *, int>> checks = {
                {"ComboBox7", form.ComboBox7->currentIndex() - mode},
                {"ComboBox8", form.ComboBox8->currentIndex() - field(0, B_TBL)},
                {"CheckBox4", int(form.CheckBox4->isChecked()) - field(0, B_RNDTF)},
                {"SpinEdit4", form.SpinEdit4->value() - field(0, B_TOFF)},
                {"SpinEdit5", form.SpinEdit5->value() - (field(0, B_HEND) - 3)},
                {"mode fields", mode == 0 ? (form.ComboBox9->currentIndex() - field(0, B_HDEC))
                                                + (form.SpinEdit6->value() - field(0, B_HSTRT) - 1)
                                          : (form.ComboBox10->currentIndex()
                                             - (field(0, B_HSTRT) | (field(0, B_HDEC0) << 3)))
                                                + (int(form.CheckBox5->isChecked()) - field(0, B_FDMODE))},
                {"mode controls", int(form.ComboBox10->isVisibleTo(&form)) - mode},
                {"Label25", int(form.Label25->isVisibleTo(&form)) - int(field(0, B_TOFF) == 0)},
                {"SpinEdit1", form.SpinEdit1->value() - drive},
                {"SpinEdit2", form.SpinEdit2->value() - hold},
                {"SpinEdit3", form.SpinEdit3->value() - (sgt > 63 ? sgt - 128 : sgt)},
                {"CheckBox3", int(form.CheckBox3->isChecked()) - field(1, B_SFILT)},
                {"CheckBox2", int(form.CheckBox2->isChecked()) - int(field(2, B_DISS2G) == 0)},
                {"ComboBox4 enabled", int(form.ComboBox4->isEnabled()) - int(field(2, B_DISS2G) == 0)},
                {"ComboBox2", form.ComboBox2->currentIndex() - field(2, B_VSENSE)},
                {"ComboBox4", form.ComboBox4->currentIndex() - field(2, B_TS2G)},
                {"ComboBox5", form.ComboBox5->currentIndex() - field(2, B_SLPH)},
                {"ComboBox6", form.ComboBox6->currentIndex() - field(2, B_SLPL)},
                {"CheckBox1", int(form.CheckBox1->isChecked()) - field(3, B_INTPOL)},
                {"CheckBox1 enabled", int(form.CheckBox1->isEnabled()) - int(mres == 4)},
                {"ComboBox3", form.ComboBox3->currentIndex() - expectedMres},
                {"sense resistor", qRound(form.FloatSpinEdit1->value() * 1000) - ohms},
            };
            for (const auto &[name, difference] : checks)
                QVERIFY2(difference == 0, qPrintable(where() + QStringLiteral(": ") + name));
            QCOMPARE(form.Edit1->text(), QString::fromStdString(id));
            const int32_t shadow = form.Settings().TEMPCHOPCONF[mode];
            QVERIFY2((shadow & B_MODE_FIELDS) == (form.RegisterImage()[0] & B_MODE_FIELDS), qPrintable(where()));

            // Written back, the board receives exactly the image.
            f.board->ClearRecord();
            f.answers.clear();
            form.Button3->click();
            QVERIFY2(f.WaitIdle(), qPrintable(where()));
            QList<QByteArray> expected = {IdentificationCommand(form.Edit1->text()),
                                          SenseResistorCommand(form.FloatSpinEdit1->value(), DecimalSeparator())};
            for (int i = 0; i < DATA_PAKETS; ++i)
                expected << RegisterCommand(i, static_cast<int32_t>(expectedImage[i]));
            QCOMPARE(f.Commands(), expected);
            QCOMPARE(f.answers.texts(), QStringList{"stored new driver setting"});
        }
    }
};

QTEST_MAIN(ApplyTest)
#include "test_apply.moc"
