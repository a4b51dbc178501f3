// The menu bar and what the window keeps track of around the settings: the
// menu actions drive the buttons' code; the title names the file or the
// board and marks modified settings; the status bar says what the last read
// found; a close asks before modified settings are lost; the port, the
// folder and the recent files are remembered across starts.

#include "link/protocol.h"
#include "link/serial_line.h"
#include "support/board_fixture.h"
#include "support/dialog_answerer.h"
#include "support/files.h"
#include "support/user_edits.h"
#include "support/window_controls.h"
#include "settings/settings_file.h"
#include "ui/messages.h"
#include "ui/motor_current_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMetaEnum>
#include <QOperatingSystemVersion>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

QString panel(const SettingsWindow &form, int index)
{
    return form.statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).at(index)->text();
}

// A panel's whole text, where it is too long for the window.
QString panelTip(const SettingsWindow &form, int index)
{
    return form.statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).at(index)->toolTip();
}

// The characters a menu text marks as its mnemonics ("&&" shows an
// ampersand).
QString mnemonics(const QString &text)
{
    QString marked;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            marked += text[i + 1].toLower();
        ++i;
    }
    return marked;
}

// Commands of one menu without a mnemonic, with more than one, or sharing
// one with another.
QStringList mnemonicFaults(const QList<QAction *> &actions)
{
    QStringList faults;
    QHash<QChar, QString> taken;
    for (const QAction *action : actions) {
        if (action->isSeparator())
            continue;
        const QString marked = mnemonics(action->text());
        if (marked.size() != 1)
            faults << QStringLiteral("\"%1\" has %2 mnemonics").arg(action->text()).arg(marked.size());
        else if (taken.contains(marked[0]))
            faults << QStringLiteral("\"%1\" and \"%2\" share one").arg(taken.value(marked[0]), action->text());
        else
            taken.insert(marked[0], action->text());
    }
    return faults;
}

// The same, in the menu bar, in each of its menus and their submenus, and
// in the window's context menu.
QStringList menuMnemonicFaults(const SettingsWindow &form)
{
    QStringList faults = mnemonicFaults(form.menuBar()->actions());
    faults << mnemonicFaults(form.actions());
    for (const QAction *title : form.menuBar()->actions()) {
        faults << mnemonicFaults(title->menu()->actions());
        for (const QAction *item : title->menu()->actions())
            if (item->menu())
                faults << mnemonicFaults(item->menu()->actions());
    }
    return faults;
}


// The title as shown: the marker resolved.
QString shownTitle(const SettingsWindow &form)
{
    QString title = form.windowTitle();
    return title.replace(QStringLiteral("[*]"), form.isWindowModified() ? QStringLiteral("*") : QString());
}

// Answers the question at close with `answer` and records its buttons;
// other message boxes get Yes, or their first button (OK).
class CloseAnswerer
{
public:
    explicit CloseAnswerer(QMessageBox::StandardButton answer)
        : m_answerer([this, answer](QMessageBox *box) {
              if (box->property("closeAnswered").toBool())
                  return;
              box->setProperty("closeAnswered", true);
              QAbstractButton *button = box->button(QMessageBox::Yes);   // the file dialog's "replace it?"
              if (!button)
                  button = box->buttons().value(0);
              if (box->text().startsWith(QLatin1String("The settings are neither"))) {
                  ++questions;
                  buttons.clear();
                  for (QAbstractButton *b : box->buttons())
                      buttons << b->text();
                  buttons.sort();   // as the desktop's style orders them
                  button = box->button(answer);
              }
              QTimer::singleShot(0, button, &QAbstractButton::click);
          })
    {
    }
    int questions = 0;
    QStringList buttons;

private:
    DialogAnswerer<QMessageBox> m_answerer;
};

// What the window remembers, kept in a folder of the test's own under an
// organisation name as main sets one, for as long as the object lives; the
// port list is the system's again after it.
class RememberedSettings
{
public:
    RememberedSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
        QCoreApplication::setOrganizationName(QStringLiteral("tmc262-test"));
        // Windows keeps them in the registry, which no folder path moves:
        // what an earlier test, or an earlier run, left there goes.
        QSettings().clear();
    }
    ~RememberedSettings()
    {
        QSettings().clear();
        QCoreApplication::setOrganizationName(QString());
        setSerialPortNameSource({});
    }

private:
    QTemporaryDir m_folder;
};

}  // namespace

class MenusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A closed window ends no test.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // The window grows by the menu bar; the controls keep their places
    // under it.
    void menuBarOverTheControls()
    {
        SettingsWindow form;
        const WindowControls c(form);
        const int bar = form.menuBar()->height();
        QVERIFY(bar > 0);
        QCOMPARE(form.menuBar()->geometry(), QRect(0, 0, 610, bar));
        QCOMPARE(form.size(), QSize(610, 414 + bar));
        QCOMPARE(c.portGroup->mapTo(&form, QPoint()), QPoint(16, 64 + bar));
        QCOMPARE(form.statusBar()->geometry().bottom(), 414 + bar - 1);
        QStringList menus;
        for (QAction *menu : form.menuBar()->actions()) {
            QStringList items;
            for (QAction *item : menu->menu()->actions())
                items << (item->isSeparator() ? QStringLiteral("-") : item->text());
            menus << menu->text() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
        }
        // File > Exit on Windows, with no key of its own; Quit, Ctrl+Q,
        // elsewhere.
        const bool windows = QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
        QCOMPARE(form.findChild<QAction *>(QStringLiteral("ActionQuit"))->shortcut(),
                 windows ? QKeySequence() : QKeySequence(Qt::CTRL | Qt::Key_Q));
        QCOMPARE(menus, (QStringList{QStringLiteral("&File: &Open..., Open &Recent, &Save, Save &As..., -, ")
                                         + (windows ? QStringLiteral("E&xit") : QStringLiteral("&Quit")),
                                     "&Board: &Connect, &Read Settings, &Write Settings, Write and &Verify, -, Ca&ncel, -, &Quick Connect",
                                     "&Settings: &Undo, &Redo, Re&vert to the Board's Settings, -, &Motor Current..., "
                                     "&Tune from Motor..., A&dvanced...",
                                     "&Help: &Manual, &About"}));
        QStringList context;
        for (QAction *item : form.actions())
            context << (item->isSeparator() ? QStringLiteral("-") : item->text());
        QCOMPARE(context.join(QStringLiteral(", ")),
                 QStringLiteral("&Open..., &Save, Save &As..., &Motor Current..., &Tune from Motor..., A&dvanced..., "
                                "-, &Undo, &Redo, Re&vert to the Board's Settings, Ca&ncel"));
    }

    // Every command of a menu has a mnemonic of its own there, also in the
    // texts the window makes as it goes (the connect's, undo and redo naming
    // their step, the recent files). No two actions share a key; the keys
    // of the window's own are none of the desktop's standard keys, and every
    // key reaches its action wherever the focus is.
    void mnemonicsAndShortcuts()
    {
        QTemporaryDir dir;
        BoardFixture f;
        QVERIFY(f.started);
        SettingsWindow &form = f.form;
        const WindowControls &c = f.controls;
        f.answers.setAnswer(QMessageBox::Ok);
        QCOMPARE(menuMnemonicFaults(form).join(u';'), QString());
        QVERIFY(form.saveSettings(dir.filePath(QStringLiteral("x & y.tmc262"))));
        QVERIFY(form.saveSettings(dir.filePath(QStringLiteral("z.tmc262"))));
        emit c.recentMenu->aboutToShow();
        QCOMPARE(c.recentMenu->actions().size(), 2);
        QCOMPARE(menuMnemonicFaults(form).join(u';'), QString());
        f.connect();
        QVERIFY(f.waitIdle());
        QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Read Settings"));
        QCOMPARE(menuMnemonicFaults(form).join(u';'), QString());
        userEdit(form, QStringLiteral("driveScaleSpinBox=9"));
        c.undoAction->trigger();
        QCOMPARE(c.redoAction->text(), QStringLiteral("&Redo Drive Current Scale"));
        QCOMPARE(menuMnemonicFaults(form).join(u';'), QString());
        userEdit(form, QStringLiteral("driveScaleSpinBox=9"));
        c.revertAction->trigger();
        QCOMPARE(c.undoAction->text(), QStringLiteral("&Undo Revert to the Board's Settings"));
        QCOMPARE(menuMnemonicFaults(form).join(u';'), QString());

        // An action's key is its own standard key, or none of the desktop's.
        // Ctrl+I, the motor current's from the start, is the desktop's
        // italic, which no control of the window knows.
        const QHash<QString, QKeySequence::StandardKey> ownKeys{
            {"ActionOpenSettings", QKeySequence::Open}, {"ActionSaveSettings", QKeySequence::Save},
            {"ActionSaveSettingsAs", QKeySequence::SaveAs}, {"ActionQuit", QKeySequence::Quit},
            {"ActionManual", QKeySequence::HelpContents}, {"ActionUndo", QKeySequence::Undo},
            {"ActionRedo", QKeySequence::Redo}, {"ActionMotorCurrent", QKeySequence::Italic},
            {"ActionCancel", QKeySequence::Cancel}, {"ActionReadSettings", QKeySequence::Refresh},
            // Ctrl+W closes a document on some desktops; this window has
            // no such command (Quit closes it).
            {"ActionWriteSettings", QKeySequence::Close}};
        const QMetaEnum standardKeys = QMetaEnum::fromType<QKeySequence::StandardKey>();
        QHash<QString, QAction *> owners;   // by the key's text
        for (QAction *action : form.findChildren<QAction *>()) {
            for (const QKeySequence &key : action->shortcuts()) {
                const QString name = key.toString();
                if (owners.contains(name))
                    QFAIL(qPrintable(QStringLiteral("%1: %2 and %3").arg(name, owners.value(name)->objectName(), action->objectName())));
                owners.insert(name, action);
                for (int i = 0; i < standardKeys.keyCount(); ++i) {
                    const auto standard = QKeySequence::StandardKey(standardKeys.value(i));
                    QVERIFY2(!QKeySequence::keyBindings(standard).contains(key)
                                 || ownKeys.value(action->objectName(), QKeySequence::UnknownKey) == standard,
                             qPrintable(QStringLiteral("%1: %2 is the desktop's %3").arg(action->objectName(), name, standardKeys.key(i))));
                }
            }
        }
        QCOMPARE(owners.value(QStringLiteral("Ctrl+Shift+T")), c.tuneAction);
        QCOMPARE(owners.value(QStringLiteral("Ctrl+Shift+D")), c.advancedAction);
        QCOMPARE(owners.value(QStringLiteral("F5")), form.findChild<QAction *>(QStringLiteral("ActionReadSettings")));
        QCOMPARE(owners.value(QStringLiteral("Ctrl+W")), form.findChild<QAction *>(QStringLiteral("ActionWriteSettings")));

        // From a line edit, a spin box, an editable list and a button, with
        // the actions' own work left out.
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (QAction *action : std::as_const(owners))
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        for (QWidget *focus : std::initializer_list<QWidget *>{c.boardIdEdit, c.senseResistorSpinBox, c.chopperModeComboBox,
                                                               c.connectButton}) {
            focus->setFocus();
            QTRY_VERIFY(focus->hasFocus());
            for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
                if (!it.value()->isEnabled())
                    continue;
                QSignalSpy triggered(it.value(), &QAction::triggered);
                QTest::keySequence(QApplication::focusWidget(), QKeySequence(it.key()));
                QVERIFY2(triggered.size() == 1, qPrintable(it.key() + QStringLiteral(" in ") + focus->objectName()));
            }
        }
    }

    // Each action with its shortcut does what its button or command does,
    // one after the other on a window connected to a board.
    void actionsDriveTheButtonsCode()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("axis.tmc262"));
        BoardFixture f;
        QVERIFY(f.started);
        SettingsWindow &form = f.form;
        const WindowControls &c = f.controls;
        form.show();
        f.answers.setAnswer(QMessageBox::Ok);
        c.portComboBox->clear();
        c.portComboBox->addItem(f.path());
        int dialogs = 0;
        DialogAnswerer<QFileDialog> files([&](QFileDialog *dialog) {
            ++dialogs;
            chooseFile(dialog, path);
        });
        DialogAnswerer<MotorCurrentDialog> current([&](MotorCurrentDialog *dialog) {
            ++dialogs;
            dialog->reject();
        });
        const auto sent = [&f] { return f.commands().size(); };
        const bool windows = QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
        std::array<int32_t, WordCount> boardWords;
        for (int i = 0; i < WordCount; ++i)
            boardWords[size_t(i)] = int32_t(f.board->word(i));

        const struct {
            const char *action;
            QKeySequence shortcut;
            std::function<bool()> done;   // what it must have done
            std::function<void()> before = {};
        } table[] = {
            {"ActionConnect", {}, [&] { return f.waitIdle() && form.isConnected() && f.commands() == QList<QByteArray>{"#\r"}
                                              && form.findChild<QAction *>("ActionConnect")->text() == "&Disconnect"; }},
            {"ActionReadSettings", {}, [&] { return f.waitIdle() && f.commands().last() == "#\r" && sent() == 2; }},
            {"ActionWriteSettings", {}, [&] { return f.waitIdle() && sent() == 2 + 8 && f.commands().last().startsWith("#5="); }},
            {"ActionSaveSettingsAs", QKeySequence(QKeySequence::SaveAs), [&] { return dialogs == 1 && QFile::exists(path); }},
            // Save: to the file last saved, without a dialog.
            {"ActionSaveSettings", QKeySequence::Save, [&] { return dialogs == 1 && QFile::exists(path); },
             [&] { QFile::remove(path); }},
            {"ActionOpenSettings", QKeySequence::Open, [&] { return dialogs == 2 && c.driveScaleSpinBox->value() != 3; },
             [&] { userEdit(form, QStringLiteral("driveScaleSpinBox=3")); }},
            {"ActionMotorCurrent", QKeySequence(Qt::CTRL | Qt::Key_I), [&] { return dialogs == 3; }},
            // Undo takes the opened file back, redo makes it again, revert
            // shows the board's settings.
            {"ActionUndo", QKeySequence::Undo, [&] { return c.redoAction->isEnabled(); }},
            {"ActionRedo", QKeySequence::Redo, [&] { return !c.redoAction->isEnabled(); }},
            {"ActionRevert", {}, [&] { return form.registerImage() == boardWords && !c.revertAction->isEnabled(); }},
            // Not installed beside the test: the message says where it would
            // be, with the system's separators, and Windows has no manual page.
            {"ActionManual", QKeySequence(QKeySequence::HelpContents), [&] {
                 const QString where = f.answers.details().value(f.answers.details().size() - 1);
                 return f.answers.texts().last() == "The manual cannot be shown"
                        && where.contains(QDir::toNativeSeparators(QStringLiteral("/share/doc/tmc262-driver-setting/manual.html")))
                        && where.contains(QStringLiteral("\"man tmc262-driver-setting\"")) != windows; }},
            {"ActionAbout", {}, [&] { return true; }},
            {"ActionConnect", {}, [&] { return !form.isConnected() && c.connectButton->text() == "Verbinden"
                                              && !form.findChild<QAction *>("ActionReadSettings")->isEnabled(); }},
            {"ActionQuit", QKeySequence(QKeySequence::Quit), [&] { return !form.isVisible(); }},
        };
        for (const auto &row : table) {
            auto *action = form.findChild<QAction *>(QLatin1String(row.action));
            QVERIFY2(action, row.action);
            if (!row.shortcut.isEmpty())
                QCOMPARE(action->shortcut(), row.shortcut);
            if (row.before)
                row.before();
            if (action->isEnabled())
                action->trigger();
            QVERIFY2(waitUntil(row.done, 5000), row.action);
        }
    }

    void aboutSaysNameVersionLicenceAndQt()
    {
        SettingsWindow form;
        const WindowControls c(form);
        QString text;
        DialogAnswerer<QMessageBox> answer([&](QMessageBox *box) {
            text = box->text();
            box->accept();
        });
        c.aboutAction->trigger();
        for (const QString &part : {QStringLiteral("TMC262 Driver Setting"), QStringLiteral(PROJECT_VERSION),
                                    QStringLiteral("No licence has been chosen for this software yet."),
                                    QStringLiteral("Qt ") + QString::fromLatin1(qVersion())})
            QVERIFY2(text.contains(part), qPrintable(text));
    }

    // The title names the file, else the board, and marks settings that
    // differ from both; at start it is the program's name alone.
    void titleAndModifiedMarker()
    {
        QTemporaryDir dir;
        BoardFixture f;
        QVERIFY(f.started);
        SettingsWindow &form = f.form;
        const WindowControls &c = f.controls;
        QStringList titles{shownTitle(form)};
        userEdit(form, QStringLiteral("driveScaleSpinBox=9"));
        titles << shownTitle(form);
        userEdit(form, QStringLiteral("driveScaleSpinBox=5"));   // start-up's again
        titles << shownTitle(form);
        f.connect();
        QVERIFY(f.waitIdle());
        titles << shownTitle(form);
        c.boardIdEdit->setText(QStringLiteral("Axis [*] 2"));
        titles << shownTitle(form);
        QVERIFY(form.saveSettings(dir.filePath(QStringLiteral("x-axis.tmc262"))));
        titles << shownTitle(form);
        userEdit(form, QStringLiteral("holdScaleSpinBox=3"));
        titles << shownTitle(form) + (form.isModified() ? " modified" : "");
        QCOMPARE(titles, (QStringList{"TMC262 Driver Setting", "Untitled* - TMC262 Driver Setting",
                                      "TMC262 Driver Setting", "TMC262 virtual board - TMC262 Driver Setting",
                                      "TMC262 virtual board* - TMC262 Driver Setting",
                                      "x-axis.tmc262 - TMC262 Driver Setting",
                                      "x-axis.tmc262* - TMC262 Driver Setting modified"}));
        QVERIFY(form.windowTitle().endsWith(QLatin1String("[*] - TMC262 Driver Setting")));
    }

    // After any completed read the settings are the board's, the first read
    // too, whose announcement box may stay open until the read is done; a
    // port where nothing answers is open, with no board.
    void theStatusAfterARead()
    {
        virtualboard::VirtualBoard board;
        QVERIFY(board.start());
        SettingsWindow form;
        const WindowControls c(form);
        // The announcement is answered once the read has completed under it.
        bool answered = false;
        DialogAnswerer<QMessageBox> holdOpen([&](QMessageBox *box) {
            if (!form.isBusy() && !answered) {
                answered = true;
                box->accept();
            }
        });
        c.portComboBox->clear();
        c.portComboBox->addItem(QString::fromStdString(board.slavePath()));
        c.connectButton->click();
        QVERIFY(waitUntil([&] { return answered && !messageBoxOpen(); }, 5000));
        QCOMPARE(c.boardIdEdit->text(), QStringLiteral("TMC262 virtual board"));
        QCOMPARE(panel(form, 2), QStringLiteral("as on the board"));
        QVERIFY(!form.isModified());

        virtualboard::Options silent;
        silent.fault.mode = virtualboard::FaultMode::Silent;
        BoardFixture quiet(silent);
        QVERIFY(quiet.started);
        quiet.connect();
        QVERIFY(quiet.waitIdle());
        QTRY_COMPARE(quiet.answers.texts(), QStringList{"Board not found"});
        // (The whole text: the panel shortens a name longer than it, as
        // the in-process board's may be in Windows' font.)
        QCOMPARE(panelTip(quiet.form, 0), quiet.path() + QStringLiteral(" open, no board"));
    }

    // Modified settings are not lost at a close: each answer of the
    // question, a window each.
    void theQuestionAtClose_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("savedAs");   // the name the save dialog gets; empty: the dialog cancelled
        QTest::addColumn<bool>("closed");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << QString() << false;
        QTest::newRow("discard") << int(QMessageBox::Discard) << QString() << true;
        QTest::newRow("save dialog cancelled") << int(QMessageBox::Save) << QString() << false;
        QTest::newRow("saved") << int(QMessageBox::Save) << "kept.tmc262" << true;
        QTest::newRow("save fails") << int(QMessageBox::Save) << "too-big.tmc262" << false;   // beyond the file size limit
    }

    void theQuestionAtClose()
    {
        QFETCH(int, answer);
        QFETCH(QString, savedAs);
        QFETCH(bool, closed);
        if (savedAs.startsWith(QLatin1String("too-big")) && !FileSizeLimit::Exists)
            QSKIP("this system has no file size limit for a process");
        QTemporaryDir dir;
        SettingsWindow form;
        form.show();
        CloseAnswerer answers(static_cast<QMessageBox::StandardButton>(answer));
        QVERIFY(form.close());   // unmodified: no question
        QCOMPARE(answers.questions, 0);
        form.show();
        userEdit(form, QStringLiteral("driveScaleSpinBox=9"));
        DialogAnswerer<QFileDialog> files([&](QFileDialog *dialog) {
            if (savedAs.isEmpty())
                dialog->reject();
            else
                chooseFile(dialog, dir.filePath(savedAs));
        });
        // A file size limit fails the write of the file.
        std::optional<FileSizeLimit> limit;
        if (savedAs.startsWith(QLatin1String("too-big"))) {
            limit.emplace(100);
            QVERIFY(limit->set());
        }
        const bool wasClosed = form.close();
        limit.reset();
        QCOMPARE(wasClosed, closed);
        QCOMPARE(form.isVisible(), !closed);
        QCOMPARE(answers.questions, 1);
        QCOMPARE(answers.buttons, (QStringList{"Cancel", "Discard", "Save..."}));
        if (closed && !savedAs.isEmpty())
            QCOMPARE(readSettingsFile(dir.filePath(savedAs))->words, form.registerImage());
    }

    // Connected, the board may take them: the window closes once it has.
    void aWriteAtClose()
    {
        BoardFixture f;
        QVERIFY(f.started);
        f.form.show();
        f.connect();
        QVERIFY(f.waitIdle());
        userEdit(f.form, QStringLiteral("driveScaleSpinBox=9"));
        QStringList buttons;
        f.answers.setAnswer(QMessageBox::Apply);
        f.answers.setDelay(0, [&buttons] {
            for (QAbstractButton *b : qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->buttons())
                buttons << b->text();
        });
        QVERIFY(!f.form.close());   // not yet
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Cancel", "Discard", "Save...", "Write to the Board"}));
        QTRY_VERIFY(!f.form.isVisible());
        QCOMPARE(f.commands().value(4), QByteArray("#1=0D0009\r"));
    }

    // A write the board stops confirming part way (four reply lines, two
    // words) is said a few time-outs after its last line: the message names
    // the words confirmed and that the board may hold a mix, the status bar
    // says it, and the close question knows it, even once the settings are
    // back at what the board held before the write. A whole write ends it.
    void aWriteCutShort()
    {
        BoardFixture f;
        QVERIFY(f.started);
        f.form.show();
        f.connect();
        QVERIFY(f.waitIdle());
        f.answers.clear();
        userEdit(f.form, QStringLiteral("driveScaleSpinBox=25"));
        f.board->setFault({virtualboard::FaultMode::StopAfter, 4});
        f.controls.writeButton->click();
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty() && !f.form.isBusy(); },
                          ReplySilenceMs + 5000));
        QCOMPARE(f.answers.texts(),
                 QStringList{"Write incomplete: the board confirmed words 0 to 1 of six and then stopped answering"});
        QCOMPARE(f.answers.details(),
                 QStringList{"The board may hold a mix of its old settings and the new ones. Write them again, or read "
                             "the board to see what it holds."});
        QVERIFY2(panel(f.form, 1).startsWith(QStringLiteral("write incomplete ")), qPrintable(panel(f.form, 1)));
        QCOMPARE(panel(f.form, 2), QStringLiteral("board may hold a mix"));
        f.controls.undoAction->trigger();
        QCOMPARE(f.controls.driveScaleSpinBox->value(), 31);   // the board's before the write
        QCOMPARE(panel(f.form, 2), QStringLiteral("board may hold a mix"));
        QVERIFY(f.form.isModified());

        QStringList buttons;
        f.answers.clear();
        f.answers.setAnswer(QMessageBox::Cancel);
        f.answers.setDelay(0, [&buttons] {
            for (QAbstractButton *b : qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->buttons())
                buttons << b->text();
        });
        QVERIFY(!f.form.close());
        buttons.sort();
        QCOMPARE(f.answers.texts(), QStringList{"The last write was incomplete: the board may hold a mix of its old "
                                                "settings and these, which are not saved."});
        QCOMPARE(buttons, (QStringList{"Cancel", "Discard", "Save...", "Write to the Board Again"}));

        f.answers.setAnswer(QMessageBox::Ok);
        f.answers.setDelay(0);
        f.answers.clear();
        f.board->setFault({});
        f.controls.writeButton->click();
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty() && !f.form.isBusy(); }, 5000));
        QCOMPARE(f.answers.texts(), QStringList{QStringLiteral("stored new driver setting")});
        QCOMPARE(panel(f.form, 2), QStringLiteral("as on the board"));
        QVERIFY(!f.form.isModified());
    }

    // Board > Write and Verify writes, then reads the board back and
    // compares everything it holds with what was written: a board that
    // stores a word wrong is named, and the window keeps what was written.
    void writeAndVerify_data()
    {
        QTest::addColumn<bool>("wrong");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("differs");   // the status bar's panel after it
        QTest::newRow("stored right") << false << "stored new driver setting"
                                      << "Verified: the board holds everything written." << "as on the board";
        QTest::newRow("drvconf stored wrong")
            << true << "Verify failed: the board does not hold what was written"
            << "drvconf: the board holds 0EF000, written 0EF010" << "not yet written";
    }

    void writeAndVerify()
    {
        QFETCH(bool, wrong);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        QFETCH(QString, differs);
        BoardFixture f;
        QVERIFY(f.started);
        f.form.show();
        f.connect();
        QVERIFY(f.waitIdle());
        f.answers.clear();
        userEdit(f.form, QStringLiteral("driveScaleSpinBox=25"));
        if (wrong)
            f.board->setFault({virtualboard::FaultMode::WrongWord, 2});   // bit 4 inverted
        f.board->clearRecord();
        QAction *writeAndVerify = f.form.findChild<QAction *>("ActionWriteAndVerify");
        QVERIFY(writeAndVerify->isEnabled());
        writeAndVerify->trigger();
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty() && !f.form.isBusy(); }, 10000));
        QCOMPARE(f.answers.texts(), QStringList{message});
        QCOMPARE(f.answers.details(), QStringList{detail});
        QCOMPARE(panel(f.form, 2), differs);
        const QList<QByteArray> sent = f.commands();
        QCOMPARE(sent.size(), 9);
        QCOMPARE(sent.value(3), QByteArray("#1=0D0019\r"));
        QCOMPARE(sent.value(8), QByteArray("#\r"));   // the read back
        QCOMPARE(f.controls.driveScaleSpinBox->value(), 25);
        QCOMPARE(hex(f.form.registerImage()[2]), QStringLiteral("0EF010"));
    }

    // The port, the folder and up to eight recent files, in a second window
    // as after a restart; a recent file gone is dropped with a word.
    void rememberedAcrossStarts()
    {
        QTemporaryDir config;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        QCoreApplication::setOrganizationName(QStringLiteral("tmc262-test"));
        QTemporaryDir dir;
        BoardFixture f;
        QVERIFY(f.started);
        setSerialPortNameSource([&f] { return QStringList{f.path()}; });
        QStringList saved;
        {
            SettingsWindow &first = f.form;
            f.connect();
            QVERIFY(f.waitIdle());
            for (int i = 0; i < 10; ++i) {
                saved.prepend(dir.filePath(QStringLiteral("%1.tmc262").arg(i)));
                QVERIFY(first.saveSettings(saved.first()));
            }
            QVERIFY(first.saveSettings(saved.at(5)));   // to the head again
            saved.move(5, 0);
            QCOMPARE(first.recentFiles(), saved.mid(0, 8));
        }
        QFile::remove(saved.at(1));
        {
            SettingsWindow second;
            const WindowControls secondControls(second);
            QCOMPARE(secondControls.portComboBox->currentText(), f.path());
            QStringList kept = saved.mid(0, 8);
            kept.removeAll(saved.at(1));
            QCOMPARE(second.recentFiles(), kept);
            QCOMPARE(panelTip(second, 3), QStringLiteral("gone: ") + QFileInfo(saved.at(1)).fileName());

            // Open Recent opens a file, and drops one gone since.
            QFile::remove(saved.at(2));
            emit secondControls.recentMenu->aboutToShow();
            const QList<QAction *> items = secondControls.recentMenu->actions();
            QCOMPARE(items.size(), 7);
            items.at(1)->trigger();   // saved.at(2)
            QCOMPARE(panelTip(second, 3), QStringLiteral("gone: ") + QFileInfo(saved.at(2)).fileName());
            items.at(0)->trigger();
            QCOMPARE(panel(second, 3), QFileInfo(saved.at(0)).fileName());
            kept.removeAll(saved.at(2));
            QCOMPARE(second.recentFiles(), kept);
            QCOMPARE(QSettings().value(QStringLiteral("recentFiles")).toStringList(), kept);
        }
        setSerialPortNameSource({});
        QCoreApplication::setOrganizationName(QString());
    }

    // A recent file picked once it has gone is dropped from what is
    // remembered as well as from the menu: the window started next neither
    // lists it nor says it is gone.
    void aRecentFileGoneIsForgotten()
    {
        RememberedSettings remembered;
        QTemporaryDir dir;
        const QString kept = dir.filePath(QStringLiteral("kept.tmc262"));
        const QString gone = dir.filePath(QStringLiteral("gone.tmc262"));
        {
            SettingsWindow form;
            QVERIFY(form.saveSettings(gone));
            QVERIFY(form.saveSettings(kept));
            QVERIFY(QFile::remove(gone));
            auto *recent = form.findChild<QMenu *>(QStringLiteral("recentMenu"));
            emit recent->aboutToShow();
            const QList<QAction *> items = recent->actions();
            QCOMPARE(items.size(), 2);
            QVERIFY2(items.at(1)->text().endsWith(QLatin1String("gone.tmc262")), qPrintable(items.at(1)->text()));
            items.at(1)->trigger();
            QCOMPARE(panelTip(form, 3), QStringLiteral("gone: gone.tmc262"));
            QCOMPARE(form.recentFiles(), QStringList{kept});
        }
        QCOMPARE(QSettings().value(QStringLiteral("recentFiles")).toStringList(), QStringList{kept});
        SettingsWindow next;
        QCOMPARE(next.recentFiles(), QStringList{kept});
        QCOMPARE(panelTip(next, 3), QString());
    }

    // Board > Quick Connect is remembered across starts, and the session
    // connects as it says.
    void quickConnectRemembered()
    {
        RememberedSettings remembered;
        {
            SettingsWindow first;
            auto *quick = first.findChild<QAction *>(QStringLiteral("ActionQuickConnect"));
            QVERIFY(quick->isCheckable() && !quick->isChecked() && !first.session().isQuickConnect());
            quick->setChecked(true);
        }
        SettingsWindow second;
        QVERIFY(second.findChild<QAction *>(QStringLiteral("ActionQuickConnect"))->isChecked());
        QVERIFY(second.session().isQuickConnect());
    }

    // The port remembered is chosen at start where the system lists it
    // now; one it does not list is not put in the box, which shows its
    // start-up item.
    void theRememberedPortWhereListed_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QStringList>("listed");   // the system's ports
        QTest::addColumn<QString>("chosen");
        QTest::newRow("listed") << "ttyUSB1" << QStringList{"ttyS0", "ttyUSB1"} << "ttyUSB1";
        QTest::newRow("no longer listed") << "ttyUSB1" << QStringList{"ttyS0", "ttyUSB2"} << "";
        QTest::newRow("no port listed") << "ttyUSB1" << QStringList() << "";
        QTest::newRow("first start") << "" << QStringList{"ttyS0", "ttyUSB0"} << "";
        QTest::newRow("another system's port") << "COM3" << QStringList{"COM1", "COM4"} << "";
    }

    void theRememberedPortWhereListed()
    {
        QFETCH(QString, remembered);
        QFETCH(QStringList, listed);
        QFETCH(QString, chosen);
        RememberedSettings settings;
        if (!remembered.isEmpty())
            QSettings().setValue(QStringLiteral("port"), remembered);
        setSerialPortNameSource([listed] { return listed; });
        SettingsWindow form;
        const auto *ports = form.findChild<QComboBox *>(QStringLiteral("portComboBox"));
        QCOMPARE(ports->currentText(), chosen);
        // The list is the system's ports, none preset; nothing is selected
        // in the place of a port no longer there.
        QStringList items;
        for (int i = 0; i < ports->count(); ++i)
            items << ports->itemText(i);
        QCOMPARE(items, listed);
        if (chosen.isEmpty())
            QCOMPARE(ports->currentIndex(), -1);
        else
            QCOMPARE(ports->currentIndex(), ports->findText(remembered));
    }

    // The folder of the last file saved is where the window started next
    // opens a file and saves one.
    void theLastFolderAfterARestart()
    {
        RememberedSettings remembered;
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("axes"));
        QVERIFY(QDir().mkpath(folder));
        {
            SettingsWindow form;
            QVERIFY(form.saveSettings(QDir(folder).filePath(QStringLiteral("x.tmc262"))));
        }
        SettingsWindow next;
        QStringList suggested;
        DialogAnswerer<QFileDialog> files([&suggested](QFileDialog *dialog) {
            suggested << QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
            dialog->reject();
        });
        for (const char *action : {"ActionOpenSettings", "ActionSaveSettingsAs"})
            next.findChild<QAction *>(QLatin1String(action))->trigger();
        const QString expected = QFileInfo(folder).canonicalFilePath();
        QCOMPARE(suggested, (QStringList{expected, expected}));
    }

    // With no folder remembered, the first Save As and Open look in the
    // user's documents on Windows and in the home folder elsewhere, not in
    // the working folder: from the Start menu that is the install folder,
    // where a user cannot write.
    void theFirstFolderIsTheUsers()
    {
        RememberedSettings remembered;
        QTemporaryDir working;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        const auto restore = qScopeGuard([&before] { QDir::setCurrent(before); });
        SettingsWindow form;
        QStringList suggested;
        DialogAnswerer<QFileDialog> files([&suggested](QFileDialog *dialog) {
            suggested << QDir::cleanPath(dialog->directory().absolutePath());
            dialog->reject();
        });
        for (const char *action : {"ActionSaveSettingsAs", "ActionOpenSettings"})
            form.findChild<QAction *>(QLatin1String(action))->trigger();
        const QString users = QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows
                                  ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  : QDir::homePath();
        QVERIFY(!users.isEmpty());
        QCOMPARE(suggested, (QStringList{QDir::cleanPath(users), QDir::cleanPath(users)}));
    }
};

QTEST_MAIN(MenusTest)
#include "test_menus.moc"
