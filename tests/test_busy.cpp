// The window while a connect or an exchange runs, against the virtual board:
// what it shows meanwhile, Cancel (Escape) at every stage, a double click,
// a close asked for meanwhile, and what it names after a write the board
// did not confirm as it was sent.

#include "link/exchange.h"
#include "link/protocol.h"
#include "link/serial_line.h"
#include "register/tmc_register.h"
#include "support/board_fixture.h"
#include "support/user_edits.h"
#include "support/window_controls.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using virtualboard::Fault;
using virtualboard::FaultMode;
using virtualboard::Options;

namespace {

const QString Stored = QStringLiteral("stored new driver setting");
const QString Mixed = QStringLiteral("board may hold a mix");

// The status bar's panels, in order: the port, the last exchange (or what
// the session waits for), how the settings stand to the board's, the file.
// Each tip holds its panel's whole text.
QString statusPanel(SettingsWindow &form, int panel)
{
    return form.statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).at(panel)->toolTip();
}

bool actionEnabled(SettingsWindow &form, const char *name)
{
    return form.findChild<QAction *>(QLatin1String(name))->isEnabled();
}

// What the window shows of a session: whether it is busy, the pointer,
// and which of the controls that start or end something are on.
QStringList sessionShown(SettingsWindow &form)
{
    const WindowControls c(form);
    return {QStringLiteral("busy %1").arg(form.isBusy()),
            QStringLiteral("busy pointer %1").arg(form.cursor().shape() == Qt::BusyCursor),
            QStringLiteral("cancel %1").arg(actionEnabled(form, "ActionCancel")),
            QStringLiteral("read %1 %2").arg(c.readButton->isEnabled()).arg(actionEnabled(form, "ActionReadSettings")),
            QStringLiteral("write %1 %2 %3")
                .arg(c.writeButton->isEnabled())
                .arg(actionEnabled(form, "ActionWriteSettings"))
                .arg(actionEnabled(form, "ActionWriteAndVerify")),
            QStringLiteral("connect %1").arg(c.connectButton->isEnabled())};
}

QStringList busyShown(bool connecting)
{
    return {QStringLiteral("busy 1"), QStringLiteral("busy pointer 1"), QStringLiteral("cancel 1"),
            QStringLiteral("read 0 0"), QStringLiteral("write 0 0 0"), QStringLiteral("connect %1").arg(!connecting)};
}

const QStringList IdleShown{QStringLiteral("busy 0"), QStringLiteral("busy pointer 0"), QStringLiteral("cancel 0"),
                            QStringLiteral("read 1 1"), QStringLiteral("write 1 1 1"), QStringLiteral("connect 1")};

QStringList boardHex(const virtualboard::VirtualBoard &board)
{
    QStringList words;
    for (uint32_t w : board.words())
        words << hex(static_cast<int32_t>(w));
    return words;
}

// Puts the port in the list without connecting.
void choosePort(BoardFixture &f)
{
    f.controls.portComboBox->clear();
    f.controls.portComboBox->addItem(f.path());
    f.controls.portComboBox->setCurrentIndex(0);
}

// Connected, the connect's read over, its box answered, the record empty.
bool connectedAndIdle(BoardFixture &f)
{
    f.connect();
    if (!f.form.isConnected() || !f.waitIdle())
        return false;
    f.answers.clear();
    f.board->clearRecord();
    return true;
}

// The question a close asks now, answered with Cancel: its text and the
// caption of its "write" button (QMessageBox::Apply; empty when it has none).
struct CloseQuestion
{
    QString text;
    QString writeButton;
};

CloseQuestion askedAtClose(BoardFixture &f)
{
    CloseQuestion asked;
    f.answers.clear();
    f.answers.setAnswer(QMessageBox::Cancel);
    f.answers.setDelay(0, [&asked] {
        const auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        const QAbstractButton *write = box ? box->button(QMessageBox::Apply) : nullptr;
        asked.writeButton = write ? write->text() : QString();
    });
    f.form.findChild<QAction *>(QStringLiteral("ActionQuit"))->trigger();
    // Answered and closed: the inspection has run.
    waitUntil([&] { return !f.answers.texts().isEmpty() && !QApplication::activeModalWidget(); }, 2000);
    f.answers.setDelay(0);
    f.answers.setAnswer(QMessageBox::Ok);
    asked.text = f.answers.texts().value(0);
    return asked;
}

}  // namespace

class BusyTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        setSerialPortNameSource({});
    }

    // --- While busy -----------------------------------------------------

    // From the click to the end the window is busy, says what it waits for,
    // and offers Cancel in place of the actions that would start another.
    void theWindowShowsWhatItWaitsFor_data()
    {
        QTest::addColumn<QString>("exchange");
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("after");   // how the exchange's panel begins once it has ended
        QTest::newRow("connect") << QStringLiteral("connect")
                                 << QStringLiteral("connecting: the board gets 2 s to start") << QStringLiteral("read ");
        QTest::newRow("read") << QStringLiteral("read") << QStringLiteral("reading") << QStringLiteral("read ");
        QTest::newRow("write") << QStringLiteral("write") << QStringLiteral("writing word 3 of 6")
                               << QStringLiteral("written ");
    }

    void theWindowShowsWhatItWaitsFor()
    {
        QFETCH(QString, exchange);
        QFETCH(QString, activity);
        QFETCH(QString, after);
        Options options;
        options.paced = true;
        BoardFixture f(options);
        QVERIFY(f.started);
        if (exchange == QStringLiteral("connect")) {
            choosePort(f);
            f.controls.connectButton->click();
        } else {
            QVERIFY(connectedAndIdle(f));
            QCOMPARE(sessionShown(f.form), IdleShown);
            if (exchange == QStringLiteral("read")) {
                f.controls.readButton->click();
            } else {
                f.controls.writeButton->click();
                QVERIFY(waitUntil([&] { return f.form.session().wordsSent() >= 3; }, 3000));
                QCOMPARE(f.form.session().wordsSent(), 3);
            }
        }
        QCOMPARE(sessionShown(f.form), busyShown(exchange == QStringLiteral("connect")));
        QCOMPARE(statusPanel(f.form, 1), activity);

        QVERIFY(waitUntil([&] { return f.form.session().state() == BoardSession::State::Idle && !f.form.isBusy(); },
                          6000));
        QCOMPARE(sessionShown(f.form), IdleShown);
        QVERIFY2(statusPanel(f.form, 1).startsWith(after), qPrintable(statusPanel(f.form, 1)));
    }

    // Board > Quick Connect asks the board at once; a board that does not
    // answer then (one that restarts as its port opens) gets the connect's
    // waits and is asked again.
    void aQuickConnectAsksAtOnce_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("waited");
        QTest::addColumn<QByteArray>("received");   // what reached the board, heard or not
        QTest::newRow("a board that answers") << QString() << false << QByteArray("#\r");
        QTest::newRow("a board that restarts") << QStringLiteral("restarting=1500") << true << QByteArray("#\r#\r");
    }

    void aQuickConnectAsksAtOnce()
    {
        QFETCH(QString, fault);
        QFETCH(bool, waited);
        QFETCH(QByteArray, received);
        Options options;
        if (!fault.isEmpty())
            QVERIFY(virtualboard::parseFault(fault.toStdString(), options.fault));
        BoardFixture f(options);
        QVERIFY(f.started);
        QStringList activities;
        QObject::connect(&f.form.session(), &BoardSession::activityChanged,
                         [&activities](const QString &activity) { activities << activity; });
        f.form.findChild<QAction *>(QStringLiteral("ActionQuickConnect"))->setChecked(true);
        QVERIFY(f.form.session().isQuickConnect());
        choosePort(f);
        f.controls.connectButton->click();
        QVERIFY(waitUntil([&] { return f.form.isConnected() && !f.form.isBusy(); }, 8000));
        QCOMPARE(f.form.settings().identification, QString::fromStdString(f.board->id()));
        QCOMPARE(activities.contains(QStringLiteral("connecting: the board gets 2 s to start")), waited);
        QCOMPARE(QByteArray::fromStdString(f.board->rawReceived()), received);
    }

    // --- Cancel ---------------------------------------------------------

    // A connect cancelled in its waits lets the port go and sends nothing,
    // then or later; it is no failure, so no box says so.
    void aCancelledConnectSendsNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Board > Cancel") << false;
        QTest::newRow("Escape") << true;
    }

    void aCancelledConnectSendsNothing()
    {
        QFETCH(bool, escape);
        BoardFixture f;
        QVERIFY(f.started);
        f.form.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.form));
        choosePort(f);
        f.controls.connectButton->click();
        // Half a second into the board's first wait.
        QVERIFY(!waitUntil([&] { return f.form.session().state() != BoardSession::State::Connecting; }, 500));
        if (escape)
            QTest::keyClick(&f.form, Qt::Key_Escape);
        else
            f.form.findChild<QAction *>(QStringLiteral("ActionCancel"))->trigger();

        QCOMPARE(f.form.session().state(), BoardSession::State::Disconnected);
        QVERIFY(f.form.session().line() == nullptr);
        QCOMPARE(f.controls.connectButton->text(), QStringLiteral("Verbinden"));
        QVERIFY(f.controls.portComboBox->isEnabled());
        QVERIFY(!f.form.isBusy());
        QVERIFY2(statusPanel(f.form, 1).startsWith(QStringLiteral("connect cancelled ")),
                 qPrintable(statusPanel(f.form, 1)));
        // The port is free: another program gets it.
        {
            SerialLine other;
            other.connect(f.path());
            QCOMPARE(other.lastError(), SerialLine::Error::NoError);
        }
        // Past the end the connect's waits would have had.
        QVERIFY(!waitUntil([&] { return !f.board->commands().empty(); }, 2500));
        QCOMPARE(f.answers.texts(), QStringList());
        QVERIFY(!f.form.isConnected());
    }

    // A read cancelled while its reply arrives leaves the window's settings
    // as they were and says so in the status bar alone; the rest of that
    // reply is no part of the next read.
    void aCancelledReadKeepsTheSettings()
    {
        Options options;
        options.paced = true;
        BoardFixture f(options);
        QVERIFY(f.started);
        QVERIFY(connectedAndIdle(f));
        // A read that completed would show these.
        f.board->setId("Y-Achse");
        f.board->setWords({0x08A1B5, 0x0D7F14, 0x0EF650, 0x000304, 0x0A8202, 0x0D010A});
        const QStringList image = ::image(f.form);
        const QString id = f.controls.boardIdEdit->text();

        f.controls.readButton->click();
        QVERIFY(waitUntil([&] { return f.form.session().replyState().registerLinesRead >= 2; }, 3000));
        f.form.findChild<QAction *>(QStringLiteral("ActionCancel"))->trigger();
        QVERIFY(!f.form.isBusy());
        QVERIFY(f.form.isConnected());
        QVERIFY2(statusPanel(f.form, 1).startsWith(QStringLiteral("read cancelled ")),
                 qPrintable(statusPanel(f.form, 1)));
        QVERIFY(f.waitUntilSent(3000));
        QCOMPARE(::image(f.form), image);
        QCOMPARE(f.controls.boardIdEdit->text(), id);
        QCOMPARE(f.answers.texts(), QStringList());

        f.controls.readButton->click();
        QVERIFY(waitUntil([&] { return !f.form.isBusy(); }, 8000));
        QCOMPARE(::image(f.form), boardHex(*f.board));
        QCOMPARE(f.controls.boardIdEdit->text(), QStringLiteral("Y-Achse"));
    }

    // A write cancelled after word k: no further command goes out, the box
    // names the words the board confirmed, and from then on the window
    // counts the board as holding a mix, the question at close too.
    void aCancelledWriteNamesWhatTheBoardConfirmed_data()
    {
        QTest::addColumn<int>("words");
        QTest::newRow("after word 1") << 1;
        QTest::newRow("after word 3") << 3;
        QTest::newRow("after word 5") << 5;
    }

    void aCancelledWriteNamesWhatTheBoardConfirmed()
    {
        QFETCH(int, words);
        Options options;
        options.paced = true;
        BoardFixture f(options);
        QVERIFY(f.started);
        f.form.show();
        QVERIFY(connectedAndIdle(f));
        const int boardDriveScale = f.controls.driveScaleSpinBox->value();
        userEdit(f.form, QStringLiteral("driveScaleSpinBox=20"));

        // Cancelled as soon as the board has confirmed word k, as a user
        // would press Escape: from the event loop.
        int sent = -1;
        int confirmed = -1;
        QObject::connect(&f.form.session(), &BoardSession::wordConfirmed, &f.form, [&](int count) {
            if (count != words)
                return;
            QTimer::singleShot(0, &f.form, [&] {
                sent = f.form.session().wordsSent();
                confirmed = f.form.session().replyState().wordsConfirmed;
                f.form.findChild<QAction *>(QStringLiteral("ActionCancel"))->trigger();
            });
        });
        f.controls.writeButton->click();
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty(); }, 5000));
        QVERIFY(confirmed >= words);
        const QString text = f.answers.texts().value(0);
        QVERIFY2(text.startsWith(QStringLiteral("Write cancelled: the board confirmed ")), qPrintable(text));
        QCOMPARE(text, QStringLiteral("Write cancelled: the board confirmed ") + confirmedWordsText(confirmed));
        QVERIFY2(f.answers.details().value(0).contains(QStringLiteral("may hold a mix of its old settings and the new")),
                 qPrintable(f.answers.details().value(0)));
        QCOMPARE(f.answers.icons().value(0), QMessageBox::Warning);
        QCOMPARE(statusPanel(f.form, 2), Mixed);
        // Revert goes back to what the board held before the write, and
        // says so: the board may no longer hold it whole.
        QAction *revert = f.controls.revertAction;
        QVERIFY(revert->isEnabled());
        QCOMPARE(revert->text(), QStringLiteral("Re&vert to the Board's Settings Before the Write"));
        QVERIFY2(revert->statusTip().contains(QStringLiteral("may hold a mix")), qPrintable(revert->statusTip()));
        revert->trigger();
        QCOMPARE(f.controls.undoAction->text(), QStringLiteral("&Undo Revert to the Board's Settings Before the Write"));
        QCOMPARE(f.controls.driveScaleSpinBox->value(), boardDriveScale);
        f.controls.undoAction->trigger();

        // The identification, the sense resistor and the words sent by then,
        // and nothing after.
        QVERIFY(f.waitForCommands(std::size_t(2 + confirmed), 2000));
        QVERIFY(!f.waitForCommands(std::size_t(2 + sent + 1), 3 * RegisterPauseMs + 500));
        QCOMPARE(f.answers.texts().size(), 1);

        const CloseQuestion asked = askedAtClose(f);
        QVERIFY2(asked.text.startsWith(QStringLiteral("The last write was incomplete: ")), qPrintable(asked.text));
        QCOMPARE(asked.writeButton, QStringLiteral("Write to the Board Again"));
        QVERIFY(f.form.isVisible());
    }

    // --- A double click -------------------------------------------------

    // The second click of a double click starts nothing: one connect, which
    // stays connected; one write.
    void aDoubleClickStartsOnce_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("commands");
        QTest::newRow("Verbinden") << QStringLiteral("connectButton") << 1;
        QTest::newRow("Write Settings") << QStringLiteral("writeButton") << 8;
    }

    void aDoubleClickStartsOnce()
    {
        QFETCH(QString, button);
        QFETCH(int, commands);
        BoardFixture f;
        QVERIFY(f.started);
        if (button == QStringLiteral("connectButton"))
            choosePort(f);
        else
            QVERIFY(connectedAndIdle(f));
        auto *clicked = f.form.findChild<QPushButton *>(button);
        clicked->click();
        QTimer::singleShot(50, clicked, &QPushButton::click);
        QVERIFY(f.waitForCommands(std::size_t(commands), 5000));
        QVERIFY(waitUntil([&] { return f.form.session().state() == BoardSession::State::Idle && !f.form.isBusy(); },
                          5000));
        QVERIFY(f.waitUntilSent(2000));
        QCOMPARE(f.commands().size(), commands);
        QVERIFY(f.form.isConnected());
        QCOMPARE(f.controls.connectButton->text(), QStringLiteral("Trennen"));
        QCOMPARE(::image(f.form), boardHex(*f.board));
    }

    // --- A close during an exchange -------------------------------------

    // Nothing is asked while the exchange runs; once it has ended the close
    // goes on as things stand then: after a stored write or a completed
    // read nothing is modified and the window closes; after a read cut
    // short the edit is still there, and the question is asked.
    void aCloseWaitsForTheExchange_data()
    {
        QTest::addColumn<QString>("exchange");
        QTest::addColumn<int>("replyLines");   // the board falls silent after these; -1: never
        QTest::addColumn<QStringList>("texts");   // how the boxes begin
        QTest::addColumn<bool>("closed");
        QTest::newRow("write") << QStringLiteral("write") << -1 << QStringList{Stored} << true;
        QTest::newRow("read") << QStringLiteral("read") << -1 << QStringList() << true;
        QTest::newRow("read cut short")
            << QStringLiteral("read") << 4
            << QStringList{QStringLiteral("Incomplete read: the board stopped answering, with no #2"),
                           QStringLiteral("The settings are neither written to the board nor saved.")}
            << false;
    }

    void aCloseWaitsForTheExchange()
    {
        QFETCH(QString, exchange);
        QFETCH(int, replyLines);
        QFETCH(QStringList, texts);
        QFETCH(bool, closed);
        Options options;
        options.paced = true;
        BoardFixture f(options);
        QVERIFY(f.started);
        f.form.show();
        QVERIFY(connectedAndIdle(f));
        if (replyLines >= 0)
            f.board->setFault({FaultMode::StopAfter, replyLines});
        userEdit(f.form, QStringLiteral("driveScaleSpinBox=20"));
        QVERIFY(f.form.isModified());
        f.answers.setAnswer(QMessageBox::Cancel);

        // What had been asked when the exchange ended.
        QStringList askedDuring;
        bool ended = false;
        QObject::connect(&f.form.session(), &BoardSession::stateChanged, &f.form, [&](BoardSession::State state) {
            if (state == BoardSession::State::Idle && !ended) {
                ended = true;
                askedDuring = f.answers.texts();
            }
        });
        if (exchange == QStringLiteral("write"))
            f.controls.writeButton->click();
        else
            f.controls.readButton->click();
        QVERIFY(f.form.isBusy());
        f.form.findChild<QAction *>(QStringLiteral("ActionQuit"))->trigger();
        QVERIFY(f.form.isVisible());

        QVERIFY(waitUntil([&] { return f.answers.texts().size() >= texts.size() && !f.form.isBusy(); },
                          ReplySilenceMs + 5000));
        QVERIFY(waitUntil([&] { return !f.form.isVisible(); }, closed ? 2000 : 300) == closed);
        QVERIFY(ended);
        QCOMPARE(askedDuring, QStringList());
        QCOMPARE(f.answers.texts().size(), texts.size());
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY2(f.answers.texts().at(i).startsWith(texts.at(i)), qPrintable(f.answers.texts().join(u'\n')));
    }

    // --- Writes the board did not confirm as sent -----------------------

    // A board that takes every command and confirms none.
    void aWriteNobodyConfirmed()
    {
        BoardFixture f;
        QVERIFY(f.started);
        f.form.show();
        QVERIFY(connectedAndIdle(f));
        userEdit(f.form, QStringLiteral("driveScaleSpinBox=20"));
        f.board->setFault({FaultMode::Silent});
        f.controls.writeButton->click();
        QVERIFY(f.waitForCommands(8, 3000));
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty(); }, ReplyTimeoutMs + 3000));
        QCOMPARE(f.answers.texts(),
                 QStringList{QStringLiteral("Write not confirmed: every command went out and the board confirmed none")});
        QCOMPARE(f.commands().size(), 8);
        QCOMPARE(statusPanel(f.form, 2), Mixed);

        const CloseQuestion asked = askedAtClose(f);
        QVERIFY2(asked.text.startsWith(QStringLiteral("The last write was incomplete: ")), qPrintable(asked.text));
        QCOMPARE(asked.writeButton, QStringLiteral("Write to the Board Again"));
    }

    // A board that confirms more than the six words: every command goes
    // out, and the count decides nothing; with Write and Verify the read
    // back does.
    void moreConfirmationsThanWords_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("differs");   // the status bar's third panel after it
        const QString unclear = QStringLiteral("Write unclear: the board confirmed %1 commands where 6 words were sent");
        const QString verified = QStringLiteral("Verified: the board holds everything written.");
        const QString asOnBoard = QStringLiteral("as on the board");
        QTest::newRow("every command confirmed")
            << int(FaultMode::ConfirmAll) << false << unclear.arg(8) << QString() << Mixed;
        QTest::newRow("each word confirmed twice")
            << int(FaultMode::ConfirmTwice) << false << unclear.arg(12) << QString() << Mixed;
        QTest::newRow("every command confirmed, verified")
            << int(FaultMode::ConfirmAll) << true << Stored << verified << asOnBoard;
        QTest::newRow("each word confirmed twice, verified")
            << int(FaultMode::ConfirmTwice) << true << Stored << verified << asOnBoard;
    }

    void moreConfirmationsThanWords()
    {
        QFETCH(int, mode);
        QFETCH(bool, verify);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        QFETCH(QString, differs);
        BoardFixture f;
        QVERIFY(f.started);
        QVERIFY(connectedAndIdle(f));
        userEdit(f.form, QStringLiteral("driveScaleSpinBox=20"));
        f.board->setFault({FaultMode(mode)});
        if (verify)
            f.form.findChild<QAction *>(QStringLiteral("ActionWriteAndVerify"))->trigger();
        else
            f.controls.writeButton->click();
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty() && !f.form.isBusy(); }, 8000));
        QCOMPARE(f.answers.texts(), QStringList{text});
        if (!detail.isEmpty())
            QCOMPARE(f.answers.details(), QStringList{detail});
        QList<QByteArray> commands = f.commands();
        QCOMPARE(commands.size(), verify ? 9 : 8);
        for (int i = 0; i < WordCount; ++i)
            QVERIFY2(commands.at(2 + i).startsWith('#' + QByteArray::number(i) + '='), commands.at(2 + i).constData());
        if (verify)
            QCOMPARE(commands.last(), QByteArray("#\r"));
        QCOMPARE(statusPanel(f.form, 2), differs);
    }

    // A read back that finds another word: the box says so, and the close
    // asks about it, offering Write and Verify again.
    void aFailedVerifyIsAskedAboutAtClose()
    {
        BoardFixture f;
        QVERIFY(f.started);
        f.form.show();
        QVERIFY(connectedAndIdle(f));
        Fault fault{FaultMode::WrongWord};
        fault.count = 2;
        f.board->setFault(fault);
        f.form.findChild<QAction *>(QStringLiteral("ActionWriteAndVerify"))->trigger();
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty() && !f.form.isBusy(); }, 8000));
        QCOMPARE(f.answers.texts().size(), 1);
        QVERIFY2(f.answers.texts().first().startsWith(QStringLiteral("Verify failed: ")),
                 qPrintable(f.answers.texts().first()));
        QCOMPARE(f.commands().size(), 9);

        const CloseQuestion asked = askedAtClose(f);
        QCOMPARE(asked.text, QStringLiteral("The last verify failed: the board does not hold these settings, which are "
                                            "not saved."));
        QCOMPARE(asked.writeButton, QStringLiteral("Write and Verify"));
        QVERIFY(f.form.isVisible());
    }

    // An adapter unplugged after the board confirmed two words.
    void anUnplugDuringAWriteNamesWhatTheBoardConfirmed()
    {
        BoardFixture f;
        QVERIFY(f.started);
        QVERIFY(connectedAndIdle(f));
        const QString port = f.path();
        Fault fault{FaultMode::Unplug};
        fault.count = 4;   // "stored new driver setting" and "OK" twice
        f.board->setFault(fault);
        f.controls.writeButton->click();
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty() && !f.form.isBusy(); }, 8000));
        QCOMPARE(f.answers.texts(), QStringList{QStringLiteral("Verbindung zu %1 unterbrochen").arg(port)});
        QVERIFY2(f.answers.details().first().contains(
                     QStringLiteral("the board confirmed words 0 to 1 of six and may hold a mix")),
                 qPrintable(f.answers.details().first()));
        QVERIFY(!f.form.isConnected());
        QCOMPARE(statusPanel(f.form, 2), Mixed);
    }

    // --- Line ends ------------------------------------------------------

    // A board may end its lines with LF or CR alone: the connect's read
    // completes all the same.
    void replyLineEnds_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r");
    }

    void replyLineEnds()
    {
        QFETCH(QByteArray, lineEnd);
        Options options;
        options.id = "Z-Achse";
        options.words = {0x08A1B5, 0x0D7F14, 0x0EF650, 0x000304, 0x0A8202, 0x0D010A};
        options.lineEnd = lineEnd.toStdString();
        BoardFixture f(options);
        QVERIFY(f.started);
        f.connect();
        QVERIFY(f.form.isConnected());
        QVERIFY(f.waitIdle());
        QCOMPARE(f.answers.texts(), QStringList{QStringLiteral("BOARD  Z-Achse  found")});
        QCOMPARE(::image(f.form), boardHex(*f.board));
        QCOMPARE(f.controls.boardIdEdit->text(), QStringLiteral("Z-Achse"));
        QVERIFY2(statusPanel(f.form, 1).startsWith(QStringLiteral("read ")), qPrintable(statusPanel(f.form, 1)));
    }

    // The busy pointer stays from the click to the end of a connect,
    // through both of the board's waits.
    void theBusyPointerThroughAConnect()
    {
        BoardFixture f;
        QVERIFY(f.started);
        QElapsedTimer connecting;
        QObject::connect(&f.form.session(), &BoardSession::stateChanged, [&connecting](BoardSession::State state) {
            if (state == BoardSession::State::Connecting)
                connecting.start();
        });
        // How far into the connect the pointer was looked at, and where it
        // was not the busy one.
        qint64 lastLook = -1;
        QList<qint64> notBusy;
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (f.form.session().state() != BoardSession::State::Connecting)
                return;
            lastLook = connecting.elapsed();
            if (f.form.cursor().shape() != Qt::BusyCursor)
                notBusy << lastLook;
        });
        look.start();
        f.connect();
        QVERIFY(f.form.isConnected());
        QCOMPARE(notBusy, QList<qint64>());
        QVERIFY2(lastLook > ConnectWaitMs + 200, qPrintable(QString::number(lastLook)));   // in the second wait
    }
};

QTEST_MAIN(BusyTest)
#include "test_busy.moc"
