// The board from the command line: the real program with --read, --write and
// --dump against virtual boards on pseudo-terminals, with no window.

#include "ui/settings_file.h"
#include "virtual_board.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using virtualboard::Fault;
using virtualboard::FaultMode;
using virtualboard::Options;
using virtualboard::VirtualBoard;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run Program(const QStringList &arguments, const QString &locale = QStringLiteral("C.UTF-8"))
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));   // no display needed
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("LC_ALL"), locale);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(DRIVER_SETTING_PROGRAM), arguments);
    program.waitForFinished(30000);
    return {program.exitCode(), program.readAllStandardOutput(), program.readAllStandardError()};
}

QString Path(const VirtualBoard &board)
{
    return QString::fromStdString(board.SlavePath());
}

QList<QByteArray> Commands(const VirtualBoard &board)
{
    QList<QByteArray> list;
    for (const auto &c : board.Commands())
        list << QByteArray::fromStdString(c.bytes);
    return list;
}

}  // namespace

class BoardCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void readOneBoardWriteAnother()
    {
        Options first;
        first.id = "X axis = 1 \xff";
        first.resistor = "0.11";
        first.words = {0x0D5A93, 0x0D1F1A, 0x0EF3C0, 0x000202, 0x0A8202, 0x0D1F1C};
        VirtualBoard a(first), b;
        QVERIFY(a.Start() && b.Start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.tmc262"));

        Run read = Program({"--port", Path(a), "--read", file});
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(read.err, QByteArray());
        QCOMPARE(Commands(a), QList<QByteArray>{"#\r"});
        const std::optional<DriverSettings> saved = ReadSettingsFile(file);
        QVERIFY(saved);
        QCOMPARE(saved->identification, QByteArray::fromStdString(first.id));
        QCOMPARE(saved->senseResistor, 0.11);

        // "-" is standard output, the same file.
        read = Program({"--port", Path(a), "--read", "-"});
        QCOMPARE(read.exitCode, 0);
        QFile text(file);
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(read.out, text.readAll());

        // Written to the second board: exactly the eight lines of a write,
        // no read request, and the second board holds the first one's words.
        const Run write = Program({"--port", Path(b), "--write", file});
        QCOMPARE(write.exitCode, 0);
        QCOMPARE(write.out, (Path(b) + QStringLiteral(": stored new driver setting\n")).toUtf8());
        const QList<QByteArray> expected = {"ID=\x02X axis = 1 \xff\r", "RS=0.11\r", "#0=0D5A93\r", "#1=0D1F1A\r",
                                            "#2=0EF3C0\r", "#3=000202\r", "#4=0A8202\r", "#5=0D1F1C\r"};
        QCOMPARE(Commands(b), expected);
        QCOMPARE(b.Words(), a.Words());
        QCOMPARE(b.Id(), a.Id());

        // The regional separator goes on the wire, as the window's write does.
        b.ClearRecord();
        QCOMPARE(Program({"--port", Path(b), "--write", file}, QStringLiteral("de_DE.UTF-8")).exitCode, 0);
        QCOMPARE(Commands(b).value(1), QByteArray("RS=0,11\r"));
    }

    void dump()
    {
        VirtualBoard board;
        QVERIFY(board.Start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("d.tmc262"));
        QCOMPARE(Program({"--port", Path(board), "--read", file}).exitCode, 0);

        const Run fromFile = Program({"--dump", file});
        QCOMPARE(fromFile.exitCode, 0);
        const Run fromBoard = Program({"--dump", "--port", Path(board)});
        QCOMPARE(fromBoard.exitCode, 0);
        QCOMPARE(fromBoard.out, fromFile.out);
        QCOMPARE(QString::fromUtf8(fromFile.out), DescribeSettings(*ReadSettingsFile(file)).join(u'\n') + u'\n');
    }

    void failures_data()
    {
        QTest::addColumn<QString>("command");   // read or write
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("error");     // pattern of the one line on standard error
        QTest::newRow("no board") << "read" << int(FaultMode::Silent) << 0 << ": Board not found$";
        QTest::newRow("a reply that cannot be converted")
            << "read" << int(FaultMode::BadHex) << 2 << ": a reply that cannot be converted: .* is an invalid integer$";
        QTest::newRow("a read cut short") << "read" << int(FaultMode::StopAfter) << 4
                                          << ": the board fell silent before the exchange was complete$";
        QTest::newRow("a write not confirmed") << "write" << int(FaultMode::StopAfter) << 5
                                               << ": the board fell silent before the exchange was complete$";
        QTest::newRow("an unannounced OK") << "write" << int(FaultMode::UnannouncedOk) << 0
                                           << ": OK empfangen, aber String leer oder unbekannt$";
    }

    void failures()
    {
        QFETCH(QString, command);
        QFETCH(int, fault);
        QFETCH(int, count);
        QFETCH(QString, error);
        VirtualBoard board;
        QVERIFY(board.Start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f.tmc262"));
        if (command == QStringLiteral("write"))
            QCOMPARE(Program({"--port", Path(board), "--read", file}).exitCode, 0);
        board.SetFault(Fault{static_cast<FaultMode>(fault), count});
        const Run run = Program({"--port", Path(board), "--" + command, file});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(QString::fromUtf8(run.err).contains(QRegularExpression(error)), run.err.constData());
        if (command == QStringLiteral("read"))
            QVERIFY(!QFile::exists(file));   // nothing half-written
    }

    void aBadFileSendsNothing()
    {
        VirtualBoard board;
        QVERIFY(board.Start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bad.tmc262"));
        QFile bad(file);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("identification=X\nsense_resistor=0.1\nchopconf=080180\n");
        bad.close();
        const Run run = Program({"--port", Path(board), "--write", file});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(file.toUtf8() + ": line"), run.err.constData());
        QTest::qWait(200);
        QCOMPARE(board.RawReceived(), std::string());

        const Run noPort = Program({"--port", dir.filePath(QStringLiteral("no-such-port")), "--read", "-"});
        QCOMPARE(noPort.exitCode, 1);
        QVERIFY2(noPort.err.contains("cannot open"), noPort.err.constData());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("read without a board") << QStringList{"--read", "x"} << "--read needs --port DEVICE or --demo.";
        QTest::newRow("write without a board") << QStringList{"--write", "x"}
                                               << "--write needs --port DEVICE or --demo.";
        QTest::newRow("dump of nothing") << QStringList{"--dump"}
                                         << "--dump takes either a settings FILE or a board (--port or --demo).";
        QTest::newRow("read and write") << QStringList{"--read", "x", "--write", "y", "--demo"}
                                        << "Give one of --read, --write and --dump.";
        QTest::newRow("two ports") << QStringList{"--read", "x", "--port", "a", "--port", "b"}
                                   << "--read, --write and --dump take one board: one --port or --demo.";
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        const Run run = Program(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith(("tmc262-driver-setting: " + problem).toUtf8()), run.err.constData());
    }

    void theBuiltInBoard()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("demo.tmc262"));
        QCOMPARE(Program({"--demo", "--read", file}).exitCode, 0);
        const std::optional<DriverSettings> read = ReadSettingsFile(file);
        QVERIFY(read);
        QVERIFY(read->identification.contains("demo"));
        const Run write = Program({"--demo", "--write", file});
        QCOMPARE(write.exitCode, 0);
    }
};

QTEST_MAIN(BoardCommandTest)
#include "test_board_command.moc"
