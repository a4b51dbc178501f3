// What a person tuning a motor meets besides the settings themselves: the
// current in amperes, help on every setting, the status bar and the cursor
// while the board is busy, a name for a saved file, a file's settings kept
// when connecting, and why a connect failed.

#include "link/serial_line.h"
#include "settings/settings_file.h"
#include "settings/shown_text.h"
#include "support/board_fixture.h"
#include "support/dialog_answerer.h"
#include "support/files.h"
#include "support/user_edits.h"
#include "support/window_controls.h"
#include "ui/advanced_dialog.h"
#include "ui/motor_current_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <optional>



namespace {

QStringList panelTexts(const SettingsWindow &form)
{
    QStringList texts;
    for (const QLabel *panel : form.statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        texts << panel->text();
    return texts;
}

}  // namespace

class WorkflowTest : public QObject
{
    Q_OBJECT

private slots:
    // The dialog shows what the settings make of the currents asked as
    // they are typed, and takes them into the window's controls.
    void motorCurrent()
    {
        SettingsWindow form;
        auto *action = form.findChild<QAction *>(QStringLiteral("ActionMotorCurrent"));
        QVERIFY(action && form.actions().contains(action));   // in the window's context menu
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));

        QStringList shown;
        {
            DialogAnswerer<MotorCurrentDialog> answer([&](MotorCurrentDialog *dialog) {
                auto *drive = dialog->findChild<QLineEdit *>(QStringLiteral("DriveCurrent"));
                auto *hold = dialog->findChild<QLineEdit *>(QStringLiteral("HoldCurrent"));
                auto *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
                if (shown.isEmpty()) {
                    // It starts from the currents the window gives.
                    shown << drive->text() + u' ' + hold->text();
                    drive->setText(QStringLiteral("50"));
                    shown << dialog->findChild<QLabel *>(QStringLiteral("CurrentChoice"))->text()
                                 + (ok->isEnabled() ? " (OK)" : "");
                    drive->setText(QStringLiteral("0.5"));
                    hold->setText(QStringLiteral("0,2"));
                    shown << dialog->findChild<QLabel *>(QStringLiteral("CurrentChoice"))->text();
                }
                ok->click();
            });
            action->trigger();
        }
        QCOMPARE(shown, (QStringList{"0.513 0.085",   // as the window shows them
                                     "50 A RMS is more than a sense resistor of 0.075 ohm gives: 0.045 to 2.740 A RMS",
                                     "drive scale 9 at 165 mV: 0.457 A RMS\nhold scale 3 at 165 mV: 0.182 A RMS"}));
        expectState(form, "senseVoltageComboBox=1 driveScaleSpinBox=9 holdScaleSpinBox=3 driveRmsLabel=0.457_A holdRmsLabel=0.182_A w1=0D0009 w5=0D0003 "
                          "w2=0E0040");
    }

    // What the dialog shows is what OK sets, the other current's change of
    // range among it; a hold current as high as the drive current asked is
    // taken, and a limit as shown gives that limit.
    void motorCurrentAsShown_data()
    {
        QTest::addColumn<QStringList>("edits");   // of the window's controls, at 0.150 ohm
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("hold");        // null: the field as it started
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");    // the window after OK; empty: OK is not offered
        QTest::newRow("hold = drive") << QStringList{} << "0.72" << "0.72"
                                      << "drive scale 30 at 165 mV: 0.708 A RMS\nhold scale 30 at 165 mV: 0.708 A RMS"
                                      << "senseVoltageComboBox=1 driveScaleSpinBox=30 holdScaleSpinBox=30";
        QTest::newRow("the hold current kept in a new range")
            << QStringList{"senseVoltageComboBox=1", "driveScaleSpinBox=25", "holdScaleSpinBox=20"} << "1.0" << QString()
            << "drive scale 22 at 310 mV: 0.984 A RMS\nhold scale 20 at 165 mV (0.480 A RMS) becomes 10 at 310 mV: "
               "0.471 A RMS, the nearest not above it"
            << "senseVoltageComboBox=0 driveScaleSpinBox=22 holdScaleSpinBox=10 holdRmsLabel=0.471_A";
        QTest::newRow("the highest current as shown") << QStringList{} << "1.370" << QString()
                                                      << "drive scale 31 at 310 mV: 1.370 A RMS\n"
                                                         "hold scale 0 at 310 mV: 0.042 A RMS"
                                                      << "senseVoltageComboBox=0 driveScaleSpinBox=31 holdScaleSpinBox=0";
        QTest::newRow("the least current as shown, the hold current empty")
            << QStringList{"driveScaleSpinBox=9"} << "0,022" << ""
            << "drive scale 0 at 165 mV: 0.022 A RMS\nhold scale 0 at 310 mV (0.042 A RMS) becomes 0 at 165 mV: "
               "0.022 A RMS, the nearest not above it"
            << "senseVoltageComboBox=1 driveScaleSpinBox=0 holdScaleSpinBox=0";
        QTest::newRow("below the least") << QStringList{} << "0.0219" << QString()
                                         << "0.0219 A RMS is less than a sense resistor of 0.150 ohm gives: 0.022 to "
                                            "1.370 A RMS"
                                         << "";
    }

    void motorCurrentAsShown()
    {
        QFETCH(QStringList, edits);
        QFETCH(QString, drive);
        QFETCH(QString, hold);
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        SettingsWindow form;
        userEdit(form, QStringLiteral("senseResistorSpinBox=0.15"));
        for (const QString &edit : edits)
            userEdit(form, edit);
        QString said;
        bool offered = false;
        {
            DialogAnswerer<MotorCurrentDialog> answer([&](MotorCurrentDialog *dialog) {
                auto *buttons = dialog->findChild<QDialogButtonBox *>();
                if (said.isEmpty()) {
                    dialog->findChild<QLineEdit *>(QStringLiteral("DriveCurrent"))->setText(drive);
                    if (!hold.isNull())
                        dialog->findChild<QLineEdit *>(QStringLiteral("HoldCurrent"))->setText(hold);
                    said = dialog->findChild<QLabel *>(QStringLiteral("CurrentChoice"))->text();
                    offered = buttons->button(QDialogButtonBox::Ok)->isEnabled();
                }
                buttons->button(offered ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            });
            form.findChild<QAction *>(QStringLiteral("ActionMotorCurrent"))->trigger();
        }
        QCOMPARE(said, shown);
        QCOMPARE(offered, !expected.isEmpty());
        expectState(form, expected);
    }

    // Each setting's control says what it sets: the field, its register and
    // bits, what it does, its values. The interpolation switch keeps its
    // hint as it is.
    void everySettingExplained()
    {
        SettingsWindow form;
        const WindowControls c(form);
        const struct {
            const char *control;
            const char *head;
        } helped[] = {
            {"driveScaleSpinBox", "CS: SGCSCONF (word 1), bits 4..0\nDrive current scale: "},
            {"holdScaleSpinBox", "CS: SGCSCONF (word 5), bits 4..0\nHold current scale: "},
            {"senseVoltageComboBox", "VSENSE: DRVCONF (word 2), bit 6\nSense voltage range: "},
            {"shortProtectionCheckBox", "DISS2G: DRVCONF (word 2), bit 10\n"},
            {"shortDelayComboBox", "TS2G: DRVCONF (word 2), bits 9..8\n"},
            {"chopperModeComboBox", "CHM: CHOPCONF (word 0), bit 14\n"},
            {"blankTimeComboBox", "TBL: CHOPCONF (word 0), bits 16..15\n"},
            {"offTimeSpinBox", "TOFF: CHOPCONF (word 0), bits 3..0\n"},
            {"hysteresisDecrementComboBox", "HDEC: CHOPCONF (word 0), bits 12..11\n"},
            {"fastDecayTimeComboBox", "TFD: CHOPCONF (word 0), bits 11, 6..4\nFast decay time: "},
            {"hysteresisEndSpinBox", "HEND: CHOPCONF (word 0), bits 10..7\nHysteresis end: the hysteresis the chopper comes down "
                          "to.\nSine wave offset: "},
            {"hysteresisStartSpinBox", "HSTRT: CHOPCONF (word 0), bits 6..4\n"},
            {"randomOffTimeCheckBox", "RNDTF: CHOPCONF (word 0), bit 13\n"},
            {"comparatorOffCheckBox", "FDMODE: CHOPCONF (word 0), bit 12\n"},
            {"resolutionComboBox", "MRES: DRVCTRL (word 3), bits 3..0\n"},
            {"stallGuardFilterCheckBox", "SFILT: SGCSCONF (word 1), bit 16\n"},
            {"stallGuardThresholdSpinBox", "SGT: SGCSCONF (word 1), bits 14..8\n"},
            {"highSideSlopeComboBox", "SLPH: DRVCONF (word 2), bits 15..14\n"},
            {"lowSideSlopeComboBox", "SLPL: DRVCONF (word 2), bits 13..12\n"},
            {"senseResistorSpinBox", "Sense resistor: "},
        };
        for (const auto &[control, head] : helped) {
            const QString tip = form.findChild<QWidget *>(QLatin1String(control))->toolTip();
            QVERIFY2(tip.startsWith(QString::fromUtf8(head)) && tip.contains(QStringLiteral("\nValues: ")),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(control), tip)));
        }
        QCOMPARE(c.stallGuardThresholdSpinBox->toolTip().section(u'\n', -1), QStringLiteral("Values: -64 to 63"));
        QCOMPARE(c.interpolationCheckBox->toolTip(), QStringLiteral("Enable step impulse multiplication by 16.\r\n"
                                                           "Only in resulution 16x microsteps, the\r\n"
                                                           "microstepping becomes extrapolated to\r\n"
                                                           "256 microsteps."));
    }

    // The status bar, empty at start, shows the port, the last exchange,
    // whether the window holds what the board has, and the file; the
    // cursor says when the window waits on the board.
    void stateAtAGlance()
    {
        BoardFixture f;
        QVERIFY(f.started);
        SettingsWindow &form = f.form;
        const WindowControls &c = f.controls;
        QCOMPARE(panelTexts(form), QStringList(4, QString()));
        // The pointer while the read is under way, as the window shows it
        // (the window hears of the activity before this test does).
        std::optional<Qt::CursorShape> whileReading;
        QObject::connect(&form.session(), &BoardSession::activityChanged, &form, [&](const QString &activity) {
            if (activity == QStringLiteral("reading"))
                whileReading = form.cursor().shape();
        });
        f.connect();
        QVERIFY(f.waitIdle());
        QCOMPARE(whileReading, std::optional(Qt::BusyCursor));
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        QStringList panels = panelTexts(form);
        QCOMPARE(panels[0], f.path() + QStringLiteral(" connected"));
        QVERIFY2(QRegularExpression(QStringLiteral("^read \\d\\d:\\d\\d:\\d\\d$")).match(panels[1]).hasMatch(),
                 qPrintable(panels[1]));
        QCOMPARE(panels[2], QStringLiteral("as on the board"));
        QCOMPARE(panels[3], QString());

        userEdit(form, QStringLiteral("driveScaleSpinBox=25"));
        QCOMPARE(panelTexts(form)[2], QStringLiteral("not yet written"));
        userEdit(form, QStringLiteral("driveScaleSpinBox=31"));   // the board's value again
        QCOMPARE(panelTexts(form)[2], QStringLiteral("as on the board"));
        userEdit(form, QStringLiteral("driveScaleSpinBox=25"));
        c.writeButton->click();
        QVERIFY(f.waitIdle());
        panels = panelTexts(form);
        QVERIFY2(panels[1].startsWith(QStringLiteral("written ")), qPrintable(panels[1]));
        QCOMPARE(panels[2], QStringLiteral("as on the board"));

        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("axis.tmc262"));
        QVERIFY(form.saveSettings(saved));
        // The name as far as the window shows the last panel (about 60
        // pixels: a wider face shortens even this one in its middle), the
        // whole path its tip.
        const QLabel *filePanel = form.statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).at(3);
        QVERIFY2(filePanel->text() == QStringLiteral("axis.tmc262")
                     || QRegularExpression(QStringLiteral("^axis.*\u2026.*262$")).match(filePanel->text()).hasMatch(),
                 qPrintable(filePanel->text()));
        QCOMPARE(filePanel->toolTip(), shownFileName(saved));
        c.connectButton->click();   // "Trennen"
        QCOMPARE(panelTexts(form)[0], f.path() + QStringLiteral(" not connected"));
    }

    // A name too long for its place is shortened in its middle, its start
    // and its end in sight, the whole path the tip: in the file panel, which
    // runs past the window's edge, to the part the window shows; in Open
    // Recent, so that the menu stays over the window.
    void longNamesShortenedInTheirMiddle()
    {
        QTemporaryDir dir;
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QLabel *file = form.statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).at(3);
        // The rightmost column of the panel's text as drawn, in the window.
        const auto textEnd = [file] {
            const QImage image = file->grab().toImage();
            const QRgb background = image.pixel(image.width() - 4, image.height() / 2);
            int right = -1;
            for (int y = 2; y < image.height() - 2; ++y)
                for (int x = 2; x < image.width() - 2; ++x)
                    if (image.pixel(x, y) != background)
                        right = std::max(right, x);
            return file->x() + right;
        };
        const QString ellipsis(QChar(0x2026));
        for (const QString &name : {QStringLiteral("01 plain.tmc262"), QString(200, u'x') + QStringLiteral("yz.tmc262")}) {
            const QString path = dir.filePath(name);
            QVERIFY(form.saveSettings(path));
            const QString shown = file->text();
            const QString start = shown.section(ellipsis, 0, 0);
            const QString end = shown.section(ellipsis, 1);
            QVERIFY2(shown == name || (start.size() >= 2 && name.startsWith(start) && end.size() >= 3 && name.endsWith(end)),
                     qPrintable(shown));
            // In the window, and not shorter than it needs to be: what is
            // left at its edge is less than two more characters.
            const int slack = file->fontMetrics().horizontalAdvance(QStringLiteral("xx"));
            QVERIFY2(textEnd() < form.statusBar()->width() && (shown == name || textEnd() >= form.statusBar()->width() - slack),
                     qPrintable(QStringLiteral("%1 ends at %2").arg(shown).arg(textEnd())));
            QCOMPARE(file->toolTip(), QDir::toNativeSeparators(path));
        }

        emit c.recentMenu->aboutToShow();
        QVERIFY(c.recentMenu->toolTipsVisible());
        const QList<QAction *> recent = c.recentMenu->actions();
        QCOMPARE(recent.size(), 2);
        QCOMPARE(recent[1]->text(), QStringLiteral("&2 01 plain.tmc262"));
        const QString longEntry = recent[0]->text();
        QVERIFY2(longEntry.startsWith(QStringLiteral("&1 xx")) && longEntry.contains(ellipsis)
                     && longEntry.endsWith(QStringLiteral("xyz.tmc262")),
                 qPrintable(longEntry));
        QCOMPARE(recent[0]->toolTip(), QDir::toNativeSeparators(dir.filePath(QString(200, u'x') + QStringLiteral("yz.tmc262"))));
        const QMenu *fileMenu = form.menuBar()->actions().at(0)->menu();
        QVERIFY2(fileMenu->sizeHint().width() + c.recentMenu->sizeHint().width() <= form.width(),
                 qPrintable(QStringLiteral("%1 + %2").arg(fileMenu->sizeHint().width()).arg(c.recentMenu->sizeHint().width())));
    }

    // Save As suggests a name from the identification, in the folder last
    // used, and a name without an extension gets ".tmc262".
    void aSavedFilesName()
    {
        QTemporaryDir dir;
        SettingsWindow form;
        const WindowControls c(form);
        c.boardIdEdit->setText(QStringLiteral("X axis, TMC262 rev. 2"));
        QVERIFY(form.saveSettings(dir.filePath(QStringLiteral("first.tmc262"))));
        auto *save = form.findChild<QAction *>(QStringLiteral("ActionSaveSettingsAs"));
        QString suggested;
        {
            DialogAnswerer<QFileDialog> answer([&](QFileDialog *dialog) {
                if (suggested.isEmpty())
                    suggested = dialog->selectedFiles().value(0);
                chooseFile(dialog, dir.filePath(QStringLiteral("second")));
            });
            save->trigger();
        }
        QCOMPARE(suggested, dir.filePath(QStringLiteral("X_axis_TMC262_rev._2.tmc262")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("second.tmc262"))));
    }

    // Settings opened from a file are not replaced unasked by the board's
    // when connecting: kept, no read is sent and "Write Settings" writes
    // them; or the board's are shown.
    void aFilesSettingsWhenConnecting()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("axis.tmc262"));
        writeFile(path, "identification=Axis Z\nsense_resistor=0.11\nchopconf=081FF3\nsgcsconf_drive=0D0012\n"
                        "drvconf=0E0000\ndrvctrl=000005\nsmarten=0A0000\nsgcsconf_hold=0D0004\n");
        for (const bool keep : {true, false}) {
            BoardFixture f;
            QVERIFY(f.started);
            QVERIFY(f.form.openSettings(path));
            f.answers.setAnswer(keep ? QMessageBox::No : QMessageBox::Yes);
            f.connect();
            QVERIFY(f.form.isConnected());
            QCOMPARE(f.answers.texts().value(0),
                     QStringLiteral("The window holds the settings of axis.tmc262, which no board has taken yet."));
            f.answers.setAnswer(QMessageBox::Ok);
            if (!keep) {
                QVERIFY(f.waitIdle());
                QCOMPARE(f.commands(), QList<QByteArray>{"#\r"});
                QCOMPARE(f.controls.boardIdEdit->text(), QStringLiteral("TMC262 virtual board"));
                continue;
            }
            QVERIFY(!f.form.isBusy());
            f.controls.writeButton->click();
            QVERIFY(f.waitIdle());
            // The first command is the write's: no read request went before it.
            const QList<QByteArray> written = {"ID=\x02" "Axis Z\r", "RS=0.11\r", "#0=081FF3\r", "#1=0D0012\r",
                                               "#2=0E0000\r", "#3=000005\r", "#4=0A0000\r", "#5=0D0004\r"};
            QCOMPARE(f.commands(), written);
            QCOMPARE(f.answers.texts().last(), QStringLiteral("stored new driver setting"));
            // Once a board has taken them, connecting again asks nothing
            // (the board is announced, as on every first read).
            f.answers.clear();
            f.controls.connectButton->click();
            f.controls.connectButton->click();
            QVERIFY(f.waitIdle());
            QCOMPARE(f.answers.texts(), QStringList{"BOARD  Axis Z  found"});
        }
    }

    // The box of a failed connect keeps its first line; the second says why
    // and what to do.
    void aFailedConnectSaysWhy()
    {
        BoardFixture f;
        QVERIFY(f.started);
        ModalAnswerer &answers = f.answers;
        f.connect(QStringLiteral("/dev/no-such-port"));
        f.connect(QString());
        SerialLine holder;
        holder.connect(f.path());
        QCOMPARE(holder.lastError(), SerialLine::Error::NoError);
        f.connect();
        QCOMPARE(answers.texts(), QStringList(3, QStringLiteral("Verbindung konnte nicht hergestellt werden")));
        QCOMPARE(answers.details(),
                 (QStringList{"/dev/no-such-port: no such device. Plug the adapter in, or open the port list for the "
                              "ports there are.",
                              "No port is chosen: open the port list and pick the board's port.",
                              f.path() + ": another program holds the port. Close the program that has it open and "
                                         "connect again."}));
        QVERIFY(!f.form.isConnected());
    }

    // The window's actions undo and redo an edit made in a control and a
    // read of the board, and go back to the board's settings after edits as
    // one step; the status bar follows.
    void undoRedoAndRevert()
    {
        virtualboard::Options options;
        options.id = "Y axis";
        options.resistor = "0.11";
        options.words = {0x095A93, 0x0D1F1A, 0x0EF3C0, 0x000202, 0x0A8202, 0x0D1F1A};
        BoardFixture f(options);
        QVERIFY(f.started);
        SettingsWindow &form = f.form;
        const WindowControls &c = f.controls;
        const QStringList startup = image(form);
        QVERIFY(!c.undoAction->isEnabled());
        QVERIFY(!c.revertAction->isEnabled());   // no board's settings yet
        f.connect();
        QVERIFY(f.waitIdle());
        const QStringList board = {"095A93", "0D1F1A", "0EF3C0", "000202", "0A8202", "0D1F1A"};
        QCOMPARE(image(form), board);
        QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Read Settings"));
        QVERIFY(!c.revertAction->isEnabled());   // shown already

        userEdit(form, "driveScaleSpinBox=30");
        QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Drive Current Scale"));
        QVERIFY(c.revertAction->isEnabled());
        QCOMPARE(panelTexts(form)[2], QStringLiteral("not yet written"));
        c.undoAction->trigger();
        QCOMPARE(image(form), board);
        QCOMPARE(c.driveScaleSpinBox->value(), 26);
        QCOMPARE(panelTexts(form)[2], QStringLiteral("as on the board"));
        QCOMPARE(c.redoAction->text(), QStringLiteral("&Redo Drive Current Scale"));
        c.redoAction->trigger();
        QCOMPARE(c.driveScaleSpinBox->value(), 30);
        QCOMPARE(hex(form.registerImage()[1]), QStringLiteral("0D1F1E"));

        // The read taken back: the start-up settings, identification and all.
        c.undoAction->trigger();
        c.undoAction->trigger();
        QCOMPARE(image(form), startup);
        QCOMPARE(c.boardIdEdit->text(), StartupIdentification);
        QCOMPARE(c.senseResistorSpinBox->value(), 0.075);
        QVERIFY(!c.undoAction->isEnabled());
        QCOMPARE(panelTexts(form)[2], QStringLiteral("not yet written"));
        c.redoAction->trigger();
        QCOMPARE(image(form), board);
        QCOMPARE(form.currentSettings().identification, QByteArray("Y axis"));
        // A new edit leaves nothing to redo.
        userEdit(form, "chopperModeComboBox=0");
        QVERIFY(!c.redoAction->isEnabled());

        // Back to the board's settings after edits, and one undo to the
        // edits again.
        userEdit(form, "holdScaleSpinBox=3");
        c.boardIdEdit->setText(QStringLiteral("Z axis"));
        const DriverSettings edited = form.currentSettings();
        c.revertAction->trigger();
        QCOMPARE(image(form), board);
        QCOMPARE(c.boardIdEdit->text(), QStringLiteral("Y axis"));
        QCOMPARE(panelTexts(form)[2], QStringLiteral("as on the board"));
        QVERIFY(!c.revertAction->isEnabled());
        QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Revert to the Board's Settings"));
        c.undoAction->trigger();
        QCOMPARE(form.currentSettings(), edited);
        QCOMPARE(panelTexts(form)[2], QStringLiteral("not yet written"));
    }

    // A motor current choice and an opened file are one step each, which
    // the undo takes back whole.
    void currentChoiceAndFileAreOneStepEach()
    {
        SettingsWindow form;
        const WindowControls c(form);
        ModalAnswerer answers;
        const DriverSettings startup = form.currentSettings();
        form.setMotorCurrent(1.2, 0.4);
        const DriverSettings chosen = form.currentSettings();
        QVERIFY(chosen != startup);
        QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Motor Current"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.tmc262"));
        QVERIFY(saveSettingsFile(path, {"X axis", SenseResistor::fromOhms(0.1, '.'), {0x095A93, 0x0D1F1A, 0x0EF3C0, 0x000202, 0x0A8202, 0x0D1F1A}}));
        QVERIFY(form.openSettings(path));
        QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Open Settings"));
        c.undoAction->trigger();
        QCOMPARE(form.currentSettings(), chosen);
        c.undoAction->trigger();
        QCOMPARE(form.currentSettings(), startup);
        QCOMPARE(c.boardIdEdit->text(), StartupIdentification);
        QVERIFY(!c.undoAction->isEnabled());
    }

    // A board's reserved read-out selection (RDSEL 3) is "3 (reserved)" in
    // "Advanced...": OK as the dialog opened is no step, and the write sends
    // the board's word; another item picked is the person's and is applied.
    void aReservedReadOutSelectionGoesBackAsItCame()
    {
        virtualboard::Options options;
        options.words = {0x095A93, 0x0D1F1A, 0x0EF3F0, 0x000202, 0x0A8202, 0x0D1F1A};
        BoardFixture f(options);
        QVERIFY(f.started);
        SettingsWindow &form = f.form;
        const WindowControls &c = f.controls;
        f.connect();
        QVERIFY(f.waitIdle());
        QStringList shown;
        const auto okInAdvanced = [&](int pick) {
            DialogAnswerer<AdvancedDialog> answer([&](AdvancedDialog *dialog) {
                auto *box = dialog->findChild<QComboBox *>(QStringLiteral("rdsel"));
                shown << box->currentText();
                if (pick >= 0)
                    box->setCurrentIndex(pick);
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
            c.advancedAction->trigger();
        };
        okInAdvanced(-1);
        QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Read Settings"));
        f.board->clearRecord();
        c.writeButton->click();
        QVERIFY(f.waitForCommands(8, 3000));
        QVERIFY(f.waitIdle());
        QCOMPARE(f.commands().value(4), QByteArray("#2=0EF3F0\r"));
        QCOMPARE(f.board->words()[2], 0x0EF3F0u);

        okInAdvanced(2);
        QCOMPARE(shown, QStringList(2, QStringLiteral("3 (reserved)")));
        QCOMPARE(hex(form.registerImage()[2]), QStringLiteral("0EF3E0"));
        QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Advanced Settings"));
    }

    // A value typed into a box is one step once committed; Ctrl+Z inside the
    // box takes back the keys typed there, and elsewhere undoes a step.
    void typingIsOneStep()
    {
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        userEdit(form, "driveScaleSpinBox=10");
        c.driveScaleSpinBox->setFocus();
        c.driveScaleSpinBox->findChild<QLineEdit *>()->selectAll();
        QTest::keyClicks(c.driveScaleSpinBox, "25");
        QCOMPARE(c.driveScaleSpinBox->value(), 25);
        QTest::keySequence(c.driveScaleSpinBox, QKeySequence::Undo);
        QCOMPARE(c.driveScaleSpinBox->value(), 10);
        QTest::keyClicks(c.driveScaleSpinBox, "7");
        QTest::keyClick(c.driveScaleSpinBox, Qt::Key_Return);
        QCOMPARE(c.driveScaleSpinBox->value(), 7);
        c.undoAction->trigger();
        QCOMPARE(c.driveScaleSpinBox->value(), 10);
        c.undoAction->trigger();
        QCOMPARE(c.driveScaleSpinBox->value(), 5);   // the start-up value

        c.randomOffTimeCheckBox->setFocus();
        QTest::keySequence(c.randomOffTimeCheckBox, QKeySequence::Redo);
        QCOMPARE(c.driveScaleSpinBox->value(), 10);
        QTest::keySequence(c.randomOffTimeCheckBox, QKeySequence::Undo);
        QCOMPARE(c.driveScaleSpinBox->value(), 5);
        // In a box with no keys of its own to take back, the keys undo and
        // redo steps too.
        c.offTimeSpinBox->setFocus();
        QTest::keySequence(c.offTimeSpinBox, QKeySequence::Redo);
        QCOMPARE(c.driveScaleSpinBox->value(), 10);
        QTest::keySequence(c.offTimeSpinBox, QKeySequence::Undo);
        QCOMPARE(c.driveScaleSpinBox->value(), 5);
    }

    // Typing that comes back to what the box held is no step: Undo is off
    // and unnamed again once it is back, and stays so once the entry is
    // committed, by Return and by the focus leaving, in a spin box, the sense resistor box and the
    // identification. ("\b" is Backspace; the keys go in at the end of the
    // box's text.)
    void typingBackToTheStartIsNoStep_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("away");   // keys that change the value
        QTest::addColumn<QString>("back");   // and those that bring it back
        QTest::addColumn<bool>("byReturn");   // else the focus leaves the box
        QTest::addColumn<QString>("step");   // what Undo names while typing
        QTest::newRow("drive scale, Return") << "driveScaleSpinBox" << "\b7" << "\b5" << true << "Drive Current Scale";
        QTest::newRow("drive scale, focus out") << "driveScaleSpinBox" << "\b7" << "\b5" << false << "Drive Current Scale";
        QTest::newRow("off time, Return") << "offTimeSpinBox" << "\b3" << "\b0" << true << "Driver off Time";
        QTest::newRow("sense resistor, focus out") << "senseResistorSpinBox" << "\b8" << "\b5" << false << "R-Sense";
        QTest::newRow("identification, Return") << "boardIdEdit" << "x" << "\b" << true << "Identification";
    }

    void typingBackToTheStartIsNoStep()
    {
        QFETCH(QString, box);
        QFETCH(QString, away);
        QFETCH(QString, back);
        QFETCH(bool, byReturn);
        QFETCH(QString, step);
        SettingsWindow form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *undo = form.findChild<QAction *>(QStringLiteral("ActionUndo"));
        QVERIFY(!undo->isEnabled());
        auto *control = form.findChild<QWidget *>(box);
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        QTest::keyClick(control, Qt::Key_End);
        const auto type = [control](const QString &keys) {
            for (const QChar key : keys) {
                if (key == u'\b')
                    QTest::keyClick(control, Qt::Key_Backspace);
                else
                    QTest::keyClicks(control, QString(key));
            }
        };
        const DriverSettings start = form.currentSettings();
        type(away);
        QVERIFY(form.currentSettings() != start);
        QCOMPARE(undo->text(), QStringLiteral("&Undo ") + step);
        type(back);
        QVERIFY(form.currentSettings() == start);
        QCOMPARE(undo->text(), QStringLiteral("&Undo"));   // nothing to take back, even before the commit
        QVERIFY(!undo->isEnabled());
        if (byReturn)
            QTest::keyClick(control, Qt::Key_Return);
        else
            form.findChild<QWidget *>(QStringLiteral("connectButton"))->setFocus();
        // What the commit posted (the sense resistor box's) has been handled.
        bool handled = false;
        QMetaObject::invokeMethod(&form, [&handled] { handled = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(handled);
        QVERIFY(!control->hasFocus() || byReturn);
        QCOMPARE(undo->text(), QStringLiteral("&Undo"));
        QVERIFY(!undo->isEnabled());
    }
};

QTEST_MAIN(WorkflowTest)
#include "test_workflow.moc"
