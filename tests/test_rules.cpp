// Every setting edits its exact register bits: the change rules of the
// current, chopper, resolution, stallGuard and slope panels, on the settings
// model alone; the window's wiring of them through real widgets; and the
// window and the model giving the same words edit for edit.

#include "register/tmc_register.h"
#include "support/user_edits.h"
#include "ui/form1.h"
#include "settings/regional.h"

#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>


class RulesTest : public QObject
{
    Q_OBJECT

private:
    static void addEditRows(const char *panel, std::initializer_list<std::pair<const char *, const char *>> rows)
    {
        for (const auto &[edits, expected] : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(panel, edits))) << QString(edits) << QString(expected);
    }

private slots:
    void init()
    {
        // The displays are compared with a point as the separator.
        QVERIFY2(DecimalSeparator() == ".", "run under a locale with a decimal point");
    }

    void edits_data()
    {
        QTest::addColumn<QString>("edits");
        QTest::addColumn<QString>("expected");
        // Labels show blanks as "_".
        addEditRows("current", {
            {"ComboBox2=1", "w2=0E0040 Label14=0.387_A Label16=0.274_A Label24=0.045_A w0=080180 w1=0D0005 w5=0D0000"},
            {"SpinEdit1=7", "w1=0D0007 w5=0D0000 Label24=0.085_A"},
            {"SpinEdit1=31", "w1=0D001F Label14=3.875_A Label16=2.740_A"},
            {"SpinEdit1=12 SpinEdit2=10 SpinEdit1=7", "SpinEdit1=10 w1=0D000A w5=0D000A"},
            {"SpinEdit2=8", "SpinEdit2=5 w5=0D0005 w1=0D0005"},
            {"SpinEdit1=20 SpinEdit2=9", "w1=0D0014 w5=0D0009 Label14=2.543_A"},
            {"CheckBox2=0", "w2=0E0400 ComboBox4.enabled=0 ComboBox4=0"},
            {"CheckBox2=0 CheckBox2=1", "w2=0E0000 ComboBox4.enabled=1"},
            {"ComboBox4=3", "w2=0E0300"},
            {"ComboBox4=2 CheckBox2=0", "w2=0E0600 ComboBox4=2"},
            {"FloatSpinEdit1=0.01 ComboBox2=0 SpinEdit1=31", "Label14=29.07_A Label16=20.55_A"},
            {"FloatSpinEdit1=0.097 ComboBox2=1 SpinEdit1=19", "Label14=1_A Label16=0.707_A"},
            {"FloatSpinEdit1=0.15 ComboBox2=1 SpinEdit1=0", "Label14=0.032_A Label16=0.022_A"},
            {"FloatSpinEdit1=0.1", "w0=080180 w1=0D0005 w2=0E0000 w3=000008 w4=0A0000 w5=0D0000"},
            // Back to the first item of each list.
            {"ComboBox2=1 ComboBox2=0", "w2=0E0000 Label14=0.726_A"},
            {"ComboBox4=3 ComboBox4=0", "w2=0E0000"},
        });
        addEditRows("chopper", {
            {"SpinEdit4=1", "w0=080181 Label25.shown=0 Label27.shown=0"},
            {"SpinEdit4=15 SpinEdit4=0", "w0=080180 Label25.shown=1 Label27.shown=1"},
            {"SpinEdit5=-3", "w0=080000 T0=080000 T1=080180"},
            {"SpinEdit5=12", "w0=080780 T0=080780"},
            {"SpinEdit6=1", "w0=080180"},
            {"SpinEdit6=8", "w0=0801F0 T0=0801F0 T1=080180"},
            {"ComboBox9=3", "w0=081980 T0=081980"},
            {"ComboBox8=3", "w0=098180 T0=080180"},
            {"CheckBox4=1", "w0=082180 T0=080180 T1=080180"},
            {"CheckBox4=1 CheckBox4=0", "w0=080180"},
            {"SpinEdit5=4 ComboBox7=1",
             "w0=084180 SpinEdit5=0 T0=080380 T1=080180 ComboBox10.shown=1 ComboBox9.shown=0 CheckBox5.enabled=1 "
             "SpinEdit6.shown=0 Label19.shown=0 Label11=Fast_Decay_Time Label12=Sine_Wave_Offset"},
            {"SpinEdit5=4 ComboBox7=1 ComboBox7=0",
             "w0=080380 SpinEdit5=4 T1=080180 ComboBox10.enabled=0 ComboBox9.enabled=1 SpinEdit6.enabled=1 "
             "Label11=Hysteresis_DEC Label12=Hysteresis_END"},
            {"ComboBox7=1 ComboBox10=7", "w0=0841F0 T1=0801F0"},
            {"ComboBox7=1 ComboBox10=8", "w0=084980 T1=080980"},
            {"ComboBox7=1 ComboBox10=15", "w0=0849F0"},
            {"ComboBox7=1 ComboBox10=15 ComboBox10=2", "w0=0841A0"},
            // Back to the first item of each list.
            {"ComboBox9=2 ComboBox9=0", "w0=080180 T0=080180"},
            {"ComboBox8=2 ComboBox8=0", "w0=080180"},
            {"ComboBox7=1 ComboBox10=9 ComboBox10=0", "w0=084180 T1=080180"},
            {"ComboBox7=1 ComboBox7=0", "w0=080180 ComboBox9.shown=1"},
            {"ComboBox7=1 CheckBox5=1", "w0=085180 T1=081180 T0=080180"},
            // A mode switch keeps TOFF, RNDTF and TBL.
            {"SpinEdit4=5 CheckBox4=1 ComboBox8=2 ComboBox7=1", "w0=096185"},
            // The mode rule run again in the same mode copies the shown
            // value into the other mode's shadow word.
            {"SpinEdit5=4 ComboBox7=0", "T1=080380 w0=080380"},
        });
        addEditRows("step", {
            {"ComboBox3=4", "w3=000004 CheckBox1.enabled=1 CheckBox1.checked=0"},
            {"ComboBox3=4 CheckBox1=1", "w3=000204"},
            {"ComboBox3=4 CheckBox1=1 ComboBox3=5", "w3=000003 CheckBox1.enabled=0 CheckBox1.checked=1"},
            {"ComboBox3=4 CheckBox1=1 ComboBox3=5 ComboBox3=4", "w3=000204"},
            {"ComboBox3=8", "w3=000000"},
            {"SpinEdit3=-1", "w1=0D7F05 w5=0D7F00"},
            {"SpinEdit3=-64", "w1=0D4005"},
            {"SpinEdit3=63", "w1=0D3F05"},
            {"CheckBox3=0", "w1=0C0005 w5=0C0000"},
            {"CheckBox3=0 CheckBox3=1", "w1=0D0005 w5=0D0000"},
            {"SpinEdit2=3 SpinEdit3=5", "w1=0D0505 w5=0D0503"},
            // The drive scale after a threshold edit changes word 1 only.
            {"SpinEdit3=5 SpinEdit1=9", "w1=0D0509 w5=0D0500"},
            {"ComboBox5=3", "w2=0EC000"},
            {"ComboBox6=2", "w2=0E2000"},
            // Back to the first item of each list.
            {"ComboBox3=4 ComboBox3=0", "w3=000008 CheckBox1.enabled=0"},
            {"ComboBox5=3 ComboBox5=0", "w2=0E0000"},
            {"ComboBox6=2 ComboBox6=0", "w2=0E0000"},
        });
    }

    void edits()
    {
        QFETCH(QString, edits);
        QFETCH(QString, expected);
        TSettingsModel form;
        for (const QString &edit : edits.split(u' '))
            UserEdit(form, edit);
        ExpectState(form, expected);
    }

    void wordWithHighBitsLosesThemOnAFieldWrite()
    {
        TSettingsModel form;
        form.TMC_REGISTER[2] = static_cast<int32_t>(0xFFFE0000u);
        UserEdit(form, "ComboBox5=1");
        QCOMPARE(Hex(form.TMC_REGISTER[2]), QStringLiteral("FE4000"));
    }

    void modeRoundTripsRestoreTheOtherModesFields()
    {
        TSettingsModel form;
        for (const char *e : {"ComboBox9=2", "SpinEdit5=7", "SpinEdit6=6"})
            UserEdit(form, e);
        const int32_t spreadCycle = form.TMC_REGISTER[0];
        UserEdit(form, "ComboBox7=1");
        for (const char *e : {"ComboBox10=13", "CheckBox5=1", "SpinEdit5=-2"})
            UserEdit(form, e);
        const int32_t constantOffTime = form.TMC_REGISTER[0];
        UserEdit(form, "ComboBox7=0");
        QCOMPARE(Hex(form.TMC_REGISTER[0]), Hex(spreadCycle));
        QCOMPARE(form.SpinEdit5.value, 7);
        QCOMPARE(form.SpinEdit6.value, 6);
        QCOMPARE(form.ComboBox9.index, 2);
        UserEdit(form, "ComboBox7=1");
        QCOMPARE(Hex(form.TMC_REGISTER[0]), Hex(constantOffTime));
        QCOMPARE(form.SpinEdit5.value, -2);
    }

    // --- Wiring through real widgets -------------------------------------

    void keyboardIntoSpinBoxes()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // With the hold scale at 5, typing 3 into the drive box turns it back
        // to 5 once the entry is committed.
        UserEdit(form, "SpinEdit1=10");
        UserEdit(form, "SpinEdit2=5");
        QLineEdit *drive = form.SpinEdit1->findChild<QLineEdit *>();
        drive->selectAll();
        QTest::keyClicks(form.SpinEdit1, "3");
        QTest::keyClick(form.SpinEdit1, Qt::Key_Return);
        QCOMPARE(form.SpinEdit1->value(), 5);
        QCOMPARE(drive->text(), QStringLiteral("5"));
        QCOMPARE(Hex(form.RegisterImage()[1]), QStringLiteral("0D0005"));

        // Typed values out of range clamp at once; arrows step.
        QLineEdit *toff = form.SpinEdit4->findChild<QLineEdit *>();
        toff->selectAll();
        QTest::keyClicks(form.SpinEdit4, "40");
        QCOMPARE(form.SpinEdit4->value(), 15);
        QCOMPARE(form.RegisterImage()[0] & B_TOFF, 15);
        QTest::keyClick(form.SpinEdit4, Qt::Key_Down);
        QCOMPARE(form.RegisterImage()[0] & B_TOFF, 14);
        QLineEdit *threshold = form.SpinEdit3->findChild<QLineEdit *>();
        threshold->selectAll();
        QTest::keyClicks(form.SpinEdit3, "-1");
        QCOMPARE(Hex(form.RegisterImage()[1]), QStringLiteral("0D7F05"));
        QTest::keyClicks(form.SpinEdit3, "x.");   // ignored
        QCOMPARE(form.SpinEdit3->value(), -1);
    }

    // A value typed into a spin box is the value typed: a rule that runs at
    // a keystroke does not rewrite the box under the keys still to come. A
    // drive scale typed below the hold scale is raised when the entry is
    // committed (Return, or the focus leaving the box).
    void typingGivesTheValueTyped_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("typing");      // the state right after the keys
        QTest::addColumn<QString>("committed");   // and after Return
        QTest::newRow("drive scale above the hold scale")
            << "SpinEdit1=10 SpinEdit2=8" << "SpinEdit1" << "25" << "SpinEdit1=25 w1=0D0019" << "SpinEdit1=25 w1=0D0019";
        QTest::newRow("drive scale below the hold scale")
            << "SpinEdit1=10 SpinEdit2=8" << "SpinEdit1" << "5" << "SpinEdit1=5" << "SpinEdit1=8 w1=0D0008 w5=0D0008";
        QTest::newRow("drive scale below the hold scale, the focus leaving")
            << "SpinEdit1=10 SpinEdit2=8" << "SpinEdit1" << "5\t" << "SpinEdit1=8 w1=0D0008" << "SpinEdit1=8";
        QTest::newRow("hold scale") << "SpinEdit1=20" << "SpinEdit2" << "12" << "SpinEdit2=12 w5=0D000C"
                                    << "SpinEdit2=12";
        QTest::newRow("hold scale above the drive scale")
            << "SpinEdit1=20" << "SpinEdit2" << "25" << "SpinEdit2=20 w5=0D0014" << "SpinEdit2=20";
        QTest::newRow("threshold") << "" << "SpinEdit3" << "-50" << "SpinEdit3=-50 w1=0D4E05" << "SpinEdit3=-50";
        QTest::newRow("off time") << "" << "SpinEdit4" << "12" << "SpinEdit4=12 w0=08018C" << "SpinEdit4=12";
        QTest::newRow("hysteresis end") << "" << "SpinEdit5" << "-3" << "SpinEdit5=-3 w0=080000" << "SpinEdit5=-3";
        QTest::newRow("hysteresis end of two digits") << "" << "SpinEdit5" << "10" << "SpinEdit5=10 w0=080680"
                                                      << "SpinEdit5=10";
        QTest::newRow("hysteresis start") << "" << "SpinEdit6" << "7" << "SpinEdit6=7 w0=0801E0" << "SpinEdit6=7";
    }

    void typingGivesTheValueTyped()
    {
        QFETCH(QString, before);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, typing);
        QFETCH(QString, committed);
        TForm1 form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (const QString &edit : before.split(u' ', Qt::SkipEmptyParts))
            UserEdit(form, edit);
        auto *spin = form.findChild<QSpinBox *>(box);
        spin->setFocus();
        spin->findChild<QLineEdit *>()->selectAll();
        QTest::keyClicks(spin, typed.chopped(typed.endsWith(u'\t') ? 1 : 0));
        if (typed.endsWith(u'\t')) {
            form.Edit1->setFocus();   // as Tab does
            QVERIFY(!spin->hasFocus());
        }
        ExpectState(form, typing);
        QTest::keyClick(spin, Qt::Key_Return);
        ExpectState(form, committed);
    }

    void keyboardIntoTheSenseResistor()
    {
        TForm1 form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QLineEdit *edit = form.FloatSpinEdit1->findChild<QLineEdit *>();
        form.FloatSpinEdit1->setFocus();

        // A value is typed digit by digit without a clamp on the way ("0"
        // lies below the range).
        edit->selectAll();
        QTest::keyClicks(form.FloatSpinEdit1, "0.125");
        QCOMPARE(edit->text(), QStringLiteral("0.125"));
        QCOMPARE(form.FloatSpinEdit1->value(), 0.125);

        edit->selectAll();
        QTest::keyClicks(form.FloatSpinEdit1, "0.2");
        QCOMPARE(form.FloatSpinEdit1->value(), 0.15);
        QCOMPARE(form.Label14->text(), QStringLiteral("0.363 A"));

        // Typed text counts unrounded until the box loses the focus; a comma
        // types the separator too.
        edit->selectAll();
        QTest::keyClicks(form.FloatSpinEdit1, "0,0755");
        QCOMPARE(edit->text(), QStringLiteral("0.0755"));
        QCOMPARE(form.FloatSpinEdit1->value(), 0.0755);
        const QString unrounded = form.Label14->text();
        form.Edit1->setFocus();
        QCOMPARE(form.FloatSpinEdit1->value(), 0.076);
        QCOMPARE(edit->text(), QStringLiteral("0.076"));
        QVERIFY(form.Label14->text() != unrounded);

        // Arrows step by 0.001 within the limits and round.
        form.FloatSpinEdit1->setFocus();
        QTest::keyClick(form.FloatSpinEdit1, Qt::Key_Up);
        QCOMPARE(form.FloatSpinEdit1->value(), 0.077);
        form.FloatSpinEdit1->SetValue(0.0105);
        QCOMPARE(form.FloatSpinEdit1->value(), 0.011);
        form.FloatSpinEdit1->SetValue(0.01);
        QTest::keyClick(form.FloatSpinEdit1, Qt::Key_Down);
        QCOMPARE(form.FloatSpinEdit1->value(), 0.01);

        // Letters are ignored; the image never changes.
        QTest::keyClicks(form.FloatSpinEdit1, "abc");
        QCOMPARE(edit->text(), QStringLiteral("0.010"));
        QCOMPARE(Hex(form.RegisterImage()[1]), QStringLiteral("0D0005"));
    }

    void typingIntoEditableLists()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        UserEdit(form, "ComboBox8=2");
        UserEdit(form, "ComboBox9=1");
        const int32_t before[] = {form.RegisterImage()[0], form.Settings().TEMPCHOPCONF[0], form.Settings().TEMPCHOPCONF[1]};

        // Junk selects no item and changes no bit; its text stays as typed.
        for (QComboBox *list : {form.ComboBox8, form.ComboBox9}) {
            list->lineEdit()->selectAll();
            QTest::keyClicks(list, "junk");
            QCOMPARE(list->currentIndex(), -1);
            QCOMPARE(list->currentText(), QStringLiteral("junk"));
            QCOMPARE(list->count(), 4);
        }
        UserEdit(form, "SpinEdit5=2");   // merges the shadow word into word 0
        QCOMPARE(Hex(form.RegisterImage()[0] & ~B_HEND), Hex(before[0] & ~B_HEND));
        QCOMPARE(Hex(form.Settings().TEMPCHOPCONF[0] & ~B_HEND), Hex(before[1] & ~B_HEND));

        // Text that matches an item selects it.
        form.ComboBox8->lineEdit()->selectAll();
        QTest::keyClicks(form.ComboBox8, "54 clocks");
        QCOMPARE(form.ComboBox8->currentIndex(), 3);
        QCOMPARE(form.RegisterImage()[0] & B_TBL, 3 << 15);

        // Typing into the chopper mode: every index but 0 is constant off time.
        form.ComboBox7->lineEdit()->selectAll();
        QTest::keyClicks(form.ComboBox7, "s");
        QCOMPARE(form.ComboBox7->currentIndex(), -1);
        QVERIFY(form.RegisterImage()[0] & B_CHM);
        QVERIFY(form.ComboBox10->isVisibleTo(&form));
        form.ComboBox7->lineEdit()->selectAll();
        QTest::keyClicks(form.ComboBox7, "spread Cycle");
        QCOMPARE(form.ComboBox7->currentIndex(), 0);
        QVERIFY(!(form.RegisterImage()[0] & B_CHM));
        QCOMPARE(form.RegisterImage()[0] & ~B_TBL & ~B_HEND, before[0] & ~B_TBL & ~B_HEND);
    }

    void clickAndPick()
    {
        TForm1 form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));

        QTest::mouseClick(form.CheckBox4, Qt::LeftButton, {}, form.CheckBox4->rect().center());
        QCOMPARE(Hex(form.RegisterImage()[0]), QStringLiteral("082180"));

        // A pick with the keyboard runs the rule.
        form.ComboBox5->setFocus();
        QTest::keyClick(form.ComboBox5, Qt::Key_Down);
        QCOMPARE(form.ComboBox5->currentIndex(), 1);
        QCOMPARE(Hex(form.RegisterImage()[2]), QStringLiteral("0E4000"));

        // The program selecting an item runs no rule.
        form.ComboBox6->setCurrentIndex(3);
        form.ComboBox3->setCurrentIndex(4);
        form.ComboBox7->setCurrentIndex(1);
        QCOMPARE(Hex(form.RegisterImage()[2]), QStringLiteral("0E4000"));
        QCOMPARE(Hex(form.RegisterImage()[3]), QStringLiteral("000008"));
        QCOMPARE(Hex(form.RegisterImage()[0]), QStringLiteral("082180"));
        QVERIFY(!form.CheckBox1->isEnabled());
    }

    // --- Invariants under random edits ---------------------------------

    void invariantsUnderRandomEdits()
    {
        const QStringList spins = {"SpinEdit1", "SpinEdit2", "SpinEdit3", "SpinEdit4", "SpinEdit5", "SpinEdit6"};
        const QStringList checks = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5"};
        const QStringList lists = {"ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5", "ComboBox6",
                                   "ComboBox7", "ComboBox8", "ComboBox9", "ComboBox10"};
        const int32_t addresses[DATA_PAKETS] = {M_CHOPCONF, M_SGCSCONF, M_DRVCONF, M_DRVCTRL, M_SMARTEN, M_CURHOLD};

        for (quint32 seed = 1; seed <= 40; ++seed) {
            TSettingsModel form;
            QRandomGenerator random(seed);
            QStringList done;
            QString failure;
            const auto fail = [&](const QString &what) {
                if (failure.isEmpty())
                    failure = QStringLiteral("seed %1: %2 after: %3").arg(seed).arg(what, done.join(u' '));
            };
            for (int step = 0; step < 150; ++step) {
                QString edit;
                const int kind = random.bounded(3);
                if (kind == 0) {
                    const QString name = spins[random.bounded(spins.size())];
                    const TSettingsModel::TSpin *spin = ControlOf(form, name).spin;
                    if (!spin->enabled || !spin->shown)
                        continue;   // the user cannot reach it
                    edit = name + '=' + QString::number(random.bounded(spin->minimum, spin->maximum + 1));
                } else if (kind == 1) {
                    const QString name = checks[random.bounded(checks.size())];
                    const TSettingsModel::TCheck *check = ControlOf(form, name).check;
                    if (!check->enabled)
                        continue;   // the user cannot click it
                    edit = name + "=" + (check->checked ? "0" : "1");
                } else {
                    const QString name = lists[random.bounded(lists.size())];
                    const TSettingsModel::TList *list = ControlOf(form, name).list;
                    if (!list->enabled || !list->shown)
                        continue;
                    edit = name + '=' + QString::number(random.bounded(list->count));
                }
                const int32_t before[DATA_PAKETS] = {form.TMC_REGISTER[0], form.TMC_REGISTER[1], form.TMC_REGISTER[2],
                                                     form.TMC_REGISTER[3], form.TMC_REGISTER[4], form.TMC_REGISTER[5]};
                UserEdit(form, edit);
                done << edit;

                for (int i = 0; i < DATA_PAKETS; ++i) {
                    if ((form.TMC_REGISTER[i] & 0xFFFE0000) != addresses[i])
                        fail(QStringLiteral("address or high bits of word %1 = %2").arg(i).arg(Hex(form.TMC_REGISTER[i])));
                }
                if (form.TMC_REGISTER[4] != M_SMARTEN)
                    fail(QStringLiteral("SMARTEN changed"));
                // Only the bits of the edited field (and what it keeps in step) change.
                int32_t allowed[DATA_PAKETS] = {};
                const QString name = edit.section(u'=', 0, 0);
                if (name == "SpinEdit1" || name == "SpinEdit2")
                    allowed[1] = allowed[5] = B_CS;
                else if (name == "SpinEdit3" || name == "CheckBox3")
                    allowed[1] = B_SGT | B_SFILT, allowed[5] = 0xFFFFF;
                else if (name == "ComboBox3" || name == "CheckBox1")
                    allowed[3] = B_MRES | B_INTPOL;
                else if (name == "CheckBox2" || name == "ComboBox4" || name == "ComboBox5" || name == "ComboBox6"
                         || name == "ComboBox2")
                    allowed[2] = B_DISS2G | B_TS2G | B_SLPH | B_SLPL | B_VSENSE;
                else if (name == "ComboBox7")
                    allowed[0] = B_MODE_FIELDS;
                else if (name == "SpinEdit4")
                    allowed[0] = B_TOFF;
                else if (name == "CheckBox4")
                    allowed[0] = B_RNDTF;
                else if (name == "ComboBox8")
                    allowed[0] = B_TBL;
                else
                    allowed[0] = B_HDEC | B_HEND | B_HSTRT;
                for (int i = 0; i < DATA_PAKETS; ++i) {
                    if ((form.TMC_REGISTER[i] ^ before[i]) & ~allowed[i])
                        fail(QStringLiteral("word %1 changed outside the field: %2 -> %3")
                                 .arg(i).arg(Hex(before[i]), Hex(form.TMC_REGISTER[i])));
                }
                if (name == "SpinEdit3" || name == "CheckBox3") {
                    if (form.TMC_REGISTER[5] != ((form.TMC_REGISTER[1] & M_CS) | form.SpinEdit2.value))
                        fail(QStringLiteral("word 5 does not follow word 1"));
                }
                const int mode = form.ComboBox7.index == 0 ? 0 : 1;
                if ((form.TMC_REGISTER[0] & 0x1FF0) != (form.TEMPCHOPCONF[mode] & 0x1FF0))
                    fail(QStringLiteral("word 0 and the shadow word of mode %1 disagree").arg(mode));
                if (((form.TMC_REGISTER[0] & B_CHM) != 0) != (mode == 1))
                    fail(QStringLiteral("CHM does not follow the mode"));
                if (form.SpinEdit2.value > form.SpinEdit1.value)
                    fail(QStringLiteral("hold scale above drive scale"));
                if ((form.TMC_REGISTER[1] & B_CS) != form.SpinEdit1.value
                    || (form.TMC_REGISTER[5] & B_CS) != form.SpinEdit2.value)
                    fail(QStringLiteral("scales and words disagree"));
                if ((form.TMC_REGISTER[3] & B_INTPOL) && (form.TMC_REGISTER[3] & B_MRES) != 4)
                    fail(QStringLiteral("INTPOL set without 16 microsteps"));
                for (int32_t shadow : form.TEMPCHOPCONF) {
                    if (shadow & (B_TBL | B_RNDTF | B_TOFF))
                        fail(QStringLiteral("a shadow word holds TBL, RNDTF or TOFF"));
                }
                if (!failure.isEmpty())
                    QFAIL(qPrintable(failure));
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
        const QStringList spins = {"SpinEdit1", "SpinEdit2", "SpinEdit3", "SpinEdit4", "SpinEdit5", "SpinEdit6"};
        const QStringList checks = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5"};
        const QStringList lists = {"ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5", "ComboBox6",
                                   "ComboBox7", "ComboBox8", "ComboBox9", "ComboBox10"};
        const QStringList labels = {"Label11", "Label12", "Label14", "Label16", "Label19", "Label24", "Label25",
                                    "Label27"};
        for (quint32 seed = 1; seed <= 12; ++seed) {
            TForm1 form;
            TSettingsModel model;
            QRandomGenerator random(seed);
            QStringList done;
            for (int step = 0; step < 120; ++step) {
                const int kind = random.bounded(12);
                if (kind < 3) {
                    const QString name = spins[random.bounded(spins.size())];
                    auto *box = form.findChild<QSpinBox *>(name);
                    const int value = random.bounded(box->minimum() - 3, box->maximum() + 4);
                    if (!box->isEnabled() || !box->isVisibleTo(&form) || std::clamp(value, box->minimum(), box->maximum()) == box->value())
                        continue;   // out of reach, or no change the box reports
                    UserEdit(form, name + '=' + QString::number(value));
                    UserEdit(model, name + '=' + QString::number(value));
                    done << name + '=' + QString::number(value);
                } else if (kind < 5) {
                    const QString name = checks[random.bounded(checks.size())];
                    auto *box = form.findChild<QCheckBox *>(name);
                    if (!box->isEnabled())
                        continue;
                    const QString edit = name + (box->isChecked() ? "=0" : "=1");
                    UserEdit(form, edit);
                    UserEdit(model, edit);
                    done << edit;
                } else if (kind < 8) {
                    const QString name = lists[random.bounded(lists.size())];
                    auto *box = form.findChild<QComboBox *>(name);
                    if (!box->isEnabled() || !box->isVisibleTo(&form))
                        continue;
                    const QString edit = name + '=' + QString::number(random.bounded(box->count()));
                    UserEdit(form, edit);
                    UserEdit(model, edit);
                    done << edit;
                } else if (kind == 8) {
                    // Text typed into an editable list that selects no item:
                    // its rule runs at each key.
                    QComboBox *box = std::array{form.ComboBox7, form.ComboBox8, form.ComboBox9}[random.bounded(3)];
                    if (!box->isEnabled() || !box->isVisibleTo(&form))
                        continue;
                    const QString junk = QStringLiteral("zq#").left(1 + random.bounded(3));
                    box->lineEdit()->selectAll();
                    QTest::keyClicks(box, junk);
                    for (int i = 0; i < junk.size(); ++i)
                        UserEdit(model, box->objectName() + "=-1");
                    done << box->objectName() + '"' + junk + '"';
                } else if (kind == 9) {
                    const double ohms = random.bounded(100, 1600) / 10000.0;
                    form.FloatSpinEdit1->setValue(ohms);
                    model.UserDecimal(model.FloatSpinEdit1, form.FloatSpinEdit1->value());
                    done << QStringLiteral("FloatSpinEdit1=%1").arg(ohms);
                } else {
                    // A read of a board holding random words.
                    std::array<int32_t, DATA_PAKETS> words;
                    for (int32_t &word : words)
                        word = int32_t(random.generate() & (random.bounded(4) == 0 ? 0xFFFFFFFFu : 0xFFFFFu));
                    std::copy(words.begin(), words.end(), form.TMP_TMC_REGISTER.begin());
                    form.ApplyReadImage();
                    model.ApplyReadImage(words);
                    QStringList hex;
                    for (int32_t word : words)
                        hex << Hex(word);
                    done << "read " + hex.join(u',');
                }

                const auto where = [&] { return QStringLiteral("seed %1 after %2").arg(seed).arg(done.join(u' ')); };
                QVERIFY2(Image(form) == Image(model.TMC_REGISTER), qPrintable(where()));
                QVERIFY2(form.Settings().TEMPCHOPCONF == model.TEMPCHOPCONF, qPrintable(where()));
                QVERIFY2(form.FloatSpinEdit1->value() == model.FloatSpinEdit1.value, qPrintable(where()));
                // What each control shows: its value, enabled, shown.
                for (const QString &name : spins + checks + lists) {
                    const QWidget *widget = form.findChild<QWidget *>(name);
                    const auto *spin = qobject_cast<const QSpinBox *>(widget);
                    const auto *check = qobject_cast<const QCheckBox *>(widget);
                    const auto *list = qobject_cast<const QComboBox *>(widget);
                    const int shown = spin ? spin->value() : check ? int(check->isChecked()) : list->currentIndex();
                    const ModelControl m = ControlOf(model, name);
                    const int held = m.spin ? m.spin->value : m.check ? int(m.check->checked) : m.list->index;
                    const bool enabled = m.spin ? m.spin->enabled : m.check ? m.check->enabled : m.list->enabled;
                    const bool visible = m.spin ? m.spin->shown : m.check ? m.check->shown : m.list->shown;
                    QVERIFY2(shown == held && widget->isEnabled() == enabled && widget->isVisibleTo(&form) == visible,
                             qPrintable(name + ", " + where()));
                }
                for (const QString &name : labels) {
                    const auto *label = form.findChild<QLabel *>(name);
                    const TSettingsModel::TLabel &m = *ControlOf(model, name).label;
                    QVERIFY2(label->isVisibleTo(&form) == m.shown && (m.text.isEmpty() || label->text() == m.text),
                             qPrintable(name + ", " + where()));
                }
            }
        }
    }
};

QTEST_MAIN(RulesTest)
#include "test_rules.moc"
