// The board session on its own, against the virtual board (on the
// pseudo-terminal, or with VIRTUAL_BOARD_LINE=in-process inside the
// program): its states and time-outs, a cancel in every state, and what a
// write judges of the confirmations that come back.

#include "link/board_session.h"
#include "link/protocol.h"
#include "support/board_fixture.h"
#include "support/recorded_events.h"
#include "support/wait_until.h"
#include "virtual_board.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using virtualboard::FaultMode;
using virtualboard::Options;

namespace {

// A session on a virtual board, the board's options as given.
struct SessionFixture
{
    explicit SessionFixture(Options options = {})
        : board(BoardFixture::withLineAsked(std::move(options))), session(events)
    {
        started = board.start();
    }

    QString path() const { return QString::fromStdString(board.slavePath()); }
    bool connect()
    {
        session.connectToBoard(path());
        return waitUntil([this] { return session.state() != BoardSession::State::Connecting; }, 5000)
               && session.state() == BoardSession::State::Idle;
    }
    bool waitIdle(int timeoutMs = 8000)
    {
        return waitUntil([this] { return !session.isBusy(); }, timeoutMs);
    }
    QList<QByteArray> commands() const
    {
        QList<QByteArray> list;
        for (const auto &c : board.commands())
            list << QByteArray::fromStdString(c.bytes);
        return list;
    }
    bool write()
    {
        std::array<int32_t, WordCount> words{0x080184, 0x0D0014, 0x0E0000, 0x000004, 0x0A0000, 0x0D000A};
        return session.write("Axis", *SenseResistor::fromText("0.15"), words);
    }

    virtualboard::VirtualBoard board;
    RecordedEvents events;
    BoardSession session;
    bool started = false;
};

const QList<QByteArray> WriteCommands = {"ID=\x02" "Axis\r", "RS=0.15\r", "#0=080184\r", "#1=0D0014\r",
                                         "#2=0E0000\r", "#3=000004\r", "#4=0A0000\r", "#5=0D000A\r"};

}  // namespace

class BoardSessionTest : public QObject
{
    Q_OBJECT

private slots:
    // A connect gives the board its two seconds and sends nothing; a read
    // then brings the board's settings; a silent board is not found a reply
    // time-out after the request.
    void connectReadAndTimeOut()
    {
        SessionFixture f;
        QVERIFY(f.started);
        QSignalSpy finished(&f.session, &BoardSession::connectFinished);
        QElapsedTimer clock;
        clock.start();
        f.session.connectToBoard(f.path());
        QCOMPARE(f.session.state(), BoardSession::State::Connecting);
        QVERIFY(f.session.isBusy() && !f.session.isConnected());
        QCOMPARE(f.session.activity(), QStringLiteral("connecting: the board gets 2 s to start"));
        QVERIFY(waitUntil([&] { return finished.count() == 1; }, 5000));
        QVERIFY(clock.elapsed() >= 2 * ConnectWaitMs);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(f.session.state(), BoardSession::State::Idle);
        QVERIFY(f.commands().isEmpty());

        QVERIFY(f.session.read());
        QCOMPARE(f.session.activity(), QStringLiteral("reading"));
        QVERIFY(!f.session.read() && !f.write());   // one exchange at a time
        QVERIFY(f.waitIdle());
        QVERIFY(f.events.read);
        QCOMPARE(QByteArray(f.events.read->identification), QByteArray("TMC262 virtual board"));
        QCOMPARE(uint32_t(f.events.read->words[3]), f.board.word(3));
        QCOMPARE(f.commands(), QList<QByteArray>{"#\r"});

        f.events.clear();
        f.board.setFault({FaultMode::Silent});
        clock.restart();
        QVERIFY(f.session.read());
        QVERIFY(f.waitIdle());
        QVERIFY(clock.elapsed() >= ReplyTimeoutMs);
        QCOMPARE(f.events.outcome, std::optional(LinkOutcome::BoardNotFound));
        QCOMPARE(f.session.state(), BoardSession::State::Idle);
    }

    // A quick connect sends its read at once; a board that does not
    // answer it gets the connect's waits and is asked again, and a write
    // as the first exchange gets them before its first command.
    void quickConnect_data()
    {
        using State = BoardSession::State;
        QTest::addColumn<bool>("writeFirst");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QList<State>>("states");
        QTest::addColumn<int>("outcome");   // -1: a whole read
        QTest::addColumn<QByteArray>("received");
        const QList<State> answered = {State::Connecting, State::Idle, State::Reading, State::Idle};
        const QList<State> askedAgain = {State::Connecting, State::Idle,    State::Reading,
                                         State::Connecting, State::Reading, State::Idle};
        const QList<State> writeAfterWaits = {State::Connecting, State::Idle, State::Connecting, State::Writing,
                                              State::Idle};
        QByteArray write;
        for (const QByteArray &command : WriteCommands)
            write += command;
        QTest::newRow("a board ready at once") << false << "none" << answered << -1 << QByteArray("#\r");
        QTest::newRow("a board that restarts as its port opens")
            << false << "restarting=1500" << askedAgain << -1 << QByteArray("#\r#\r");
        QTest::newRow("a silent board") << false << "silent" << askedAgain << int(LinkOutcome::BoardNotFound)
                                        << QByteArray("#\r#\r");
        QTest::newRow("a write first") << true << "none" << writeAfterWaits << int(LinkOutcome::Stored) << write;
        QTest::newRow("a write first to a board that restarts")
            << true << "restarting=1500" << writeAfterWaits << int(LinkOutcome::Stored) << write;
    }

    void quickConnect()
    {
        QFETCH(bool, writeFirst);
        QFETCH(QString, fault);
        QFETCH(QList<BoardSession::State>, states);
        QFETCH(int, outcome);
        QFETCH(QByteArray, received);
        SessionFixture f;
        QVERIFY(f.started);
        virtualboard::Fault parsed;
        QVERIFY(virtualboard::parseFault(fault.toStdString(), parsed));
        f.board.setFault(parsed);   // the board starts as the port opens
        QList<BoardSession::State> seen;
        connect(&f.session, &BoardSession::stateChanged, this, [&](BoardSession::State state) { seen << state; });
        f.session.setQuickConnect(true);
        QVERIFY(f.connect());
        QVERIFY(writeFirst ? f.write() : f.session.read());
        QVERIFY(f.waitIdle());
        QCOMPARE(seen, states);
        if (outcome < 0) {
            QVERIFY(f.events.read);
            QCOMPARE(QByteArray(f.events.read->identification), QByteArray("TMC262 virtual board"));
        } else {
            QCOMPARE(f.events.outcome, std::optional(LinkOutcome(outcome)));
        }
        QCOMPARE(QByteArray::fromStdString(f.board.rawReceived()), received);
    }

    // A cancel while a board that did not answer gets its waits ends the
    // read there: the request goes out no second time.
    void aQuickConnectCancelledDuringItsWaits()
    {
        SessionFixture f({.fault = {FaultMode::Silent}});
        QVERIFY(f.started);
        f.session.setQuickConnect(true);
        QVERIFY(f.connect());
        QVERIFY(f.session.read());
        QVERIFY(waitUntil([&] { return f.session.state() == BoardSession::State::Connecting; }, 5000));
        f.session.cancel();
        QCOMPARE(f.events.outcome, std::optional(LinkOutcome::Cancelled));
        QCOMPARE(f.session.state(), BoardSession::State::Idle);
        QCOMPARE(f.board.rawReceived(), std::string("#\r"));
    }

    // A cancel ends whatever is under way at once, and nothing more goes
    // out: a connect closes the port before any request, a read hands on
    // nothing, a write sends no further word and keeps what was confirmed.
    void cancelInEveryState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("after");   // commands the board has received (a write's), or ms (a connect)
        QTest::newRow("connect, 0.5 s into its waits") << "connect" << 500;
        QTest::newRow("connect, 1.5 s into its waits") << "connect" << 1500;
        QTest::newRow("read under way") << "read" << 0;
        for (int word = 1; word <= 5; ++word)
            QTest::addRow("write after word %d", word) << "write" << word + 2;
    }

    void cancelInEveryState()
    {
        QFETCH(QString, state);
        QFETCH(int, after);
        Options options;
        options.paced = true;
        SessionFixture f(options);
        QVERIFY(f.started);
        if (state == "connect") {
            QSignalSpy finished(&f.session, &BoardSession::connectFinished);
            f.session.connectToBoard(f.path());
            QTest::qWait(after);
            f.session.cancel();
            QCOMPARE(f.session.state(), BoardSession::State::Disconnected);
            QVERIFY(f.session.line() == nullptr);
            QCOMPARE(finished.count(), 1);
            QCOMPARE(finished.at(0).at(0).toBool(), false);
            QVERIFY(finished.at(0).at(1).toString().isEmpty());
            QTest::qWait(2 * ConnectWaitMs);   // the rest of the waits: nothing follows
            QVERIFY(f.commands().isEmpty());
            // The port is free again.
            QVERIFY(f.connect());
            return;
        }
        QVERIFY(f.connect());
        if (state == "read") {
            QVERIFY(f.session.read());
            QVERIFY(waitUntil([&] { return f.session.replyState().registerLinesRead >= 2; }, 3000));
            f.session.cancel();
            QCOMPARE(f.events.outcome, std::optional(LinkOutcome::Cancelled));
            QVERIFY(!f.events.read);
            QCOMPARE(f.session.state(), BoardSession::State::Idle);
            // The rest of the cancelled reply is let pass: the next read is
            // the board's whole, and only its own.
            f.events.clear();
            QVERIFY(f.session.read());
            QVERIFY(f.waitIdle());
            QVERIFY(f.events.read);
            QCOMPARE(f.commands(), (QList<QByteArray>{"#\r", "#\r"}));
            return;
        }
        QVERIFY(f.write());
        QVERIFY(waitUntil([&] { return f.board.commands().size() >= size_t(after); }, 3000));
        f.session.cancel();
        QCOMPARE(f.events.outcome, std::optional(LinkOutcome::Cancelled));
        QCOMPARE(f.session.state(), BoardSession::State::Idle);
        const int confirmed = f.session.replyState().wordsConfirmed;
        QVERIFY2(confirmed <= after - 2, qPrintable(QString::number(confirmed)));
        QTest::qWait(3 * RegisterPauseMs);   // no further word goes out
        QVERIFY2(f.board.commands().size() <= size_t(after + 1), qPrintable(QString::number(f.board.commands().size())));
        QCOMPARE(f.commands(), WriteCommands.mid(0, f.commands().size()));
    }

    // Every write sends its eight commands whatever comes back, and is
    // stored only when the board confirmed each word: a board that confirms
    // more, or none, is said as such.
    void theConfirmationsAreJudgedOnceAllIsOut_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("confirmed");
        QTest::newRow("a board that confirms each word") << int(FaultMode::None) << int(LinkOutcome::Stored) << 0;
        QTest::newRow("a board that confirms every command")
            << int(FaultMode::ConfirmAll) << int(LinkOutcome::ConfirmedOther) << 8;
        QTest::newRow("a board that confirms each word twice")
            << int(FaultMode::ConfirmTwice) << int(LinkOutcome::ConfirmedOther) << 12;
        QTest::newRow("a board that confirms none") << int(FaultMode::Silent) << int(LinkOutcome::NotConfirmed) << 0;
    }

    void theConfirmationsAreJudgedOnceAllIsOut()
    {
        QFETCH(int, fault);
        QFETCH(int, outcome);
        QFETCH(int, confirmed);
        SessionFixture f;
        QVERIFY(f.started);
        QVERIFY(f.connect());
        f.board.setFault({static_cast<FaultMode>(fault)});
        QSignalSpy sent(&f.session, &BoardSession::wordSent);
        QVERIFY(f.write());
        QVERIFY(f.waitIdle());
        QCOMPARE(f.commands(), WriteCommands);
        QCOMPARE(sent.count(), WordCount);
        QCOMPARE(f.events.outcome, std::optional(static_cast<LinkOutcome>(outcome)));
        QCOMPARE(f.session.replyState().wordsConfirmed, confirmed);
        QCOMPARE(f.board.word(5), 0x0D000Au);
    }

    // Lines that end in CR LF, LF alone or CR alone are lines alike.
    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r");
    }

    void lineEnds()
    {
        QFETCH(QByteArray, end);
        Options options;
        options.lineEnd = end.toStdString();
        SessionFixture f(options);
        QVERIFY(f.started);
        QVERIFY(f.connect());
        QVERIFY(f.session.read());
        QVERIFY(f.waitIdle());
        QVERIFY2(f.events.read, qPrintable(f.events.said.join(u'|')));
        QCOMPARE(QByteArray(f.events.read->identification), QByteArray("TMC262 virtual board"));
        QVERIFY(f.write());
        QVERIFY(f.waitIdle());
        QCOMPARE(f.events.outcome, std::optional(LinkOutcome::Stored));
    }

    // A reply line that takes longer than the silence to arrive is no
    // silence: the read completes.
    void aLongLineIsNoSilence()
    {
        Options options;
        options.paced = true;   // 1.04 ms a byte: 3.1 s for the line
        SessionFixture f(options);
        QVERIFY(f.started);
        f.board.setReadScript({"ID:" + std::string(3000, 'x'), "RS:0.15", "#0:080180", "#1:0D0005", "#2:0E0000",
                               "#3:000008", "#4:0A0000", "#5:0D0000", "OK"});
        QVERIFY(f.connect());
        QVERIFY(f.session.read());
        QVERIFY(f.waitIdle(ReplySilenceMs + 8000));
        QVERIFY2(f.events.read, qPrintable(f.events.said.join(u'|')));
        QCOMPARE(f.events.read->identification.size(), 3000);
    }

    // The reply handling alone: a second ID or RS line ends a read as a
    // register twice does, and a read cut short names what it lacked, or
    // that only its OK did not come.
    void aReadEndsAtAPartTwice_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("said");
        const QStringList words = {"#0:080180", "#1:0D0005", "#2:0E0040", "#3:000008", "#4:0A0000", "#5:0D0000"};
        QTest::newRow("ID twice") << (QStringList{"ID:a", "RS:0.1", "ID:b"}) << "incomplete the ID line twice";
        QTest::newRow("RS twice") << (QStringList{"ID:a", "RS:0.1", "#0:080180", "RS:0.2"})
                                  << "incomplete the RS line twice";
        QTest::newRow("#2 twice") << (QStringList{"ID:a", "#2:0E0040", "#2:0E0040"}) << "incomplete #2 twice";
        QTest::newRow("whole") << (QStringList{"ID:a", "RS:0.1"} + words + QStringList{"OK"}) << "read";
    }

    void aReadEndsAtAPartTwice()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, said);
        RecordedEvents events;
        BoardLink state;
        armExchange(state);
        state.readRequested = true;
        for (const QString &line : lines)
            handleReplyLine(state, line.toLatin1(), events);
        QCOMPARE(events.said.filter(QRegularExpression("^(incomplete|read)")), QStringList{said});
    }

    void whatAReadCutShortLacked()
    {
        BoardLink state;
        armExchange(state);
        state.readRequested = true;
        RecordedEvents events;
        for (const char *line : {"ID:a", "RS:0.1", "#0:080180", "#1:0D0005", "#2:0E0040"})
            handleReplyLine(state, line, events);
        QCOMPARE(cutShortReadText(state), QStringLiteral("no #3, no #4 and no #5"));
        for (const char *line : {"#3:000008", "#4:0A0000", "#5:0D0000"})
            handleReplyLine(state, line, events);
        QCOMPARE(cutShortReadText(state), QStringLiteral("every word, the ID line and the RS line, but no OK"));
    }

    // A device gone during a write: the session lets the line go, says
    // so, and keeps what the board confirmed.
    void anUnplugDuringAWrite()
    {
        SessionFixture f;
        QVERIFY(f.started);
        QVERIFY(f.connect());
        f.board.setFault({FaultMode::Unplug, 4});   // two words confirmed
        QSignalSpy failed(&f.session, &BoardSession::lineFailed);
        QVERIFY(f.write());
        QVERIFY(waitUntil([&] { return failed.count() == 1; }, 5000));
        QCOMPARE(failed.at(0).at(1).value<BoardSession::State>(), BoardSession::State::Writing);
        QCOMPARE(f.session.state(), BoardSession::State::Disconnected);
        QCOMPARE(f.session.replyState().wordsConfirmed, 2);
        QCOMPARE(confirmedWordsText(f.session.replyState().wordsConfirmed), QStringLiteral("words 0 to 1 of six"));
    }
};

QTEST_MAIN(BoardSessionTest)
#include "test_board_session.moc"
