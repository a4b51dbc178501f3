// The history of the settings: steps recorded, merged while typed, taken
// back and made again exactly.

#include "register/tmc_register.h"
#include "settings/settings_format.h"
#include "support/user_edits.h"
#include "ui/edit_history.h"

#include <QRandomGenerator>
#include <QTest>
#include <QUndoStack>

#include <vector>

class EditHistoryTest : public QObject
{
    Q_OBJECT

private slots:
    // The history: no step for an edit that changes nothing, a new step
    // drops the steps undone, and the oldest steps go past the limit.
    void history()
    {
        SettingsModel model;
        EditHistory history(model, [] {});
        QUndoStack &stack = *history.stack();
        const SettingsModel start = model;
        history.record(start, "Nothing");
        QVERIFY(!stack.canUndo());
        userEdit(model, "driveScaleSpinBox=20");
        const SettingsModel drive = model;
        history.record(start, "Drive Current Scale");
        QCOMPARE(stack.undoText(), QStringLiteral("Drive Current Scale"));
        stack.undo();
        QCOMPARE(model, start);
        QCOMPARE(stack.redoText(), QStringLiteral("Drive Current Scale"));
        // An edit that changes nothing keeps what can be redone.
        history.record(model, "Nothing");
        QVERIFY(stack.canRedo());
        userEdit(model, "holdScaleSpinBox=3");
        history.record(start, "Hold Current Scale");
        QVERIFY(!stack.canRedo());
        QCOMPARE(stack.undoText(), QStringLiteral("Hold Current Scale"));

        for (int i = 0; i < EditHistory::StepLimit; ++i) {
            model = i % 2 ? start : drive;
            history.record(i % 2 ? drive : start, QString::number(i));
        }
        QCOMPARE(stack.count(), EditHistory::StepLimit);
        while (stack.canUndo())
            stack.undo();
        QCOMPARE(stack.redoText(), QStringLiteral("0"));
    }

    // A step still being typed takes the keys that follow into it, and is
    // gone when the typing ends where it began.
    void typedStep()
    {
        SettingsModel model;
        EditHistory history(model, [] {});
        QUndoStack &stack = *history.stack();
        const QObject box;
        const SettingsModel start = model;
        const auto type = [&](int value) {
            const SettingsModel before = model;
            model.editSpin(model.driveScale, value, true);
            history.record(before, "Drive Current Scale", &box, true);
        };
        type(7);
        type(17);
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.undoText(), QStringLiteral("Drive Current Scale"));
        type(start.driveScale.value);
        QCOMPARE(stack.count(), 0);
        type(9);
        history.commit(&box);
        type(12);   // after the commit: a step of its own
        QCOMPARE(stack.count(), 2);
        stack.undo();
        QCOMPARE(model.driveScale.value, 9);
    }

    // Undo and redo retrace a random session step for step: each undo gives
    // back the whole state before the step (words, shadow words, every
    // control, captions, the identification and its bytes), each redo the
    // state after it. Edits that change nothing make no step.
    void undoAndRedoRetraceARandomSession()
    {
        const QStringList spins = {"driveScaleSpinBox", "holdScaleSpinBox", "stallGuardThresholdSpinBox", "offTimeSpinBox", "hysteresisEndSpinBox", "hysteresisStartSpinBox"};
        const QStringList checks = {"interpolationCheckBox", "shortProtectionCheckBox", "stallGuardFilterCheckBox", "randomOffTimeCheckBox", "comparatorOffCheckBox"};
        const QStringList lists = {"senseVoltageComboBox", "resolutionComboBox", "shortDelayComboBox", "highSideSlopeComboBox", "lowSideSlopeComboBox",
                                   "chopperModeComboBox", "blankTimeComboBox", "hysteresisDecrementComboBox", "fastDecayTimeComboBox"};
        for (quint32 seed = 1; seed <= 12; ++seed) {
            SettingsModel model;
            EditHistory history(model, [] {});
            QUndoStack &stack = *history.stack();
            QRandomGenerator random(seed);
            // The state before and after each step recorded.
            std::vector<SettingsModel> befores, afters;
            QStringList done;
            for (int step = 0; step < 150; ++step) {
                const SettingsModel before = model;
                QString edit;
                switch (random.bounded(7)) {
                case 0:
                case 1:
                    edit = spins[random.bounded(spins.size())] + '=' + QString::number(random.bounded(-70, 70));
                    break;
                case 2:
                    edit = checks[random.bounded(checks.size())] + '=' + QString::number(random.bounded(2));
                    break;
                case 3:
                case 4: {
                    const QString name = lists[random.bounded(lists.size())];
                    edit = name + '=' + QString::number(random.bounded(-1, controlOf(model, name).list->count));
                    break;
                }
                case 5:
                    edit = QStringLiteral("senseResistorSpinBox=%1").arg(random.bounded(100, 1600) / 10000.0);
                    break;
                default: {
                    // A read, or an opened file, of random words, with an
                    // identification that is not all UTF-8.
                    DriverSettings read{QByteArray("axis \xff ") + QByteArray::number(random.bounded(3)), SenseResistor::fromOhms(random.bounded(10, 150) / 1000.0, '.'), {}};
                    for (int32_t &word : read.words)
                        word = int32_t(random.generate() & 0xFFFFFu);
                    model.openSettings(read);
                    edit = "read " + image(read.words).join(u',');
                    break;
                }
                }
                if (!edit.startsWith(QLatin1String("read ")))
                    userEdit(model, edit);
                done << edit;
                const int steps = stack.count();
                history.record(before, edit);
                if (stack.count() > steps) {
                    befores.push_back(before);
                    afters.push_back(model);
                } else {
                    QVERIFY2(EditHistory::showsSame(before, model), qPrintable(edit));
                }
            }
            QCOMPARE(size_t(stack.count()), befores.size());

            const auto where = [&](size_t i) { return qPrintable(QStringLiteral("seed %1, state %2 of %3").arg(seed).arg(i).arg(done.join(u' '))); };
            for (size_t i = befores.size(); i > 0; --i) {
                QVERIFY(stack.canUndo());
                stack.undo();
                QVERIFY2(image(model.registerImage()) == image(befores[i - 1].registerImage()), where(i - 1));
                QVERIFY2(model.chopperShadows() == befores[i - 1].chopperShadows(), where(i - 1));
                QVERIFY2(model == befores[i - 1], where(i - 1));
            }
            QVERIFY(!stack.canUndo());
            for (size_t i = 0; i < afters.size(); ++i) {
                QVERIFY(stack.canRedo());
                stack.redo();
                QVERIFY2(image(model.registerImage()) == image(afters[i].registerImage()), where(i));
                QVERIFY2(model == afters[i], where(i));
            }
            QVERIFY(!stack.canRedo());
        }
    }
};

QTEST_MAIN(EditHistoryTest)
#include "test_edit_history.moc"
