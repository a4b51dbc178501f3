// The window against devices that misbehave: the wrong port, a chatty
// device, an unplugged adapter. Never a crash, a freeze, unbounded memory or
// a lost setting; a board that behaves is served as always.

#include "link/line_transport.h"
#include "link/serial_line.h"
#include "link/protocol.h"
#include "register/tmc_register.h"
#include "support/board_fixture.h"
#include "support/recorded_events.h"
#include "support/user_edits.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <thread>

using virtualboard::Fault;
using virtualboard::FaultMode;
using virtualboard::Options;

namespace {

const QString Stored = QStringLiteral("stored new driver setting");

// Message boxes open at this moment.
int openBoxes()
{
    int open = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        open += qobject_cast<QMessageBox *>(widget) && widget->isVisible();
    return open;
}

// The most message boxes open at once while it lives.
struct BoxDepth
{
    BoxDepth()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { most = std::max(most, openBoxes()); });
        timer.start();
    }
    QTimer timer;
    int most = 0;
};

QStringList boardHex(const virtualboard::VirtualBoard &board)
{
    QStringList words;
    for (uint32_t w : board.words())
        words << hex(static_cast<int32_t>(w));
    return words;
}

}  // namespace

namespace {

// An adapter unplugged between its opening and the setting of its line:
// it opens, and then every setting fails as a port gone fails, with a
// resource error (a line without a system handle says its end so).
class GoneAfterOpening : public LineTransport
{
public:
    bool open() override { return m_open = true; }
    SerialLine::OpenProblem openProblem() const override { return SerialLine::OpenProblem::None; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    Error error() const override { return m_error; }
    QString errorString() const override
    {
        return m_error == QSerialPort::NoError ? QString() : QStringLiteral("Input/output error");
    }
    void clearError() override { m_error = QSerialPort::NoError; }
    void setErrorHandler(std::function<void(Error)>) override {}
    QObject *context() override { return &m_context; }
    qintptr handle() const override { return -1; }
    bool setBaudRate(qint32) override { return fail(); }
    qint32 baudRate() const override { return 9600; }
    bool setDataBits(QSerialPort::DataBits) override { return fail(); }
    bool setParity(QSerialPort::Parity) override { return fail(); }
    bool setStopBits(QSerialPort::StopBits) override { return fail(); }
    bool setFlowControl(QSerialPort::FlowControl) override { return fail(); }
    QSerialPort::FlowControl flowControl() const override { return QSerialPort::NoFlowControl; }
    bool setModemLine(SerialLine::ModemLine, bool) override { return true; }
    bool clear() override { return true; }
    qint64 write(const QByteArray &) override { return -1; }
    qint64 bytesToWrite() const override { return 0; }
    QByteArray readAll() override { return {}; }
    qint64 bytesAvailable() const override { return 0; }
    void setReadyReadHandler(std::function<void()>) override {}
    void setBytesWrittenHandler(std::function<void()>) override {}

private:
    bool fail()
    {
        m_error = QSerialPort::ResourceError;
        return false;
    }
    bool m_open = false;
    Error m_error = QSerialPort::NoError;
    QObject m_context;
};

}  // namespace

class LinkFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        setSerialPortNameSource({});
    }

    // --- Message boxes --------------------------------------------------

    void boxesNeverStack_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("text");   // what every box says
        QTest::addColumn<QString>("end");    // how the last box begins
        QTest::newRow("identification lines while the announcement is open")
            << QStringList(60, QStringLiteral("ID:Achse 1")) << QStringLiteral("BOARD  Achse 1  found")
            << QStringLiteral("Incomplete read: the board sent the ID line twice");
        QTest::newRow("lines whose number cannot be converted")
            << QStringList(60, QStringLiteral("RS:abc")) << QStringLiteral("\"abc\" is an invalid float")
            << QStringLiteral("Incomplete read: the board stopped answering, with ");
    }

    void boxesNeverStack()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, text);
        QFETCH(QString, end);
        BoardFixture f;
        QVERIFY(f.started);
        std::vector<std::string> lines;
        for (const QString &line : script)
            lines.push_back(line.toStdString());
        f.board->setReadScript(lines);
        BoxDepth depth;
        f.answers.setDelay(400);   // nobody at the desk for a while
        f.connect();
        QVERIFY(f.waitUntilSent(3000));
        // The read, which never completes, ends a few time-outs after the
        // last line, saying so in a last box.
        QVERIFY(waitUntil([&] { return !f.form.isBusy() && openBoxes() == 0; }, ReplySilenceMs + 10000));
        QCOMPARE(depth.most, 1);
        QStringList shown = f.answers.texts();
        QVERIFY(!shown.isEmpty());
        QVERIFY2(shown.takeLast().startsWith(end),
                 qPrintable(f.answers.texts().join(u'\n')));
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.size() < script.size() / 4);
        for (const QString &each : shown)
            QCOMPARE(each, text);
        if (text.startsWith(QStringLiteral("BOARD")))
            QCOMPARE(shown.size(), 1);   // announced once
    }

    // --- Memory ---------------------------------------------------------

    void aChattyDeviceIsHeldBack_data()
    {
        QTest::addColumn<bool>("midRead");
        QTest::newRow("idle, after a read") << false;
        QTest::newRow("while a read is under way") << true;
    }

    void aChattyDeviceIsHeldBack()
    {
        QFETCH(bool, midRead);
        BoardFixture f;
        QVERIFY(f.started);
        f.connect();
        QVERIFY(f.waitIdle());
        // Debug text, as fast as the line takes it: far more than the tool
        // may hold. The tool holds a bounded amount and the line holds the
        // device back (a real line would drop the rest).
        std::string chatter;
        while (chatter.size() < 16u * 1024 * 1024)
            chatter += "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
        if (midRead) {
            // The read never completes; it ends ReplySilenceMs after its
            // line, the chatter being no line of it.
            f.board->setReadScript({"ID:still reading"});
            f.controls.readButton->click();
            QVERIFY(waitUntil([&] { return f.form.session().replyState().replyUnderWay; }, 3000));
        }
        f.board->push(chatter);
        QTest::qWait(1500);
        QVERIFY(f.form.session().line()->bufferedBytes() <= MaxBufferedBytes);
        // Idle, nobody reads the line; during a read its lines are read and
        // dropped as they come, a few dozen at a time.
        const std::size_t taken = f.board->rawSent().size();
        if (!midRead)
            QVERIFY2(taken < 2u * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes taken").arg(taken)));
        QCOMPARE(f.form.isBusy(), midRead);
        f.board->stop();   // end the flood
    }

    // --- Unplugged ------------------------------------------------------

    // A device gone by the time an exchange starts: the session notices
    // it, lets the line go and says so, and the exchange goes no further
    // (nothing of a reply is told).
    void noExchangeStartsOnALostPort()
    {
        virtualboard::VirtualBoard board(BoardFixture::withLineAsked({}));
        QVERIFY(board.start());
        RecordedEvents events;
        BoardSession session(events);
        QSignalSpy failed(&session, &BoardSession::lineFailed);
        session.connectToBoard(QString::fromStdString(board.slavePath()));
        QVERIFY(waitUntil([&] { return session.state() == BoardSession::State::Idle; }, 5000));
        board.stop();
        session.read();
        QVERIFY(waitUntil([&] { return failed.count() == 1; }, 5000));
        QCOMPARE(session.state(), BoardSession::State::Disconnected);
        QVERIFY(session.line() == nullptr);
        QCOMPARE(events.said, QStringList());
    }

    // An adapter unplugged during the connect's first second, before the
    // line is set: the connect says the device is gone (not which setting
    // found it gone), as a warning.
    void anAdapterGoneDuringTheConnect()
    {
        // The source it replaces (the boards inside the program, where they
        // serve) answers every other port, and comes back after.
        auto previous = std::make_shared<LineTransportSource>();
        *previous = setLineTransportSource([previous](const QString &port) -> std::unique_ptr<LineTransport> {
            if (port == QLatin1String("ttyUSB9"))
                return std::make_unique<GoneAfterOpening>();
            return *previous ? (*previous)(port) : nullptr;
        });
        const auto restore = qScopeGuard([previous] { setLineTransportSource(*previous); });
        SettingsWindow form;
        ModalAnswerer answers;
        form.setExtraPortNames({QStringLiteral("ttyUSB9")});
        form.selectPort(QStringLiteral("ttyUSB9"));
        form.findChild<QPushButton *>(QStringLiteral("connectButton"))->click();
        QVERIFY(waitUntil([&] { return !answers.texts().isEmpty(); }, 5000));
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Verbindung konnte nicht hergestellt werden")});
        QCOMPARE(answers.details().value(0), QStringLiteral("ttyUSB9: the device is gone. Plug the adapter in, or open "
                                                            "the port list for the ports there are."));
        QCOMPARE(answers.icons().value(0), QMessageBox::Warning);
        QVERIFY(!form.isConnected());
        QVERIFY(form.session().line() == nullptr);
    }

    void anUnpluggedAdapterIsNoticed_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("idle") << QStringLiteral("idle");
        QTest::newRow("during a read") << QStringLiteral("read");
        QTest::newRow("during a write") << QStringLiteral("write");
    }

    void anUnpluggedAdapterIsNoticed()
    {
        QFETCH(QString, when);
        Options options;
        options.paced = true;
        BoardFixture f(options);
        QVERIFY(f.started);
        const QString port = f.path();
        f.connect();
        QVERIFY(f.waitIdle());
        f.answers.clear();

        std::thread unplug;
        if (when == QStringLiteral("idle")) {
            f.board->stop();
        } else if (when == QStringLiteral("read")) {
            f.controls.readButton->click();
            QVERIFY(waitUntil([&] { return f.form.session().replyState().registerLinesRead >= 2; }, 3000));
            f.board->stop();
        } else {
            // The write blocks the window's thread; the adapter goes meanwhile.
            unplug = std::thread([&] {
                QThread::msleep(250);
                f.board->stop();
            });
            f.controls.writeButton->click();
        }
        QVERIFY(waitUntil([&] { return !f.form.isConnected(); }, 4000));
        if (unplug.joinable())
            unplug.join();
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty(); }, 2000));
        QTest::qWait(500);
        QCOMPARE(f.answers.texts(), QStringList{QStringLiteral("Verbindung zu %1 unterbrochen").arg(port)});
        QVERIFY(f.form.session().line() == nullptr);
        QVERIFY(!f.form.isBusy());
        QCOMPARE(f.controls.connectButton->text(), QStringLiteral("Verbinden"));
        QVERIFY(f.controls.portComboBox->isEnabled());
        QVERIFY(!f.controls.writeButton->isEnabled() && !f.controls.readButton->isEnabled());

        // Plugged in again (a new device): connecting and reading work.
        f.answers.clear();
        f.board = std::make_unique<virtualboard::VirtualBoard>();
        QVERIFY(f.board->start());
        f.board->setWord(3, 0x000005);
        f.connect();
        QVERIFY(f.form.isConnected());
        QVERIFY(f.waitIdle());
        QCOMPARE(hex(f.form.registerImage()[3]), QStringLiteral("000005"));
    }

    // --- Freezes --------------------------------------------------------

    void bytesWithoutLineEndsDoNotFreezeTheWindow_data()
    {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("paced");
        QTest::newRow("a stream at 9600 baud") << QByteArray(500, 'x') << 12 << 0 << true;
        QTest::newRow("a trickle") << QByteArray("x") << 10 << 700 << false;
    }

    void bytesWithoutLineEndsDoNotFreezeTheWindow()
    {
        QFETCH(QByteArray, piece);
        QFETCH(int, pieces);
        QFETCH(int, pauseMs);
        QFETCH(bool, paced);
        BoardFixture f;
        QVERIFY(f.started);
        f.connect();
        QVERIFY(f.waitIdle());
        f.board->setPaced(paced);
        f.board->setFault({FaultMode::Silent});
        f.controls.readButton->click();
        for (int i = 0; i < pieces; ++i)
            f.board->push(piece.toStdString(), i == 0 ? 0 : pauseMs);
        // The user clicks "Trennen" 1.5 s into the stream, which lasts about
        // 6 s: the click is taken while the bytes still come.
        std::atomic<bool> streaming{true};
        bool handledWhileStreaming = false;
        QTimer::singleShot(1500, &f.form, [&] {
            f.controls.connectButton->click();
            handledWhileStreaming = !f.board->waitUntilSent(0);
        });
        QVERIFY(waitUntil([&] { return !f.form.isConnected(); }, 12000));
        streaming = false;
        QVERIFY(handledWhileStreaming);
    }

    // --- Reports --------------------------------------------------------

    void aHugeBadLineGetsAShortReport()
    {
        BoardFixture f;
        QVERIFY(f.started);
        f.board->setReadScript({"#0:" + std::string(1000000, 'Z'), "#1:0D0005"});
        f.connect();
        QVERIFY(waitUntil([&] { return !f.answers.texts().isEmpty(); }, 5000));
        const QString report = f.answers.texts().first();
        QCOMPARE(report, QStringLiteral("\"") + QString(QuotedTextChars, u'Z') + QChar(0x2026)
                             + QStringLiteral("\" is an invalid integer"));
        // The line was cut and the rest of it dropped: the next line counts.
        QVERIFY(waitUntil([&] { return f.form.session().replyState().registerLinesRead == 1; }, 5000));
    }

    // --- One exchange at a time -----------------------------------------

    // While a reply arrives, the actions that would start another exchange
    // are off: a second click starts nothing, and the exchange under way
    // ends as it would have.
    void aSecondClickWhileAReplyArrives_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("write 1 ms after read") << QStringLiteral("write") << 1;
        QTest::newRow("write 30 ms after read") << QStringLiteral("write") << 30;
        QTest::newRow("read 30 ms after read") << QStringLiteral("read") << 30;
        QTest::newRow("Write and Verify 30 ms after read") << QStringLiteral("ActionWriteAndVerify") << 30;
        QTest::newRow("connect 30 ms after read") << QStringLiteral("connect") << 30;
    }

    void aSecondClickWhileAReplyArrives()
    {
        QFETCH(QString, second);
        QFETCH(int, afterMs);
        Options options;
        options.paced = true;
        BoardFixture f(options);
        QVERIFY(f.started);
        f.connect();
        QVERIFY(f.waitIdle());
        f.answers.clear();
        f.board->clearRecord();

        userEdit(f.form, QStringLiteral("driveScaleSpinBox=20"));
        f.controls.readButton->click();
        QVERIFY(f.form.isBusy());
        QTest::qWait(afterMs);
        if (second == QStringLiteral("write")) {
            QVERIFY(!f.controls.writeButton->isEnabled());
            f.controls.writeButton->click();
        } else if (second == QStringLiteral("read")) {
            QVERIFY(!f.controls.readButton->isEnabled());
            f.controls.readButton->click();
        } else if (second == QStringLiteral("connect")) {
            f.controls.connectButton->click();   // "Trennen": ends the read
        } else {
            QAction *action = f.form.findChild<QAction *>(second);
            QVERIFY(action && !action->isEnabled());
            action->trigger();
        }
        QVERIFY(f.waitIdle(5000));
        QTest::qWait(300);   // nothing more arrives

        QCOMPARE(f.answers.texts(), QStringList());
        QCOMPARE(f.commands(), QList<QByteArray>{"#\r"});
        if (second == QStringLiteral("connect")) {
            QVERIFY(!f.form.isConnected());
            QCOMPARE(f.controls.driveScaleSpinBox->value(), 20);   // the read was given up
        } else {
            QCOMPARE(image(f.form), boardHex(*f.board));   // the read completed
        }
    }

    // --- The identification ---------------------------------------------

    // An identification is every byte after "ID:", however long, so that a
    // write gives the board back what it sent.
    void identificationWhole_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("identification");
        const QByteArray a49(49, 'a');
        QTest::newRow("short") << QByteArray("ID:X") << QByteArray("X");
        QTest::newRow("empty") << QByteArray("ID:") << QByteArray();
        QTest::newRow("60 bytes") << "ID:" + QByteArray(60, 'b') << QByteArray(60, 'b');
        QTest::newRow("a character across the 50th byte") << "ID:" + a49 + "\xc3\xa4xyz" << a49 + "\xc3\xa4xyz";
        QTest::newRow("four bytes across the 50th byte") << "ID:" + a49.left(47) + "\xf0\x9f\x98\x80!"
                                                         << a49.left(47) + "\xf0\x9f\x98\x80!";
        QTest::newRow("invalid bytes") << "ID:" + a49 + "\xc3" "xyz" << a49 + "\xc3" "xyz";
    }

    void identificationWhole()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, identification);
        QCOMPARE(replyIdentification(line), identification);
    }

    void identificationRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("not UTF-8") << QByteArray("Achse \xe4 \xff\xfe") << QStringLiteral("Achse \u00e4 \u00ff\u00fe")
                                   << QByteArray("Achse \xe4 \xff\xfe");
        QTest::newRow("a character at the 50th byte") << QByteArray(49, 'a') + "\xc3\xa4" << QString(49, u'a') + u'\u00e4'
                                                      << QByteArray(49, 'a') + "\xc3\xa4";
        QTest::newRow("UTF-8") << QByteArray("X-Achse \xc3\xa4") << QStringLiteral("X-Achse \u00e4")
                               << QByteArray("X-Achse \xc3\xa4");
    }

    void identificationRoundTrips()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, shown);
        QFETCH(QByteArray, written);
        Options options;
        options.id = id.toStdString();
        BoardFixture f(options);
        QVERIFY(f.started);
        f.connect();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.answers.texts(), QStringList{QStringLiteral("BOARD  ") + shown + QStringLiteral("  found")});
        QCOMPARE(f.controls.boardIdEdit->text(), shown);

        // A write that never touched the field sends the board's bytes back.
        f.board->clearRecord();
        f.controls.writeButton->click();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.commands().value(0), QByteArray("ID=\x02") + written + '\r');
        QCOMPARE(QByteArray::fromStdString(f.board->id()), written);

        // Once the user has edited it, the field's text is what goes.
        QTest::keyClicks(f.controls.boardIdEdit, QStringLiteral("!"));
        f.board->clearRecord();
        f.controls.writeButton->click();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.commands().value(0), QByteArray("ID=\x02") + (f.controls.boardIdEdit->text()).toUtf8() + '\r');
    }
};

QTEST_MAIN(LinkFaultsTest)
#include "test_link_faults.moc"
