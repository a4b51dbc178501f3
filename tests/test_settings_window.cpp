// Settings files from the window: saved and opened again, opened as a read
// of a board holding the same values would show them, refused whole when
// invalid; through the actions, the file dialogs and a drop.

#include "register/tmc_register.h"
#include "settings/settings_file.h"
#include "support/files.h"
#include "support/board_fixture.h"
#include "support/dialog_answerer.h"
#include "support/user_edits.h"
#include "support/window_controls.h"
#include "support/window_snapshot.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Each entry is an object name and a value, the form userEdit() takes; a combo box is given by
// index, so fastDecayTimeComboBox=9 is read back as currentIndex() 9. The hold scale 7 stays below
// the drive scale 20, so the rule that lowers a hold scale above the drive scale has nothing to
// change.
QStringList edits()
{
    return {"driveScaleSpinBox=20", "holdScaleSpinBox=7", "chopperModeComboBox=1", "fastDecayTimeComboBox=9", "hysteresisEndSpinBox=4", "resolutionComboBox=4",
            "interpolationCheckBox=1", "stallGuardThresholdSpinBox=-12", "shortProtectionCheckBox=0", "highSideSlopeComboBox=2", "senseResistorSpinBox=0.1"};
}

// The window's snapshot without the port controls, which show the
// connection.
QStringList settingsSnapshot(SettingsWindow &form)
{
    QStringList lines = windowSnapshot(form);
    // The name is the text before the first space. The space kept in "portComboBox " stops a
    // longer name with the same beginning from matching, and the name alone is tested for
    // "Button", so a value ending that way does not drop its line.
    lines.removeIf([](const QString &line) {
        return line.startsWith(QLatin1String("portComboBox ")) || line.section(u' ', 0, 0).endsWith(QLatin1String("Button"));
    });
    return lines;
}

}  // namespace

class SettingsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void savedAndOpenedAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.tmc262"));
        SettingsWindow form;
        const WindowControls c(form);
        for (const QString &edit : edits())
            userEdit(form, edit);
        c.boardIdEdit->setText(QStringLiteral("X axis = #1 \u00e4"));
        const DriverSettings saved = form.currentSettings();
        QVERIFY(form.saveSettings(path));

        // Other edits, then the file again: the same words, sense resistor
        // and identification.
        for (const QString &edit : {"driveScaleSpinBox=3", "fastDecayTimeComboBox=2", "stallGuardThresholdSpinBox=5", "resolutionComboBox=0",
                                    "senseResistorSpinBox=0.05"})
            userEdit(form, edit);
        c.boardIdEdit->setText(QStringLiteral("other"));
        QVERIFY(form.currentSettings() != saved);
        QVERIFY(form.openSettings(path));
        QCOMPARE(form.currentSettings(), saved);
        QCOMPARE(c.boardIdEdit->text(), QStringLiteral("X axis = #1 \u00e4"));
        QCOMPARE(c.driveScaleSpinBox->value(), 20);
        QCOMPARE(c.fastDecayTimeComboBox->currentIndex(), 9);
    }

    void openingIsWhatAReadShows()
    {
        virtualboard::Options options;
        options.id = "Z axis \xff";
        options.resistor = "0.11";
        options.words = {0x095A93, 0x0D1F1A, 0x0EF3C0, 0x000202, 0x0A8202, 0x0D1F1C};
        QStringList read;
        {
            BoardFixture f(options);
            QVERIFY(f.started);
            f.connect();
            QVERIFY(f.waitIdle());
            read = settingsSnapshot(f.form);
        }
        DriverSettings settings;
        settings.identification = QByteArray::fromStdString(options.id);
        settings.senseResistor = SenseResistor::fromOhms(0.11, '.');
        for (int i = 0; i < WordCount; ++i)
            settings.words[i] = static_cast<int32_t>(options.words[i]);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("z.tmc262"));
        QVERIFY(saveSettingsFile(path, settings));

        SettingsWindow form;
        ModalAnswerer answers;
        QVERIFY(form.openSettings(path));
        QCOMPARE(settingsSnapshot(form), read);
        QCOMPARE(form.currentSettings().identification, settings.identification);
        // No board is announced; the one box says what the window shows in
        // the place of the file's hold scale, as a read of the board says it.
        QCOMPARE(answers.texts(), QStringList{QDir::toNativeSeparators(path) + QStringLiteral(": the file holds values the window cannot show as "
                                                                    "they are:\nsgcsconf_hold: hold scale 28 is above "
                                                                    "the drive scale 26 and is shown as 26; a write "
                                                                    "sends 28 unless a current scale is changed")});
    }

    // A test mode or an SPI mode that a board or a file brings is marked,
    // as an off time of 0 is, and written back as it came; the mark leaves
    // no trace once settings without either are shown.
    void testAndSpiModeAreMarked_data()
    {
        QTest::addColumn<int>("drvconf");
        QTest::addColumn<QString>("mark");   // empty: none
        QTest::newRow("neither") << 0x0EF010 << QString();
        QTest::newRow("test mode") << 0x0FF010 << TestModeWarning;
        QTest::newRow("SPI mode") << 0x0EF090 << SpiModeWarning;
        QTest::newRow("both") << 0x0FF090 << TestAndSpiModeWarning;
    }

    void testAndSpiModeAreMarked()
    {
        QFETCH(int, drvconf);
        QFETCH(QString, mark);
        BoardFixture f;   // its DRVCONF has neither: 0EF010
        QVERIFY(f.started);
        f.form.show();
        f.connect();
        QVERIFY(f.waitIdle());
        const QRect aboveStatus(0, 0, f.form.width(), f.form.statusBar()->y());
        const QImage plain = f.form.grab(aboveStatus).toImage();
        f.board->setWord(2, static_cast<uint32_t>(drvconf));
        f.controls.readButton->click();
        QVERIFY(f.waitIdle());
        const auto shownMark = [](SettingsWindow &form) {
            const QLabel *label = windowChild<QLabel>(form, QStringLiteral("steppingOffLabel"));
            return label->isVisibleTo(&form) ? label->text() : QString();
        };
        QCOMPARE(shownMark(f.form), mark);
        f.board->clearRecord();
        f.controls.writeButton->click();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.commands().value(4), QByteArray("#2=") + hex(drvconf).toLatin1() + '\r');

        // A file: the same mark; a board without either takes it away.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("m.tmc262"));
        QVERIFY(f.form.saveSettings(path));
        SettingsWindow opened;
        QVERIFY(opened.openSettings(path));
        QCOMPARE(shownMark(opened), mark);
        f.board->setWord(2, 0x0EF010);
        f.controls.readButton->click();
        QVERIFY(f.waitIdle());
        QCOMPARE(shownMark(f.form), QString());
        QCOMPARE(f.form.grab(aboveStatus).toImage(), plain);
    }

    void anInvalidFileChangesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.tmc262"));
        DriverSettings settings;
        settings.senseResistor = SenseResistor::fromOhms(0.1, '.');
        settings.words = {0x095A93, 0x0D1F1A, 0x0EF3C0, 0x000202, 0x0A8202, 0x0D1F1C};
        QByteArray text = settingsFileText(settings);
        text.replace("drvctrl=000202", "drvctrl=0002G2");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        SettingsWindow form;
        userEdit(form, QStringLiteral("driveScaleSpinBox=20"));
        const QStringList before = windowSnapshot(form);
        const std::array<int32_t, WordCount> staged = form.session().replyState().stagedWords;
        ModalAnswerer answers;
        QVERIFY(!form.openSettings(path));
        QCOMPARE(windowSnapshot(form), before);
        QVERIFY(staged == form.session().replyState().stagedWords);
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY2(answers.texts().first().startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": line ")), qPrintable(answers.texts().first()));
        QCOMPARE(answers.icons(), QList<QMessageBox::Icon>{QMessageBox::Warning});

        // A save that cannot be written says so.
        answers.clear();
        QVERIFY(!form.saveSettings(dir.path()));
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY(answers.texts().first().contains(QDir::toNativeSeparators(dir.path())));
        QCOMPARE(answers.icons(), QList<QMessageBox::Icon>{QMessageBox::Warning});
        // A short text in a box as wide as its whole title and the title
        // bar's buttons (each about twice the text's height).
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics title(bold);
        QVERIFY(answers.widths().value(0)
                >= title.horizontalAdvance(QApplication::applicationDisplayName()) + 4 * 2 * title.height());
    }

    // A step resolution field no item names (9 to 15) is shown in the list
    // after its items, and named in the box that says what the window
    // shows in another's place; it goes back as it came until an item is
    // picked, and then leaves the list.
    void aResolutionNoItemNames()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.tmc262"));
        DriverSettings settings = SettingsWindow().currentSettings();
        settings.words[3] = 0x00000C;
        QVERIFY(saveSettingsFile(path, settings));
        SettingsWindow form;
        const WindowControls c(form);
        ModalAnswerer answers;
        QVERIFY(form.openSettings(path));
        QCOMPARE(c.resolutionComboBox->currentText(), QStringLiteral("12 (no step resolution)"));
        QCOMPARE(c.resolutionComboBox->count(), 10);
        QCOMPARE(answers.texts(),
                 QStringList{QDir::toNativeSeparators(path) + QStringLiteral(": the file holds values the window cannot show as they are:\n"
                                                   "drvctrl: MRES 12 names no step resolution and is shown as \"12 "
                                                   "(no step resolution)\"; a write sends 12 unless a resolution is "
                                                   "picked")});
        QCOMPARE(answers.icons(), QList<QMessageBox::Icon>{QMessageBox::Information});
        // Picked itself, it changes nothing.
        c.resolutionComboBox->setCurrentIndex(9);
        emit c.resolutionComboBox->activated(9);
        QCOMPARE(form.registerImage()[3] & MresBits, 12);
        QCOMPARE(c.resolutionComboBox->currentText(), QStringLiteral("12 (no step resolution)"));
        userEdit(form, QStringLiteral("resolutionComboBox=4"));
        QCOMPARE(form.registerImage()[3] & MresBits, 4);
        QCOMPARE(c.resolutionComboBox->count(), 9);
        // Undone, the field and its place come back.
        windowChild<QAction>(form, QStringLiteral("ActionUndo"))->trigger();
        QCOMPARE(form.registerImage()[3] & MresBits, 12);
        QCOMPARE(c.resolutionComboBox->currentText(), QStringLiteral("12 (no step resolution)"));
    }

    // What is not a regular file is refused at once: a FIFO without a
    // writer (a folder on Windows) is not even opened.
    void notAFileIsRefusedAtOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.tmc262"));
        const QString kind = makeNotAFile(path);
        QVERIFY(!kind.isEmpty());
        SettingsWindow form;
        ModalAnswerer answers;
        QVERIFY(!form.openSettings(path));
        QCOMPARE(answers.texts(), QStringList{QDir::toNativeSeparators(path) + QStringLiteral(": cannot be opened: not a regular file but ") + kind});
    }

    void actionsDialogsAndDrops()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.tmc262"));
        SettingsWindow form;
        const WindowControls c(form);
        auto *save = form.findChild<QAction *>(QStringLiteral("ActionSaveSettings"));
        auto *open = form.findChild<QAction *>(QStringLiteral("ActionOpenSettings"));
        QVERIFY(save && open);
        QCOMPARE(save->shortcut(), QKeySequence(QKeySequence::Save));
        QCOMPARE(open->shortcut(), QKeySequence(QKeySequence::Open));
        QVERIFY(form.actions().contains(save) && form.actions().contains(open));
        QCOMPARE(form.contextMenuPolicy(), Qt::ActionsContextMenu);

        userEdit(form, QStringLiteral("driveScaleSpinBox=17"));
        const QStringList saved = windowSnapshot(form);
        {
            DialogAnswerer<QFileDialog> answer([&](QFileDialog *dialog) { chooseFile(dialog, path); });
            save->trigger();
        }
        QVERIFY(QFile::exists(path));

        userEdit(form, QStringLiteral("driveScaleSpinBox=9"));
        {
            DialogAnswerer<QFileDialog> answer([&](QFileDialog *dialog) { chooseFile(dialog, path); });
            open->trigger();
        }
        QCOMPARE(windowSnapshot(form), saved);

        // A file dropped onto the window.
        userEdit(form, QStringLiteral("driveScaleSpinBox=9"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        QVERIFY(waitUntil([&] { return c.driveScaleSpinBox->value() == 17; }, 2000));
        QCOMPARE(windowSnapshot(form), saved);
    }

    // A file dropped onto any control is the window's: it opens as File >
    // Open opens it, one step of the history, and no box takes its path as
    // a value (a box, its line edit and a real drop's target alike). A drop
    // of text changes nothing, and the same file dropped again, which
    // changes nothing either, is no step.
    void aDropOnAControlOpensTheFile_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"boardIdEdit",                                             // line edit
                                 "senseResistorSpinBox",                                    // decimal spin box
                                 "driveScaleSpinBox", "offTimeSpinBox", "stallGuardThresholdSpinBox",   // spin boxes
                                 "blankTimeComboBox", "chopperModeComboBox", "hysteresisDecrementComboBox",   // editable lists
                                 "resolutionComboBox", "senseVoltageComboBox", "portComboBox",   // lists
                                 "shortProtectionCheckBox", "interpolationCheckBox"})        // check boxes
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void aDropOnAControlOpensTheFile()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("o1.tmc262"));
        const DriverSettings file{"Y axis", SenseResistor::fromOhms(0.1, '.'),
                                  {0x095A93, 0x0D1F1A, 0x0EF3C0, 0x000204, 0x0A8202, 0x0D1F0C}};
        QVERIFY(saveSettingsFile(path, file));
        SettingsWindow form;
        const WindowControls c(form);
        auto *control = form.findChild<QWidget *>(name);
        QVERIFY(control);
        // Where a box's text is edited, the line edit takes a real drop.
        QList<QWidget *> targets{control};
        if (auto *edit = control->findChild<QLineEdit *>())
            targets << edit;
        const auto drop = [&](QWidget *target, const QMimeData &data) {
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            return enter.isAccepted() && drop.isAccepted();
        };

        const QStringList start = windowSnapshot(form);
        QMimeData text;
        text.setText(QStringLiteral("42"));
        for (QWidget *target : targets)
            QVERIFY(!drop(target, text));
        QCoreApplication::processEvents();
        QCOMPARE(windowSnapshot(form), start);
        QVERIFY(!c.undoAction->isEnabled());

        QMimeData url;
        url.setUrls({QUrl::fromLocalFile(path)});
        for (QWidget *target : targets) {
            QVERIFY(drop(target, url));
            QVERIFY(waitUntil([&] { return form.currentSettings() == file; }, 2000));
            QCOMPARE(c.boardIdEdit->text(), QStringLiteral("Y axis"));
            for (const QLineEdit *edit : form.findChildren<QLineEdit *>())
                QVERIFY2(!edit->text().contains(QStringLiteral("tmc262")), qPrintable(edit->text()));
            QVERIFY(!form.isWindowModified());
            QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Open Settings"));
        }
        // One step: its undo is the start again, with nothing before it.
        c.undoAction->trigger();
        QCOMPARE(windowSnapshot(form), start);
        QVERIFY(!c.undoAction->isEnabled());
    }
};

QTEST_MAIN(SettingsWindowTest)
#include "test_settings_window.moc"
