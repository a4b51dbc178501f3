// The board from the command line: the real program with --read, --write and
// --dump against virtual boards on pseudo-terminals, with no window.

#include "app/board_command.h"
#include "app/command_line.h"
#include "link/exchange.h"
#include "link/serial_line.h"
#include "register/tmc_fields.h"
#include "settings/regional.h"
#include "support/board_states.h"
#include "support/files.h"
#include "support/recorded_events.h"
#include "support/wait_until.h"
#include "settings/settings_file.h"
#include "settings/settings_model.h"
#include "virtual_board.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using virtualboard::Fault;
using virtualboard::FaultMode;
using virtualboard::Options;
using virtualboard::VirtualBoard;

namespace {

// The outcome of one run of the program. Negative exit codes never come from the program itself:
// program() gives -1 when it had to kill the process and -2 when a signal ended it, with the
// reason in err, so a comparison with an expected exit code fails with something to read.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 ms = 0;   // from the start to the end
};

// The program without a display; `prepare` sets up the process (its
// output, what the child does before it starts the program, a signal sent
// once it runs).
Run program(const QStringList &arguments, const QString &locale = QStringLiteral("C.UTF-8"),
            const std::function<void(QProcess &)> &prepare = {}, const std::function<void(QProcess &)> &whileRunning = {})
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variables are removed rather than set to an offscreen platform, so a run that tried to
    // open a window would fail here instead of passing unnoticed.
    for (const char *display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})   // no display needed
        env.remove(QLatin1String(display));
    // LC_ALL overrides LANG and the other LC_ variables, so the locale asked for applies whatever
    // the machine running the tests is set to. The German runs depend on it for their decimal
    // comma.
    env.insert(QStringLiteral("LC_ALL"), locale);
    program.setProcessEnvironment(env);
    // This has to come before start(): redirections and the child process modifier are taken up
    // when the process is started. It comes after the environment is set, so a caller could still
    // change that too.
    if (prepare)
        prepare(program);
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(DRIVER_SETTING_PROGRAM), arguments);
    program.waitForStarted();
    // waitForStarted comes first so that the process has an id by now; the callers that send a
    // signal need it. The callback blocks this function, and the 30 seconds below begin when it
    // returns.
    if (whileRunning)
        whileRunning(program);
    // A hanging program must not hang the test run. After the kill a second wait collects the
    // process, because destroying a QProcess that still runs is an error of its own.
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return {-1, {}, "still running after 30 s", clock.elapsed()};
    }
    // The exit code means nothing when a signal ended the process, so the exit status is asked
    // first. A program that catches SIGINT and then exits with 130 ended normally and passes this
    // check; that is what the interruption tests expect to see.
    if (program.exitStatus() != QProcess::NormalExit)
        return {-2, {}, "ended by a signal", clock.elapsed()};
    return {program.exitCode(), program.readAllStandardOutput(), program.readAllStandardError(), clock.elapsed()};
}

// A settings file the program reads back, made by reading a board.
bool saveBoard(const VirtualBoard &board, const QString &file)
{
    // It uses the program itself, so the file has the form the program writes. The board must
    // answer properly at this moment: tests that set a fault or a reply delay do so after this
    // call. The board's record then holds one read request, which callers clear when they count
    // commands.
    return program({"--port", QString::fromStdString(board.slavePath()), "--read", file}).exitCode == 0;
}

// A board whose settings drive the motor: its settings written back draw
// no warning (the default board's off time is 0, the driver disabled).
Options drivingBoard()
{
    Options options;
    // Many expectations below start from these words: off time 4, drive scale 0x14 = 20, hold
    // scale 8, the 165 mV range, and 16 microsteps with interpolation. With the default sense
    // resistor of 0.150 ohm that is 0.480 A and 0.205 A RMS, in the ratio 21 to 9 of the scales
    // plus one.
    options.words = {0x0901B4, 0x0D0A14, 0x0E9340, 0x000204, 0x0A8202, 0x0D0A08};
    return options;
}

QString path(const VirtualBoard &board)
{
    return QString::fromStdString(board.slavePath());
}

// What the board received, in order and with the ending carriage return. After a plain write,
// indexes 0 and 1 are the ID= and RS= commands and 2 to 7 the words 0 to 5; when a read came
// first, everything moves up by one. The tests index into this list on that basis.
QList<QByteArray> commands(const VirtualBoard &board)
{
    QList<QByteArray> list;
    for (const auto &c : board.commands())
        list << QByteArray::fromStdString(c.bytes);
    return list;
}

// A virtual board on a port this process keeps open: the board command
// runs in the process as the program runs it, without a connect's two
// seconds of waiting for each run.
struct OpenBoard
{
    // The session is built on `events`, so `events` must be declared before it: members are
    // constructed in the order of declaration and destroyed in reverse, which also ends the
    // session before the board goes away. Callers must check `connected` before using run(), since
    // a failed start or connect leaves it false.
    OpenBoard() : session(events)
    {
        if (board.start()) {
            session.connectToBoard(path(board));
            connected = waitUntil([this] { return session.state() == BoardSession::State::Idle; }, 5000);
        }
    }
    // The session was given this object's own `events`. A copy would have a session tied to the
    // events of the object it was copied from.
    OpenBoard(const OpenBoard &) = delete;
    OpenBoard &operator=(const OpenBoard &) = delete;

    // Gives the command's exit code, or -1 when the arguments do not parse or the command has not
    // finished after 20 seconds. The session stays connected from one call to the next; the
    // options and the command object are new for each call.
    int run(const QStringList &arguments)
    {
        CommandLineOptions options;
        // The first entry stands where a program's own name would be. The port is named although
        // the session is already open, because the parser refuses --read, --write and the like
        // without a board.
        const QString problem = parseCommandLine(QStringList{"tmc262-driver-setting", "--port", path(board)} + arguments, options);
        if (!problem.isEmpty())
            return -1;
        BoardCommand command(options, session);
        command.start();
        return waitUntil([&] { return command.isFinished(); }, 20000) ? command.exitCode() : -1;
    }
    // The three things a board keeps are compared together: the six words with every bit, the
    // resistor as text, so that 0.1 and 1e-1 differ, and the identification byte for byte.
    bool holds(const BoardState &state) const
    {
        return board.words() == state.words && board.resistor() == state.resistor && board.id() == state.id;
    }

    VirtualBoard board;
    RecordedEvents events;
    BoardSession session;
    bool connected = false;
};

// Fields of --set that no rule ties to another: the bits of each, the
// values it takes (the n-th gives the field value n), and what the window
// asks of the board before it offers the field.
struct UntiedField
{
    // `values` holds what is typed on the command line and its index is what ends up in the bits:
    // for hstrt the text "1" is index 0 and so field value 0, for hend "-3" is 0, for tbl "36" is
    // 2. `mask` must cover every bit the setting may change, since the test takes any change
    // outside it for an error.
    const char *name;
    int word;
    int32_t mask;
    QStringList values;
    std::function<int(uint32_t words[])> offered = {};   // null: always
};

// Both ends are included: numbers(-3, 12) gives sixteen entries, one for each value of a four-bit
// field.
QStringList numbers(int first, int last)
{
    QStringList list;
    for (int n = first; n <= last; ++n)
        list << QString::number(n);
    return list;
}

const std::vector<UntiedField> &untiedFields()
{
    // These conditions look at the words the board holds before the edit. A setting whose
    // condition fails would be refused by the program, so the test must not choose it for that
    // board.
    const auto spreadCycle = [](uint32_t w[]) { return fieldValue(int32_t(w[0]), ChmBits) == 0; };
    const auto constantOffTime = [](uint32_t w[]) { return fieldValue(int32_t(w[0]), ChmBits) == 1; };
    static const std::vector<UntiedField> fields = {
        {"toff", 0, ToffBits, numbers(0, 15)},
        {"tbl", 0, TblBits, {"16", "24", "36", "54"}},
        {"rndtf", 0, RndtfBits, numbers(0, 1)},
        {"hdec", 0, HdecBits, {"16", "32", "48", "64"}, spreadCycle},
        {"hstrt", 0, HstrtBits, numbers(1, 8), spreadCycle},
        {"tfd", 0, FastDecayBits, numbers(0, 15), constantOffTime},   // bits 2..0 in HSTRT, bit 3 in bit 11
        {"hend", 0, HendBits, numbers(-3, 12)},
        {"fdmode", 0, FdmodeBits, numbers(0, 1), constantOffTime},
        {"vsense", 2, VsenseBits, {"310", "165"}},
        {"diss2g", 2, Diss2gBits, numbers(0, 1)},
        {"ts2g", 2, Ts2gBits, {"3.2", "1.8", "1.2", "0.8"}, [](uint32_t w[]) { return (w[2] & Diss2gBits) == 0; }},
        {"slph", 2, SlphBits, numbers(0, 3)},
        {"slpl", 2, SlplBits, numbers(0, 3)},
        {"intpol", 3, IntpolBits, numbers(0, 1), [](uint32_t w[]) { return (w[3] & MresBits) == 4; }},
        {"dedge", 3, DedgeBits, numbers(0, 1)},
        {"semin", 4, SeminBits, numbers(0, 15)},
        {"semax", 4, SemaxBits, numbers(0, 15)},
        {"seup", 4, SeupBits, numbers(0, 3)},
        {"sedn", 4, SednBits, numbers(0, 3)},
        {"seimin", 4, SeiminBits, numbers(0, 1)},
    };
    return fields;
}

// Several virtual boards, each on its pseudo-terminal.
struct Boards
{
    // start() stands before `&& started` on purpose: the other way round, one failed start would
    // keep the boards after it from being started at all. As written, each is tried and a single
    // failure still leaves `started` false.
    explicit Boards(const std::vector<Options> &options)
    {
        for (const Options &one : options) {
            list.push_back(std::make_unique<VirtualBoard>(one));
            started = list.back()->start() && started;
        }
    }
    VirtualBoard &operator[](size_t i) { return *list[i]; }
    // "--port A --port B ...", in order.
    QStringList ports() const
    {
        // The order of the boards is kept here because the report lists them in the order of the
        // --port options, and the tests match report entry i with board i.
        QStringList arguments;
        for (const auto &board : list)
            arguments << "--port" << path(*board);
        return arguments;
    }

    std::vector<std::unique_ptr<VirtualBoard>> list;
    bool started = true;
};

// A driving board with a name and a fault from the outset. `count` is passed on to the fault,
// whose kind decides its meaning. FaultMode::None is the default, which makes an ordinary board.
Options boardNamed(const std::string &id, FaultMode fault = FaultMode::None, int count = 0)
{
    Options options = drivingBoard();
    options.id = id;
    options.fault = Fault{fault, count};
    return options;
}

// A missing report and a text that is not JSON both come back as an empty array, so callers check
// the size before they look at an entry.
QJsonArray reportOf(const QString &file)
{
    QFile report(file);
    if (!report.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(report.readAll()).array();
}

// Words appear in the report as capital hexadecimal of at least six digits: 0x000204 becomes
// "000204". rightJustified pads but does not cut, so a word with bits above the 24th, such as
// FF0A0000, keeps its eight digits.
QJsonValue wordsJson(const std::array<uint32_t, WordCount> &words)
{
    QJsonArray list;
    for (const uint32_t word : words)
        list << QString::number(word, 16).toUpper().rightJustified(6, u'0');
    return list;
}

// The lines of standard error, each without the program's name; false
// when one lacks it or names none of the ports.
bool linesNamePorts(const QByteArray &err, const QStringList &ports, QStringList *lines)
{
    for (const QString &line : QString::fromUtf8(err).split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QStringLiteral("tmc262-driver-setting: ")))
            return false;
        // 23 is the length of "tmc262-driver-setting: " with its colon and blank. If the program's
        // name changes, this number has to follow the text two lines above.
        const QString rest = line.mid(23);
        // The colon and blank after the port belong to the comparison: without them a line about
        // /dev/pts/12 would count as one about /dev/pts/1.
        if (std::none_of(ports.cbegin(), ports.cend(), [&](const QString &port) { return rest.startsWith(port + ": "); }))
            return false;
        *lines << rest;
    }
    return true;
}

}  // namespace

// Most tests start the program as a process and judge it by four things: exit code, standard
// output, standard error, and what the virtual board received or holds afterwards. Exit code 0 is
// success, 1 a failure with the board or a file, 2 a mistake in the arguments or a setting
// refused, and 128 plus the signal number an interruption. Two tests run commands inside this
// process through OpenBoard, where the same checks on many random states would take too long with
// a connect for each.
class BoardCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void readOneBoardWriteAnother()
    {
        Options first;
        // The byte FF is not valid UTF-8, so an identification that passed through a text
        // conversion on its way would come back altered. The "=" in it checks that the file's
        // reader splits a line at the first one.
        first.id = "X axis = 1 \xff";
        first.resistor = "0.11";
        first.words = {0x095A93, 0x0D1F1A, 0x0EF3C0, 0x000202, 0x0A8202, 0x0D1F18};
        VirtualBoard a(first), b;
        QVERIFY(a.start() && b.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.tmc262"));

        Run read = program({"--port", path(a), "--read", file});
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(read.err, QByteArray());
        // A read sends one request and nothing more; the reply brings the identification, the
        // resistor and all six words.
        QCOMPARE(commands(a), QList<QByteArray>{"#\r"});
        const std::optional<DriverSettings> saved = readSettingsFile(file);
        QVERIFY(saved);
        QCOMPARE(saved->identification, QByteArray::fromStdString(first.id));
        QCOMPARE(saved->senseResistor.text(), std::string("0.11"));

        // "-" is standard output, the same file.
        read = program({"--port", path(a), "--read", "-"});
        QCOMPARE(read.exitCode, 0);
        QFile text(file);
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(read.out, text.readAll());

        // Written to the second board: exactly the eight lines of a write,
        // no read request, and the second board holds the first one's words.
        const Run write = program({"--port", path(b), "--write", file});
        QCOMPARE(write.exitCode, 0);
        QCOMPARE(write.out, (path(b) + QStringLiteral(": stored new driver setting\n")).toUtf8());
        const QList<QByteArray> expected = {"ID=\x02X axis = 1 \xff\r", "RS=0.11\r", "#0=095A93\r", "#1=0D1F1A\r",
                                            "#2=0EF3C0\r", "#3=000202\r", "#4=0A8202\r", "#5=0D1F18\r"};
        // Comparing the whole list checks the order and the number of commands as well as their
        // text. The comparison of the two boards below then shows that the second one also took
        // them in.
        QCOMPARE(commands(b), expected);
        QCOMPARE(b.words(), a.words());
        QCOMPARE(b.id(), a.id());

        // The board's text goes back as it came, whatever the locale.
        b.clearRecord();
        // In a German locale the program shows numbers with a comma, but the line to the board
        // must still say 0.11. The resistor is therefore kept as the text the board gave and not
        // formatted again from a number.
        QCOMPARE(program({"--port", path(b), "--write", file}, QStringLiteral("de_DE.UTF-8")).exitCode, 0);
        QCOMPARE(commands(b).value(1), QByteArray("RS=0.11\r"));
    }

    // "--read -" of one board into "--write -" of another through a pipe
    // gives the second board the first one's settings; what is no settings
    // file on standard input is refused naming it, and nothing is sent.
    void aPipeFromOneBoardToAnother()
    {
        // The state is chosen to be hard to carry through a pipe: an identification that is not
        // UTF-8, a resistor in exponent form, and in word 3 bits that have a different meaning in
        // SPI mode, among them bit 17, which must not be taken for something to correct.
        Options first = drivingBoard();
        first.id = "Y axis \xff";
        first.resistor = "1.5e-1";
        first.words[2] = 0x0E93C0;   // SPI mode: DRVCTRL holds the coil currents
        first.words[3] = 0x02A508;
        VirtualBoard a(first), b;
        QVERIFY(a.start() && b.start());
        QProcess reader, writer;
        // The two processes are joined before either starts, since the redirection takes effect at
        // the start. The writer is started first and reads until the reader ends and closes its
        // side of the pipe.
        reader.setStandardOutputProcess(&writer);
        for (QProcess *process : {&reader, &writer}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
            process->setProcessEnvironment(env);
        }
        writer.start(QStringLiteral(DRIVER_SETTING_PROGRAM), {"--port", path(b), "--write", "-"});
        reader.start(QStringLiteral(DRIVER_SETTING_PROGRAM), {"--port", path(a), "--read", "-"});
        QVERIFY(reader.waitForFinished(30000) && writer.waitForFinished(30000));
        QCOMPARE(reader.exitCode(), 0);
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(writer.readAllStandardOutput()), path(b) + QStringLiteral(": stored new driver setting\n"));
        QCOMPARE(b.words(), a.words());
        // The text itself is compared: "0.15" would be the same resistance and still a failure
        // here, because the second board should hold "1.5e-1" as the first one gave it.
        QCOMPARE(b.resistor(), first.resistor);
        QCOMPARE(b.id(), first.id);

        b.clearRecord();
        const Run garbage = program({"--port", path(b), "--write", "-"}, QStringLiteral("C.UTF-8"),
                                    [](QProcess &process) {
                                        process.setStandardInputFile(QProcess::nullDevice());
                                    });
        QCOMPARE(garbage.exitCode, 1);
        QCOMPARE(QString::fromUtf8(garbage.err), QStringLiteral("tmc262-driver-setting: standard input: line 1: the file "
                                                                "ends without identification\n"));
        QCOMPARE(b.rawReceived(), std::string());
    }

    // One description is reached in three ways: from the file, from the board directly, and by
    // calling describeSettings in this process on the file read back. The three must agree to the
    // last line end, so a change to the dump's text has to be made in describeSettings, where all
    // of them get it.
    void dump()
    {
        VirtualBoard board;
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("d.tmc262"));
        QCOMPARE(program({"--port", path(board), "--read", file}).exitCode, 0);

        const Run fromFile = program({"--dump", file});
        QCOMPARE(fromFile.exitCode, 0);
        const Run fromBoard = program({"--dump", "--port", path(board)});
        QCOMPARE(fromBoard.exitCode, 0);
        QCOMPARE(fromBoard.out, fromFile.out);
        QCOMPARE(QString::fromUtf8(fromFile.out), describeSettings(*readSettingsFile(file)).join(u'\n') + u'\n');
    }

    // For StopAfter, `count` is the number of reply lines the board still sends. A read's lines
    // come as ID, RS, #0, #1 and so on, so after four of them #2 to #5 are missing. A write gets
    // two lines for each word: three lines confirm word 0 and half of word 1, and the message may
    // claim word 0 alone.
    void failures_data()
    {
        QTest::addColumn<QString>("command");   // read or write
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("error");     // pattern of the one line on standard error
        QTest::newRow("no board") << "read" << int(FaultMode::Silent) << 0 << ": Board not found$";
        QTest::newRow("a reply that cannot be converted")
            << "read" << int(FaultMode::BadHex) << 2 << ": a reply that cannot be converted: .* is an invalid integer$";
        // A reply that stops part way ends some seconds later, saying what
        // arrived.
        QTest::newRow("a read cut short")
            << "read" << int(FaultMode::StopAfter) << 4
            << ": incomplete read: the board stopped answering, with no #2, no #3, no #4 and no #5; nothing was sent "
               "or saved$";
        QTest::newRow("a write silent after three lines")
            << "write" << int(FaultMode::StopAfter) << 3
            << ": the board stopped answering; the board confirmed word 0 of six and may hold a mix of the new and "
               "its old settings$";
        // Four lines are two whole confirmations, words 0 and 1. The next row stops after five and
        // must give the same message, because the first line of a pair is not yet a confirmation.
        QTest::newRow("a write silent after four lines")
            << "write" << int(FaultMode::StopAfter) << 4
            << ": the board stopped answering; the board confirmed words 0 to 1 of six and may hold a mix of the new "
               "and its old settings$";
        QTest::newRow("a write silent after a stored line")
            << "write" << int(FaultMode::StopAfter) << 5
            << ": the board stopped answering; the board confirmed words 0 to 1 of six and may hold a mix of the new "
               "and its old settings$";
        // Seven lines are three pairs and one line over, hence words 0 to 2. The reason given
        // differs from a board falling silent: the device itself has vanished.
        QTest::newRow("a write cut short by an unplug")
            << "write" << int(FaultMode::Unplug) << 7
            << ": the device is gone; the board confirmed words 0 to 2 of six and may hold a mix of the new and its "
               "old settings$";
        QTest::newRow("a write with no confirmation")
            << "write" << int(FaultMode::StopAfter) << 1
            << ": the board stopped answering; the board confirmed none of the six words and may hold a mix of the "
               "new and its old settings$";
        // Every command goes out whatever comes back; what the board
        // confirmed is judged once they are out.
        QTest::newRow("a write no command of which is confirmed")
            << "write" << int(FaultMode::Silent) << 0
            << ": every command went out and the board confirmed none; it may hold the new settings or a mix of the "
               "new and its old settings$";
        // The identification and the resistor are commands too, but they get no confirmation from
        // a normal board. This one confirms them as well, 2 + 6 = 8, and the surplus makes it
        // impossible to say which confirmation belongs to which word, so the write is not reported
        // as stored.
        QTest::newRow("a board that confirms every command")
            << "write" << int(FaultMode::ConfirmAll) << 0
            << ": the board confirmed 8 commands where 6 words were sent; it may hold a mix of the new and its old "
               "settings$";
        // Two confirmations for each of the six words make 12. Too many is treated as a failure
        // just as too few is.
        QTest::newRow("a board that confirms each word twice")
            << "write" << int(FaultMode::ConfirmTwice) << 0
            << ": the board confirmed 12 commands where 6 words were sent; it may hold a mix of the new and its old "
               "settings$";
        QTest::newRow("an unannounced OK") << "write" << int(FaultMode::UnannouncedOk) << 0
                                           << ": the board sent an OK that confirms nothing; the board confirmed "
                                              "none of the six words and may hold a mix";
    }

    // The board is a driving one so that a write has no warning to print, and the count of one
    // line on standard error holds for the error alone.
    void failures()
    {
        QFETCH(QString, command);
        QFETCH(int, fault);
        QFETCH(int, count);
        QFETCH(QString, error);
        VirtualBoard board(drivingBoard());
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f.tmc262"));
        // The file for a write is made from the board while it still behaves. Setting the fault
        // before this would make the preparation fail and not the command under test.
        if (command == QStringLiteral("write"))
            QCOMPARE(program({"--port", path(board), "--read", file}).exitCode, 0);
        // The fault travels through the table as an int, because the enumeration is not a type the
        // test's columns know, and is turned back here.
        board.setFault(Fault{static_cast<FaultMode>(fault), count});
        const Run run = program({"--port", path(board), "--" + command, file});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(QString::fromUtf8(run.err).contains(QRegularExpression(error)), run.err.constData());
        if (command == QStringLiteral("read"))
            QVERIFY(!QFile::exists(file));   // nothing half-written
    }

    // The file stops after its third line, with five words missing. It must be checked to its end
    // before the port is used for anything, as a board that got half of it would be left with a
    // mix.
    void aBadFileSendsNothing()
    {
        VirtualBoard board;
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bad.tmc262"));
        writeFile(file, "identification=X\nsense_resistor=0.1\nchopconf=080180\n");
        const Run run = program({"--port", path(board), "--write", file});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(file.toUtf8() + ": line"), run.err.constData());
        // The program has ended, but bytes could still be on their way through the
        // pseudo-terminal. The pause gives them time to arrive, so that an empty record says
        // something.
        QTest::qWait(200);
        QCOMPARE(board.rawReceived(), std::string());

        const Run noPort = program({"--port", dir.filePath(QStringLiteral("no-such-port")), "--read", "-"});
        QCOMPARE(noPort.exitCode, 1);
        QVERIFY2(noPort.err.contains("cannot open"), noPort.err.constData());
    }

    // `problem` is the beginning of the message after the program's name; rows may stop early
    // where the rest is a list or depends on other text. No row reaches a board: the arguments are
    // refused while they are parsed, which is why devices such as "a" and "b" need not exist.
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
        QTest::newRow("several boards into one file")
            << QStringList{"--read", "x", "--port", "a", "--port", "b"}
            << "--read saves several boards into a folder: give --read DIR/ (a folder that exists, or a name ending in /).";
        QTest::newRow("several boards on standard output")
            << QStringList{"--read", "-", "--port", "a", "--port", "b"} << "'-' takes one board";
        QTest::newRow("several boards from standard input")
            << QStringList{"--write", "-", "--port", "a", "--port", "b"} << "'-' takes one board";
        QTest::newRow("the built-in board beside a port")
            << QStringList{"--read", "x", "--demo", "--port", "a"} << "--demo is a board of its own: give it without --port.";
        // The two names are compared after they are completed to a path, so a bare ttyS0 and
        // /dev/ttyS0 meet. The message shows both as typed and then the device they share.
        QTest::newRow("one device by two names")
            << QStringList{"--dump", "--port", "ttyS0", "--port", "/dev/ttyS0"}
            << "--port ttyS0 and --port /dev/ttyS0 name one device (/dev/ttyS0).";
        // Two results on one stream could not be told apart by whoever reads it, so the report
        // must go to a file when --read or --dump already uses standard output.
        QTest::newRow("the report and a read on standard output")
            << QStringList{"--demo", "--read", "-", "--report", "-"}
            << "--report - would share standard output with --read -: give --report FILE.";
        QTest::newRow("the report and a dump") << QStringList{"--demo", "--dump", "--report", "-"}
                                               << "--report - would share standard output with --dump";
        QTest::newRow("a report without a board") << QStringList{"--dump", "x.tmc262", "--report", "r"}
                                                  << "--report is for boards: give it with --port or --demo.";
        QTest::newRow("a quick connect without a command")
            << QStringList{"--demo", "--quick"} << "--quick is for boards: give it with --read, --write, --dump, --set or --motor.";
        QTest::newRow("the port list and more") << QStringList{"--list-ports", "--demo"}
                                                << "--list-ports takes no other option.";
        QTest::newRow("read twice") << QStringList{"--read", "x", "--read", "y", "--demo"} << "Give --read once.";
        const QString streams = QStringLiteral("'-' stands for standard output with --read and for standard input "
                                               "with --write, and for no other file.");
        QTest::newRow("dump of standard input") << QStringList{"--dump", "-"} << streams;
        QTest::newRow("standard input for the window") << QStringList{"-"} << streams;
        QTest::newRow("a motor without a board") << QStringList{"--motor", "supply=24,resistance=1,inductance=3,current=1"}
                                                 << "--motor needs --write FILE, --read, --dump or a board (--port or --demo).";
        // The quoted argument is cut after 40 characters:
        // "supply=24,resistance=1.4,inductance=3.0m" is exactly 40, so the H falls away and an
        // ellipsis stands in its place. The rows after this one follow the same count.
        QTest::newRow("a motor without its current")
            << QStringList{"--demo", "--motor", "supply=24,resistance=1.4,inductance=3.0mH"}
            << "--motor supply=24,resistance=1.4,inductance=3.0m…: current is missing; give supply=VOLTS[V],";
        // Units are read as written: MH is no millihenry, m no hertz.
        QTest::newRow("a motor with a unit it does not take")
            << QStringList{"--demo", "--motor", "supply=24,resistance=1.4,inductance=3.0MH,current=1"}
            << "--motor supply=24,resistance=1.4,inductance=3.0M…: inductance: '3.0MH' has no unit of inductance: "
               "M is mega, m is milli; give mH, µH or H;";
        QTest::newRow("a motor with a frequency in millihertz")
            << QStringList{"--demo", "--motor", "supply=24,resistance=1,inductance=3,current=1,frequency=15m"}
            << "--motor supply=24,resistance=1,inductance=3,curr…: frequency: '15m' has no unit of frequency: "
               "m is milli, M is mega; give Hz, kHz or MHz;";
        // A second value for a key is refused and not quietly preferred to the first, since nobody
        // could tell which of 24 and 12 volts was meant.
        QTest::newRow("a motor with a key twice")
            << QStringList{"--demo", "--motor", "supply=24,resistance=1,inductance=3,current=1,supply=12"}
            << "--motor supply=24,resistance=1,inductance=3,curr…: supply is given twice;";
        // A long value is cut where it is quoted, as --set cuts it.
        QTest::newRow("a motor with a long value")
            << QStringList{"--demo", "--motor", "supply=" + QString(100000, u'9') + "x,resistance=1"}
            << "--motor supply=" + QString(33, u'9') + "…: supply: '" + QString(40, u'9') + "…' has no unit of voltage: give V;";
        // A bare inductance is read in millihenries, so the 0.003 typed by someone thinking in
        // henries becomes 0.003 mH. That lies far below the range of 0.05 to 100 mH and is
        // refused, where computing with it would give a useless tuning.
        QTest::newRow("a motor in henries")
            << QStringList{"--demo", "--motor", "supply=24,resistance=1.4,inductance=0.003,current=1"}
            << "--motor supply=24,resistance=1.4,inductance=0.00…: coil inductance: 0.003 mH is less than a "
               "motor's coil has (0.05 to 100 mH): did you mean mH?;";
        // A number beyond any motor is refused naming the limit, not as no number.
        QTest::newRow("a motor of 1e308 A")
            << QStringList{"--demo", "--motor", "supply=24,resistance=1.4,inductance=3mH,current=1e308"}
            << "--motor supply=24,resistance=1.4,inductance=3mH,…: rated current: 1e+308 A RMS is more than any "
               "motor's (up to 1000 A RMS);";
        // One text serves the three rows below: --verify alone, with a read and with a dump. None
        // of them writes to a board, so there would be nothing to compare a second read with.
        const QString verifyNeedsAWrite = QStringLiteral(
            "--verify reads a board back after a write: give it with --write FILE, or with --set or --motor and a "
            "board.");
        QTest::newRow("verify alone") << QStringList{"--demo", "--verify"} << verifyNeedsAWrite;
        QTest::newRow("verify of a read") << QStringList{"--demo", "--read", "-", "--verify"} << verifyNeedsAWrite;
        QTest::newRow("verify of a dump") << QStringList{"--demo", "--dump", "--verify"} << verifyNeedsAWrite;
        // Without a board command, too, a usage error needs no display.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'.";
        QTest::newRow("two settings files") << QStringList{"a.tmc262", "b.tmc262"} << "Unexpected argument 'b.tmc262'.";
        // Without the escaping, the terminal would obey the sequence and clear its screen, taking
        // the error message with it. The escape character and the bell appear as \x1B and \x07,
        // while the printable "[2J" stays as it is.
        QTest::newRow("control characters in an argument")
            << QStringList{"a.tmc262", "b\x1b[2J\a"} << "Unexpected argument 'b\\x1B[2J\\x07'.";
        // An empty $PORT: the window must not start with "--write" as its port.
        QTest::newRow("an option where the port belongs")
            << QStringList{"--port", "--write", "w.tmc262"} << "--port needs a value, and '--write' is an option";
        // Echoed values are cut and their text-direction controls escaped.
        QTest::newRow("a long value") << QStringList{"--demo", "--set", "nosuch=" + QString(100000, u'A')}
                                      << "--set nosuch=" + QString(33, u'A') + "\u2026: there is no setting 'nosuch'";
        // U+202E reverses the direction of the text after it and could make a message read as
        // something else. It is three bytes in UTF-8, and each is shown by its number.
        QTest::newRow("a text-direction control") << QStringList{"--demo", "--set", "x\u202E=1"}
                                                  << "--set x\\xE2\\x80\\xAE=1: there is no setting 'x\\xE2\\x80\\xAE'";
    }

    // --help and --version need no display either.
    void answersWithoutADisplay()
    {
        // Both options must print to standard output and end with 0, so they work in a pipe or on
        // a machine without a screen. The version is matched as a pattern, two numbers with a
        // point between them, so that a new version does not break the test.
        const Run help = program({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.startsWith("Usage: "), help.out.constData());
        QVERIFY2(help.out.contains("--read <file>"), help.out.constData());
        const Run version = program({"--version"});
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(QRegularExpression("^tmc262-driver-setting \\d+\\.\\d+\n$").match(QString::fromUtf8(version.out)).hasMatch(),
                 version.out.constData());
        QCOMPARE(version.err, QByteArray());
    }

    // A target that is not a regular file is refused before the board is
    // read, and stays as it was; so is a file to print or write.
    void targetsThatAreNotFiles()
    {
        VirtualBoard board;
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo.tmc262"));
        // A FIFO is the telling case: opening one for writing blocks until somebody reads from it.
        // If the program opened the target before looking at its type, it would hang, program()
        // would kill it after 30 seconds, and the exit code would be -1.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QStringList targets{fifo};
        const QString device = dir.filePath(QStringLiteral("ttyUSB0"));   // as /dev/null, made where root may
        // Making a device node takes rights that an ordinary user lacks. If the call fails, the
        // test goes on with the FIFO alone and leaves a note in the log, so it is not lost on
        // machines without those rights.
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
            targets << device;
        else
            qInfo("no device node can be made here; the FIFO stands for it");
        for (const QString &target : targets) {
            const QString kind = target == fifo ? QStringLiteral("a FIFO") : QStringLiteral("a character device");
            const Run read = program({"--port", path(board), "--read", target});
            QCOMPARE(read.exitCode, 1);
            QCOMPARE(QString::fromUtf8(read.err),
                     "tmc262-driver-setting: " + target + ": cannot be saved: not a regular file but " + kind + "\n");
            // The type of the target is asked again afterwards. A save that writes a new file and
            // renames it over the old name would succeed and leave a regular file where the device
            // was. The word `struct` is needed because the function stat has the same name.
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
            QVERIFY(target == fifo ? S_ISFIFO(status.st_mode) : S_ISCHR(status.st_mode));
        }
        QCOMPARE(board.rawReceived(), std::string());   // the board was not read

        // The same rule holds for input: reading from a FIFO with no writer would wait as well.
        // The words of the message differ, "cannot be opened" here and "cannot be saved" above.
        for (const QStringList &arguments : {QStringList{"--dump", fifo}, QStringList{"--port", path(board), "--write", fifo}}) {
            const Run run = program(arguments);
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(QString::fromUtf8(run.err),
                     "tmc262-driver-setting: " + fifo + ": cannot be opened: not a regular file but a FIFO\n");
        }
        QTest::qWait(200);
        QCOMPARE(board.rawReceived(), std::string());
    }

    // A save that the disk cannot take fails, says why and leaves the old
    // file whole: on a full tmpfs, where this test may mount one, else at a
    // file size limit.
    void aFullDisk()
    {
        VirtualBoard board;
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("full"));
        FullDisk disk(folder);
        const QString old = folder + QStringLiteral("/old.tmc262");
        // The old file is saved while there is still room. What follows tries to replace it, and
        // the bytes kept in `before` are the measure of whether it survived.
        QVERIFY(saveBoard(board, old));
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        QVERIFY(before.size() > 2000);
        // With the same identification a save that did succeed would write the same bytes again,
        // and the comparison with `before` could not tell it from a refused one. The new name
        // makes the two differ.
        board.setId("another board");
        disk.fill();
        const Run read = program({"--port", path(board), "--read", old}, QStringLiteral("C.UTF-8"),
                                 [&](QProcess &process) {
                                     // Where the disk is really full, there is no limit to set and
                                     // the function is empty. Otherwise the limit is applied in
                                     // the child, after the fork and before the program starts, so
                                     // this process can go on writing its own files.
                                     if (const std::function<void()> limit = disk.childLimit())
                                         process.setChildProcessModifier(limit);
                                 });
        QCOMPARE(read.exitCode, 1);
        QCOMPARE(QString::fromUtf8(read.err),
                 "tmc262-driver-setting: " + old + ": cannot be saved: " + disk.reason() + "\n");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // Hidden files are listed too, because a half-written temporary file would often have a
        // name starting with a dot. Besides what filled the disk, the old file must be the only
        // one.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), disk.filler() + QStringList{"old.tmc262"});
    }

    // Output that the system does not take is a failure, not a loss.
    void standardOutputThatFails_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("output");   // "full" or "closed"
        QTest::addColumn<QString>("reason");
        // The expected reason is the system's own text for the error number, taken in this
        // process, so it need not be written out here. A full device gives ENOSPC and a closed
        // stream EBADF.
        QTest::newRow("--read - to a full device") << "read" << "full" << QString::fromLocal8Bit(std::strerror(ENOSPC));
        QTest::newRow("--read - to a closed stream") << "read" << "closed" << QString::fromLocal8Bit(std::strerror(EBADF));
        QTest::newRow("--dump FILE to a full device") << "dump" << "full" << QString::fromLocal8Bit(std::strerror(ENOSPC));
        QTest::newRow("--dump of the board to a closed stream") << "dump-board" << "closed" << QString::fromLocal8Bit(std::strerror(EBADF));
        QTest::newRow("--write's report to a full device") << "write" << "full" << QString::fromLocal8Bit(std::strerror(ENOSPC));
    }

    // Every row has a command that would succeed if its output were taken. The failure must
    // therefore come from checking the result of the writing, including what is still in a buffer
    // when the program ends.
    void standardOutputThatFails()
    {
        QFETCH(QString, command);
        QFETCH(QString, output);
        QFETCH(QString, reason);
        VirtualBoard board(drivingBoard());
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f.tmc262"));
        QVERIFY(saveBoard(board, file));
        const QStringList arguments = command == "read"    ? QStringList{"--port", path(board), "--read", "-"}
                                      : command == "write" ? QStringList{"--port", path(board), "--write", file}
                                      : command == "dump"  ? QStringList{"--dump", file}
                                                           : QStringList{"--dump", "--port", path(board)};
        const Run run = program(arguments, QStringLiteral("C.UTF-8"), [&](QProcess &process) {
            // /dev/full accepts being opened and fails each write for lack of space. For the other
            // case the descriptor is closed in the child after QProcess has set up its channels,
            // so the program starts without a standard output.
            if (output == "full")
                process.setStandardOutputFile(QStringLiteral("/dev/full"));
            else
                process.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
        });
        QCOMPARE(run.exitCode, 1);
        // After a write the board holds the file's settings all the same.
        const QString written = command == "write" ? path(board) + ": stored new driver setting, but " : QString();
        // After a write the message has two parts: the board has the settings, and the report of
        // it could not be printed. Leaving out the first would make the user think that nothing
        // was stored and write again.
        QCOMPARE(QString::fromUtf8(run.err),
                 "tmc262-driver-setting: " + written + "standard output: cannot be written: " + reason + "\n");
    }

    // File names are used as given, also where they are not UTF-8.
    void namesAsGiven()
    {
        VirtualBoard board;
        QVERIFY(board.start());
        ByteNamedDir dir;
        QVERIFY(saveBoard(board, dir.filePath(QStringLiteral("plain.tmc262"))));
        // The name wanted holds the lone byte E4, which is not UTF-8 and cannot be handed to the
        // program as a QString. So the file is saved under a plain name first and then renamed
        // with the system call, which takes the bytes as they are.
        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("plain.tmc262")), dir.filePath(QStringLiteral("tmp"))));
        const QByteArray folder = QFile::encodeName(dir.path()) + '/';
        QCOMPARE(::rename((folder + "tmp").constData(), (folder + "lat\xE4.tmc262").constData()), 0);

        // The shell is here to make the argument: QProcess would encode a QString on its way,
        // while printf with \344, octal for E4, puts the single byte on the command line. The
        // program becomes $0 and the port $1. `exec` replaces the shell, so the exit code is the
        // program's own.
        const auto shell = [&](const QString &script) {
            QProcess sh;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.remove(QStringLiteral("DISPLAY"));
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
            sh.setProcessEnvironment(env);
            sh.setWorkingDirectory(dir.path());
            sh.start(QStringLiteral("/bin/sh"), {"-c", script, QStringLiteral(DRIVER_SETTING_PROGRAM), path(board)});
            sh.waitForFinished(30000);
            return Run{sh.exitCode(), sh.readAllStandardOutput(), sh.readAllStandardError()};
        };
        const Run dump = shell(QStringLiteral("exec \"$0\" --dump \"$(printf 'lat\\344.tmc262')\""));
        QCOMPARE(dump.err, QByteArray());
        QCOMPARE(dump.exitCode, 0);
        QVERIFY(dump.out.contains("word 0, CHOPCONF"));
        const Run read = shell(QStringLiteral("exec \"$0\" --port \"$1\" --read \"$(printf 'out\\344.tmc262')\""));
        QCOMPARE(read.err, QByteArray());
        QCOMPARE(read.exitCode, 0);
        struct stat status {};
        // The file is looked for by its exact bytes, with the system call again. A program that
        // had converted the name would have saved under a different one, and this lookup would not
        // find it.
        QCOMPARE(::stat((folder + "out\xE4.tmc262").constData(), &status), 0);
        // A name that cannot be saved is shown with the byte escaped.
        const Run refused = shell(QStringLiteral("exec \"$0\" --port \"$1\" --read \"$(printf 'no\\344/x')\""));
        // The folder in this name does not exist, so the save has to fail. The message must stay
        // readable in a UTF-8 terminal although the name is not valid text.
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("no\\xE4/x: cannot be saved: "), refused.err.constData());
    }

    // A device that never completes a reply does not hold a command for
    // ever: it fails a few seconds after the request.
    void noCommandRunsForever_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("completes");   // the replies come through the stream
        // What ends it where that is not the deadline: a read ends at a
        // second ID line.
        QTest::addColumn<QString>("ending");
        const QString idTwice = QStringLiteral("incomplete read: the board sent the ID line twice; nothing was sent or saved");
        QTest::newRow("read, an ID flood") << "read" << "id-flood=1" << false << idTwice;
        QTest::newRow("read, NMEA at 1 MB/s") << "read" << "chatty=1000000" << true << QString();
        // At 1.2 bytes per second a byte arrives about every 0.8 seconds. A wait that began again
        // with each byte would never end; the limit has to count from the request.
        QTest::newRow("read, no line end at 1.2 bytes/s") << "read" << "no-crlf=1.2" << false << QString();
        // For a write the flood of ID lines ends nothing early: they are neither confirmations nor
        // an error, so the deadline has to stop it. In a read the second ID line already shows
        // that the reply is not one whole answer.
        QTest::newRow("write, an ID flood") << "write" << "id-flood=1" << false << QString();
        QTest::newRow("write, NMEA at 1 MB/s") << "write" << "chatty=1000000" << true << QString();
        QTest::newRow("write, no line end") << "write" << "no-crlf=1.2" << false << QString();
        QTest::newRow("dump, an ID flood") << "dump" << "id-flood=1" << false << idTwice;
    }

    void noCommandRunsForever()
    {
        QFETCH(QString, command);
        QFETCH(QString, fault);
        QFETCH(bool, completes);
        QFETCH(QString, ending);
        VirtualBoard board(drivingBoard());
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f.tmc262"));
        // The file is needed by the write rows and has to come from a board that still answers
        // properly. The read rows reuse the name as their target.
        QVERIFY(saveBoard(board, file));
        Fault parsed;
        // The fault is written in the table in the same text form the virtual board's parser
        // takes, so a row can carry a rate or a count with it. A misspelt one fails here and not
        // as a puzzling result further down.
        QVERIFY(virtualboard::parseFault(fault.toStdString(), parsed));
        board.setFault(parsed);
        const QStringList arguments = command == "read"    ? QStringList{"--port", path(board), "--read", file}
                                      : command == "write" ? QStringList{"--port", path(board), "--write", file}
                                                           : QStringList{"--dump", "--port", path(board)};
        const Run run = program(arguments);
        QVERIFY2(run.ms < 10000, qPrintable(QString::number(run.ms)));   // two seconds of connecting, five of waiting
        // In the chatty rows the proper replies arrive among a great deal of other text. They have
        // to be picked out in time, without a word on standard error.
        if (completes) {
            QCOMPARE(run.err, QByteArray());
            QCOMPARE(run.exitCode, 0);
            return;
        }
        if (!ending.isEmpty()) {
            QCOMPARE(QString::fromUtf8(run.err), "tmc262-driver-setting: " + path(board) + ": " + ending + "\n");
            QCOMPARE(run.exitCode, 1);
            return;
        }
        // The expected message has one ending for a write and another for the rest. A write that
        // timed out may have changed the board, so the user has to be told how far it got; a read
        // changes nothing.
        QCOMPARE(QString::fromUtf8(run.err),
                 "tmc262-driver-setting: " + path(board) + ": no complete reply within 5 s"
                     + (command == "write" ? QStringLiteral("; the board confirmed none of the six words and may "
                                                            "hold a mix of the new and its old settings\n")
                                           : QStringLiteral("\n")));
        QCOMPARE(run.exitCode, 1);
    }

    // Ctrl+C, a termination or a hang-up during a write: the port is
    // released and the user told which words the board confirmed, the same
    // for every signal. Once the last word has gone out, its confirmations
    // on their way are waited for: a write they complete is stored.
    void anInterruptedWrite_data()
    {
        // The exit codes are 128 plus the signal's number: 2 for SIGINT gives 130, 15 for SIGTERM
        // 143 and 1 for SIGHUP 129. A write's commands are ID, RS and then the words, so 4
        // commands mean that words 0 and 1 have gone out and 8 that everything has.
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("commandsBefore");   // the board's commands received before the signal
        QTest::addColumn<int>("replyDelayMs");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("verify");
        QTest::newRow("SIGINT after the second word") << int(SIGINT) << 4 << 0 << 130 << false;
        QTest::newRow("SIGTERM after the second word") << int(SIGTERM) << 4 << 0 << 143 << false;
        QTest::newRow("SIGHUP after the second word") << int(SIGHUP) << 4 << 0 << 129 << false;
        // The board takes its time to confirm: the signal comes with some
        // confirmations still on their way, however the program stands.
        QTest::newRow("SIGINT after the last word, confirmations under way") << int(SIGINT) << 8 << 400 << 0 << false;
        QTest::newRow("SIGHUP after the last word, confirmations under way") << int(SIGHUP) << 8 << 400 << 0 << false;
        // A write the confirmations complete is stored: its read back goes on.
        QTest::newRow("SIGINT after the last word, confirmations under way, --verify")
            << int(SIGINT) << 8 << 400 << 0 << true;
    }

    void anInterruptedWrite()
    {
        QFETCH(int, signal);
        QFETCH(int, commandsBefore);
        QFETCH(int, replyDelayMs);
        QFETCH(int, exitCode);
        QFETCH(bool, verify);
        Options options = drivingBoard();
        options.paced = replyDelayMs == 0;
        VirtualBoard board(options);
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f.tmc262"));
        QVERIFY(saveBoard(board, file));
        // The read that made the file is struck from the record, or its request would count
        // towards commandsBefore and the signal would come one command early.
        board.clearRecord();
        // The delay is set after the file has been made, so that it slows the write alone.
        board.setReplyDelay(replyDelayMs);
        const QStringList verifyOption = verify ? QStringList{"--verify"} : QStringList{};
        const Run run = program(QStringList{"--port", path(board), "--write", file} + verifyOption, QStringLiteral("C.UTF-8"), {},
                                [&](QProcess &process) {
                                    // The signal is tied to what the board has received and not to
                                    // a time, so it comes at the same stage on a slow machine.
                                    // QVERIFY leaves just this callback when it fails; the run
                                    // still ends and is collected.
                                    QVERIFY(board.waitForCommands(static_cast<size_t>(commandsBefore), 10000));
                                    ::kill(static_cast<pid_t>(process.processId()), signal);
                                });
        QCOMPARE(run.exitCode, exitCode);
        int words = 0;
        // A word's command starts with "#" and has more after it, while a bare "#" is a read
        // request. The comparison adds one or nothing to the count.
        for (const auto &c : board.commands())
            words += c.bytes.rfind("#", 0) == 0 && c.bytes != "#\r";   // not the read back's request
        if (exitCode == 0) {
            QCOMPARE(words, 6);
            QCOMPARE(run.err, QByteArray());
            QCOMPARE(run.out, (path(board) + QStringLiteral(": stored new driver setting\n")
                               + (verify ? path(board) + QStringLiteral(": verified: the board holds everything written\n")
                                         : QString()))
                                  .toUtf8());
        } else {
            // Between the second word and the arrival of the signal a further word may go out, so
            // the number is a range. The message must agree with what really happened: if the
            // board received three words, it has to say 0 to 2.
            QVERIFY2(words >= 2 && words < 6, qPrintable(QString::number(words)));
            QCOMPARE(QString::fromUtf8(run.err), "tmc262-driver-setting: " + path(board)
                                                     + QStringLiteral(": interrupted; the board confirmed words 0 to %1 "
                                                                      "of six and may hold a mix of the new and its old "
                                                                      "settings\n").arg(words - 1));
        }
        // The port is free again.
        QCOMPARE(program({"--port", path(board), "--read", "-"}).exitCode, 0);
    }

    // Ctrl+C during a connect or a read ends the command at once: nothing
    // more is sent, a file being written is left as it was, exit 130.
    void anInterruptedConnectOrRead_data()
    {
        QTest::addColumn<bool>("duringRead");
        QTest::newRow("during the connect's waits") << false;
        QTest::newRow("during the read") << true;
    }

    void anInterruptedConnectOrRead()
    {
        QFETCH(bool, duringRead);
        Options options = drivingBoard();
        // With three seconds to the reply, the signal is sure to come while the read is waiting. A
        // program that finished the read before it looked at the signal would take longer than the
        // limit checked below.
        options.replyDelayMs = 3000;   // the read's reply is long in coming
        VirtualBoard board(options);
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("kept.tmc262"));
        writeFile(file, "identification=kept\n");
        const Run run = program({"--port", path(board), "--read", file}, QStringLiteral("C.UTF-8"), {},
                                [&](QProcess &process) {
                                    // The two cases differ in when the signal comes. During the
                                    // read, the request has reached the board; during the connect,
                                    // half a second lies well within its two seconds of waiting,
                                    // when nothing has been sent.
                                    if (duringRead)
                                        QVERIFY(board.waitForCommands(1, 10000));
                                    else
                                        QTest::qWait(500);
                                    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
                                });
        QCOMPARE(run.exitCode, 130);
        QCOMPARE(QString::fromUtf8(run.err), "tmc262-driver-setting: " + path(board)
                                                 + (duringRead ? QStringLiteral(": interrupted\n")
                                                               : QStringLiteral(": interrupted; nothing was sent\n")));
        // A connect takes two seconds before the request goes out, which leaves the program less
        // than half a second to end after the signal in the slower case.
        QVERIFY2(run.ms < 2500, qPrintable(QString::number(run.ms)));
        QCOMPARE(commands(board).size(), duringRead ? 1 : 0);
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The old content is not even a valid settings file, which makes no difference: a read
        // that brings no result must not touch its target.
        QCOMPARE(kept.readAll(), QByteArray("identification=kept\n"));
    }

    // Numbers on the command line take a point or a comma, and an
    // exponent, in a German locale as in any other (where the tool itself
    // writes "0,480 A"); what the rules change besides the settings named
    // is said, with the currents in the locale's notation.
    void numbersAndChangesInAGermanLocale()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("g.tmc262"));
        writeFile(file, "identification=X axis\nsense_resistor=0.15\nchopconf=0901B4\nsgcsconf_drive=0D0A14\n"
                        "drvconf=0E9340\ndrvctrl=000204\nsmarten=0A8202\nsgcsconf_hold=0D0A08\n");
        // The comma is both the separator between the keys and the decimal sign here: in
        // "resistance=1,4,inductance" the 4 belongs to the number, as it is followed by no "=".
        // The edits are applied in the order given and the motor last, and each step's change of
        // current is reported.
        const Run run = program({"--dump", file, "--set", "sense_resistor=0,12", "--set", "vsense=310", "--set", "mres=8",
                                 "--motor", "supply=24,resistance=1,4,inductance=3e0mH,current=0,5"},
                                QStringLiteral("de_DE.UTF-8"));
        QCOMPARE(run.exitCode, 0);
        QStringList said;
        // The motor tuning explains itself in several lines. Of those just the one with the
        // currents is kept, so that the test stays with the numbers and does not depend on the
        // wording of the rest.
        for (const QString &line : QString::fromUtf8(run.err).split(u'\n', Qt::SkipEmptyParts))
            if (!line.contains(QStringLiteral("motor: ")) || line.contains(QStringLiteral("currents")))
                said << line.section(QStringLiteral("tmc262-driver-setting: "), 1);
        // The steps can be followed by hand: from 0.15 to 0.12 ohm raises the current by 0.15 /
        // 0.12 = 1.25, from 0.480 to 0.600 A. The change to 310 mV raises it again. Interpolation
        // goes off because it is offered with 16 microsteps alone.
        QCOMPARE(said, (QStringList{"currents: drive 0,480 \u2192 0,600 A RMS, hold 0,205 \u2192 0,257 A RMS",
                                    "currents: drive 0,600 \u2192 1,124 A RMS, hold 0,257 \u2192 0,481 A RMS",
                                    "intpol: on \u2192 off (the window's rules for mres)",
                                    "motor: currents: drive 1,124 \u2192 0,485 A RMS, hold 0,481 \u2192 0,228 A RMS"}));
        // The dump writes the resistor with a point even in this locale, as the value is the text
        // that would be sent to the board and not a number for display.
        QVERIFY2(run.out.contains("\nsense resistor: 0.12 ohm\n"), run.out.constData());
        QVERIFY2(run.out.contains("\n  CS     16  drive current scale: 16"), run.out.constData());
    }

    // --write sends what the window sends after opening the file and
    // clicking "Write Settings", and says on standard error what the
    // window's rules changed of the file.
    void aFileIsWrittenAsTheWindowWould()
    {
        VirtualBoard board;
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.tmc262"));
        // Two things in this file are not as the window keeps them: chopconf 001FFF lacks its
        // address bits, and the hold scale 1F = 31 is above the drive scale 5. The first is
        // corrected and the second is only reported, with a line on standard error for each.
        writeFile(file, "identification=Axis X\nsense_resistor=0.075\nchopconf=001FFF\nsgcsconf_drive=0D0005\n"
                        "drvconf=0E0000\ndrvctrl=000008\nsmarten=0A0000\nsgcsconf_hold=0D001F\n");
        const Run run = program({"--port", path(board), "--write", file});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.err),
                 "tmc262-driver-setting: " + file + ": chopconf: address bits 000000 set to 080000\n"
                 "tmc262-driver-setting: " + file + ": sgcsconf_hold: hold scale 31 is above the drive scale 5 and is shown "
                 "as 5; a write sends 31 unless a current scale is changed\n");
        // The file's pair goes back as it came.
        const QList<QByteArray> expected = {"ID=\x02" "Axis X\r", "RS=0.075\r", "#0=081FFF\r", "#1=0D0005\r",
                                            "#2=0E0000\r", "#3=000008\r", "#4=0A0000\r", "#5=0D001F\r"};
        // Word 0 goes out as 081FFF with the address bits filled in, and word 5 with its 31
        // unchanged. In the expected text the identification is split after \x02, because the A
        // that follows is a hexadecimal digit and would become part of the escape.
        QCOMPARE(commands(board), expected);
    }

    // A board that confirms each word late, but within the pause after it:
    // the register commands still go out a pause apart, as the window sends
    // them. The board notes when it read each command, which a busy machine
    // can delay for one of them: each gap is clearly a pause, and all five
    // together come close to 500 ms.
    void theWordsGoOutAPauseApart()
    {
        // Confirming after 40 ms is the case where a sender could be tempted to go on as soon as
        // the answer is there. The pause counts nevertheless.
        Options late = drivingBoard();
        late.replyDelayMs = 40;
        VirtualBoard board(late);
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.tmc262"));
        QVERIFY(saveBoard(board, file));
        board.clearRecord();
        const Run run = program({"--port", path(board), "--write", file});
        QCOMPARE(run.exitCode, 0);
        const auto received = board.commands();
        QCOMPARE(received.size(), std::size_t(8));
        // Index 2 is word 0, so the loop compares word 1 with word 0 and ends with word 5 against
        // word 4: five gaps. A gap of 50 ms is half of the usual pause and allows for a late
        // reading of the first of two commands, which makes the gap after it look shorter.
        for (std::size_t i = 3; i < 8; ++i)
            QVERIFY2(received[i].ms - received[i - 1].ms >= 50,
                     qPrintable(QStringLiteral("#%1 %2 ms after #%3").arg(i - 2).arg(received[i].ms - received[i - 1].ms).arg(i - 3)));
        QVERIFY2(received[7].ms - received[2].ms >= 450, qPrintable(QString::number(received[7].ms - received[2].ms)));
    }

    // A file with what the window marks is written as it is, with a
    // warning for each mark; --dump names the resolution field as the
    // chip's table does.
    void warningsOfAWrite()
    {
        VirtualBoard board;
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("w.tmc262"));
        // Three marks at once: the low digit of 080180 is an off time of 0, the identification is
        // empty, and the low digit of 00000F is 15, which selects no resolution. The warnings must
        // come in this fixed order, and the exit code stays 0.
        writeFile(file, "identification=\nsense_resistor=0.075\nchopconf=080180\nsgcsconf_drive=0D0005\n"
                        "drvconf=0E0000\ndrvctrl=00000F\nsmarten=0A0000\nsgcsconf_hold=0D0005\n");
        const Run run = program({"--port", path(board), "--write", file});
        QCOMPARE(run.exitCode, 0);
        const QString prefix = "tmc262-driver-setting: " + path(board) + ": warning: ";
        QCOMPARE(QString::fromUtf8(run.err), prefix + "off time (toff) 0: the driver is disabled, all bridges off\n"
                                                 + prefix + "the identification is empty\n"
                                                 + prefix + "resolution field (mres) 15 selects no resolution\n");
        // The warnings must not lead to a correction: both words arrive as the file has them.
        // Indexes 2 and 5 are words 0 and 3, after the identification and the resistor.
        QCOMPARE(commands(board).value(2), QByteArray("#0=080180\r"));
        QCOMPARE(commands(board).value(5), QByteArray("#3=00000F\r"));
        const Run dump = program({"--dump", file});
        QVERIFY2(dump.out.contains("no resolution"), dump.out.constData());
    }

    // The test mode and the SPI mode, which stop a step/direction board
    // from stepping, are warned of like an off time of 0, from a file and
    // from a board changed with --set, and written as they are.
    void testAndSpiModeAreWarned_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<int>("drvconf");
        QTest::addColumn<QStringList>("warnings");
        const QString tst = QStringLiteral("test mode (tst) on: the driver does not step");
        const QString sdoff =
            QStringLiteral("step interface (sdoff) off: SPI mode, the step and direction inputs are ignored");
        // The first two digits and the 80 carry the two modes: 0F9340 differs from the driving
        // board's 0E9340 in bit 16, the test mode, and 0E93C0 in bit 7, the SPI mode. 0F93C0 has
        // both, and both are warned of.
        QTest::newRow("a file with the test mode") << true << 0x0F9340 << QStringList{tst};
        QTest::newRow("a file with the SPI mode") << true << 0x0E93C0 << QStringList{sdoff};
        QTest::newRow("a board with both") << false << 0x0F93C0 << QStringList{tst, sdoff};
        QTest::newRow("a board with neither") << false << 0x0E9340 << QStringList{};
    }

    void testAndSpiModeAreWarned()
    {
        QFETCH(bool, fromFile);
        QFETCH(int, drvconf);
        QFETCH(QStringList, warnings);
        Options options = drivingBoard();
        options.words[2] = static_cast<uint32_t>(drvconf);
        VirtualBoard board(options);
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.tmc262"));
        // In the rows with a file, the board's own settings are saved and written back to it, so
        // the warning comes from the file's words. In the others the board is read, its drive
        // scale changed, and everything written.
        if (fromFile)
            QVERIFY(saveBoard(board, file));
        board.clearRecord();
        const Run run = program(fromFile ? QStringList{"--port", path(board), "--write", file}
                                         : QStringList{"--port", path(board), "--set", "cs.drive=19"});
        QCOMPARE(run.exitCode, 0);
        // A board's drive scale changed says the currents first.
        QString expected = fromFile ? QString()
                                    : QStringLiteral("tmc262-driver-setting: currents: drive 0.480 \u2192 0.457 A RMS, "
                                                     "hold 0.205 A RMS\n");
        // From scale 20 to 19 the current falls by 20/21, from 0.480 to 0.457 A. The warnings name
        // the port and follow after the line with the currents; a board with neither mode has no
        // line beyond it.
        for (const QString &warning : warnings)
            expected += "tmc262-driver-setting: " + path(board) + ": warning: " + warning + u'\n';
        QCOMPARE(QString::fromUtf8(run.err), expected);
        // Word 2 is the fifth command of a plain write and the sixth when the program read the
        // board first, hence index 4 or 5.
        QCOMPARE(commands(board).value(fromFile ? 4 : 5), QByteArray("#2=") + wordText(drvconf).toLatin1() + '\r');
    }

    // --verify reads the board back after the write and compares all it
    // holds: a value stored wrong is named, exit 1; without --verify nothing
    // more goes on the wire (readOneBoardWriteAnother).
    void verify_data()
    {
        QTest::addColumn<QString>("command");   // --write FILE, or --set with the board
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");       // P stands for the port
        // The wrong-word fault makes the board confirm a word and then hold something else. "2"
        // alters one bit of drvconf and "4:3" the two lowest bits of smarten. Without the second
        // read such a write would be taken for a success.
        QTest::newRow("--write, stored right") << "write" << "none" << 0 << "";
        QTest::newRow("--write, drvconf stored wrong")
            << "write" << "wrong-word=2" << 1 << "P: verify: drvconf: the board holds 0E0010, written 0E0000";
        QTest::newRow("--set, stored right") << "set" << "none" << 0 << "";
        QTest::newRow("--set, two bits of smarten stored wrong")
            << "set" << "wrong-word=4:3" << 1 << "P: verify: smarten: the board holds 0A0003, written 0A0000";
        // The write's twelve reply lines, then nothing for the read back.
        QTest::newRow("--write, no answer to the read back")
            << "write" << "stop-after=12" << 1 << "P: verify: Board not found";
    }

    void verify()
    {
        QFETCH(QString, command);
        QFETCH(QString, fault);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        Options options;
        // The board already holds the words of the file, with an off time of 4 so that no warning
        // appears. Drive and hold scale are both 5, and the --set rows raise the drive scale to 6,
        // which leaves the hold scale alone.
        options.words = {0x081FF4, 0x0D0005, 0x0E0000, 0x000008, 0x0A0000, 0x0D0005};
        VirtualBoard board(options);
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("v.tmc262"));
        writeFile(file, "identification=Axis X\nsense_resistor=0.075\nchopconf=081FF4\nsgcsconf_drive=0D0005\n"
                        "drvconf=0E0000\ndrvctrl=000008\nsmarten=0A0000\nsgcsconf_hold=0D0005\n");
        Fault parsed;
        QVERIFY(virtualboard::parseFault(fault.toStdString(), parsed));
        board.setFault(parsed);
        const bool write = command == QStringLiteral("write");
        const Run run = program(write ? QStringList{"--port", path(board), "--write", file, "--verify"}
                                      : QStringList{"--port", path(board), "--set", "cs.drive=6", "--verify"});
        QCOMPARE(run.exitCode, exitCode);
        // The line about the stored setting is expected even when the verification fails: the
        // board confirmed each word, and that remains true. The failure is a second message, on
        // standard error.
        const QString stored = path(board) + QStringLiteral(": stored new driver setting\n");
        // From scale 5 to 6 the current grows by 7/6, from 0.256 to 0.299 A. A write from a file
        // says nothing about currents.
        const QString currents = write ? QString()
                                       : QStringLiteral("tmc262-driver-setting: currents: drive 0.256 \u2192 0.299 A "
                                                        "RMS, hold 0.256 A RMS\n");
        if (exitCode == 0) {
            QCOMPARE(QString::fromUtf8(run.err), currents);
            QCOMPARE(QString::fromUtf8(run.out),
                     stored + path(board) + QStringLiteral(": verified: the board holds everything written\n"));
        } else {
            QCOMPARE(QString::fromUtf8(run.err),
                     currents + "tmc262-driver-setting: " + QString(err).replace(QStringLiteral("P: "), path(board) + ": ")
                         + u'\n');
            QCOMPARE(QString::fromUtf8(run.out), stored);   // the board confirmed every word
        }
        const QList<QByteArray> sent = commands(board);
        // A write is eight commands and the read back one more, 9. With --set the board is first
        // read, which makes 10. The last command must be the read request, so nothing is sent
        // after the comparison.
        QCOMPARE(sent.size(), write ? 9 : 10);
        QCOMPARE(sent.last(), QByteArray("#\r"));   // the read back
    }

    // --read saves the words the window holds after reading the board: a
    // hold scale above the drive scale as the board gave it, said once.
    void aBoardIsReadAsTheWindowWould()
    {
        Options options;
        // Word 0 comes without its address bit and word 5 with a hold scale of 31 over a drive
        // scale of 5. The first is put right without a line about it, and the second is kept and
        // mentioned, so exactly one line is expected.
        options.words = {0x000180, 0x0D0005, 0x0E0000, 0x000008, 0x0A0000, 0x0D001F};
        VirtualBoard board(options);
        QVERIFY(board.start());
        const Run read = program({"--port", path(board), "--read", "-"});
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(QString::fromUtf8(read.err), "tmc262-driver-setting: " + path(board)
                                                  + ": sgcsconf_hold: hold scale 31 is above the drive scale 5 and is "
                                                    "shown as 5; a write sends 31 unless a current scale is changed\n");
        const std::optional<DriverSettings> saved = parseSettingsText(read.out, QStringLiteral("-"));
        QVERIFY(saved);
        // These are the words a later write would send, which is why the hold scale has to be the
        // board's 31 and not the 5 the window shows.
        const std::array<int32_t, 6> held = {0x080180, 0x0D0005, 0x0E0000, 0x000008, 0x0A0000, 0x0D001F};
        QCOMPARE(saved->words, held);
    }

    // --set NAME=VALUE: the edit the user makes on the control that shows
    // the field, in the order given; with a board alone it is read, changed
    // and written back.
    void settingsByName_data()
    {
        // `err` is compared with part of what is said and `words` with the whole state of the
        // board. `received` tells how far the program went: empty if the arguments alone were
        // wrong, "r" if the board had to be read to find out or nothing was to be written, "rw"
        // for a completed change.
        QTest::addColumn<QStringList>("arguments");   // besides --port
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");             // standard error, without the program's name
        QTest::addColumn<QString>("words");           // the board's words afterwards
        QTest::addColumn<QString>("received");        // the commands the board received, a letter each:
                                                      // r the read request, w a write
        QTest::newRow("drive scale below the hold scale")
            << QStringList{"--set", "cs.drive=3"} << 0 << "cs.drive: 3 asked, the window's rules made it 8"
            << "0901B4 0D0A08 0E9340 000204 0A8202 0D0A08" << "rw";
        // The board's interpolation goes with its 16 microsteps, and is said.
        QTest::newRow("a resolution and interpolation")
            << QStringList{"--set", "mres=64", "--set", "cs.drive=25"} << 0
            << "intpol: on \u2192 off (the window's rules for mres)\n"
               "tmc262-driver-setting: currents: drive 0.480 \u2192 0.594 A RMS, hold 0.205 A RMS\n"
            << "0901B4 0D0A19 0E9340 000002 0A8202 0D0A08" << "rw";
        // The name can be judged without the board, so nothing at all is sent, and the message
        // goes on to list the names there are.
        QTest::newRow("a name that is none") << QStringList{"--set", "current.drive=1"} << 2
                                             << "--set current.drive=1: there is no setting 'current.drive'; the settings are"
                                             << "0901B4 0D0A14 0E9340 000204 0A8202 0D0A08" << "";
        // Whether tfd can be set depends on the chopper mode the board is in. The board is
        // therefore read first, and the refusal comes before anything is written.
        QTest::newRow("a control the window does not offer now")
            << QStringList{"--set", "tfd=4"} << 2
            << "tfd: the window offers it only in constant off time (chm=1); nothing was sent\n"
            << "0901B4 0D0A14 0E9340 000204 0A8202 0D0A08" << "r";
        // What the window marks is a warning: the write goes ahead.
        QTest::newRow("off time 0") << QStringList{"--set", "toff=0"} << 0
                                    << "warning: off time (toff) 0: the driver is disabled, all bridges off\n"
                                    << "0901B0 0D0A14 0E9340 000204 0A8202 0D0A08" << "rw";
        QTest::newRow("an empty identification") << QStringList{"--set", "identification="} << 0
                                                 << "warning: the identification is empty\n"
                                                 << "0901B4 0D0A14 0E9340 000204 0A8202 0D0A08" << "rw";
        // semin goes into the low digit of word 4 (0A8205), dedge is bit 8 of word 3 (000304) and
        // rdsel 1 is bit 4 of word 2 (0E9350). Three edits in one call give one write.
        QTest::newRow("coolStep, the step edges and the read-out by name")
            << QStringList{"--set", "semin=5", "--set", "dedge=1", "--set", "rdsel=1"} << 0 << ""
            << "0901B4 0D0A14 0E9350 000304 0A8205 0D0A08" << "rw";
        // 0.985 A RMS at 310 mV; h = ceil(0.5 + (12.8 + 12.5 mA) * 496 / 0.985 - 8) = 6: HSTRT 6, HEND 0, TOFF 6.
        QTest::newRow("a motor: read, tuned and written")
            << QStringList{"--motor", "supply=24,resistance=1.4,inductance=3.0mH,current=1.0"} << 0
            << "motor: vsense=310: the 165 mV range does not reach 1.000 A RMS"
            << "0881D6 0D0A16 0E9300 000204 0A8202 0D0A0A" << "rw";
        // Above what the sense resistor gives: the board's largest current,
        // 310 mV and scale 31, the hold current half of it (15: 0.685 A).
        QTest::newRow("a motor above the board's largest current")
            << QStringList{"--motor", "supply=24,resistance=1.4,inductance=3.0mH,current=1.5"} << 0
            << "motor: cs.drive=31: the motor runs 0.130 A below its rated 1.500 A RMS: 1.370 A RMS is the most a "
               "sense resistor of 0.150 ohm gives\n"
            << "0881B6 0D0A1F 0E9300 000204 0A8202 0D0A0F" << "rw";
        // Beyond the chip's hysteresis: 0.984 A RMS, h = 84; tuned all the
        // same (HSTRT 8, HEND 6), and the warning says what lowers the ripple.
        QTest::newRow("a motor beyond the chip's hysteresis")
            << QStringList{"--motor", "supply=48,resistance=0.5,inductance=0.5mH,current=1.0"} << 0
            << "motor: The ripple needs a hysteresis of 84 steps, more than the chip's 14: 153.6 mA of its 180.4 mA is "
               "the blank time's (V * t_BLANK / L); a shorter blank time (16 clocks: h = 58) or a lower supply "
               "voltage lowers it.\n"
            << "0884F6 0D0A16 0E9300 000204 0A8202 0D0A0A" << "rw";
        // A supply that cannot drive the peak of 0.984 A RMS (shown as the
        // window shows it) through 1.4 ohm: 1.4 * 0.98445 * sqrt(2) = 1.95 V.
        QTest::newRow("a motor whose supply is below R * I_peak")
            << QStringList{"--motor", "supply=1.9,resistance=1.4,inductance=3.0mH,current=1.0"} << 2
            << "--motor: supply voltage: 1.9 V is not above the 1.95 V that the peak of 0.984 A RMS takes through "
               "the coil's 1.4 ohm (R * I_peak); nothing was sent"
            << "0901B4 0D0A14 0E9340 000204 0A8202 0D0A08" << "r";
        // Together with --read the edit goes into what is saved and not to the board. -1 is 7F in
        // the seven bits of the threshold, so the file's line becomes sgcsconf_drive=0D7F14.
        QTest::newRow("read, changed and saved, the board untouched")
            << QStringList{"--read", "-", "--set", "sgt=-1"} << 0 << ""
            << "0901B4 0D0A14 0E9340 000204 0A8202 0D0A08" << "r";
    }

    void settingsByName()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        QFETCH(QString, words);
        QFETCH(QString, received);
        Options options;
        options.words = {0x0901B4, 0x0D0A14, 0x0E9340, 0x000204, 0x0A8202, 0x0D0A08};
        VirtualBoard board(options);
        QVERIFY(board.start());
        const Run run = program(QStringList{"--port", path(board)} + arguments);
        QCOMPARE(run.exitCode, exitCode);
        // An empty `err` demands complete silence. Any other is looked for after a colon and a
        // blank, so that it has to start a message and cannot be found in the middle of one.
        QVERIFY2(err.isEmpty() ? run.err.isEmpty()
                               : run.err.startsWith("tmc262-driver-setting: ") && run.err.contains(": " + err.toUtf8()),
                 run.err.constData());
        // A line that ends in a colon and a blank would be a heading with the explanation missing
        // behind it.
        for (const QByteArray &line : run.err.split('\n'))   // no message without its words
            QVERIFY2(!line.endsWith(": "), run.err.constData());
        QStringList held;
        for (uint32_t word : board.words())
            held << QString::number(word, 16).toUpper().rightJustified(6, u'0');
        QCOMPARE(held.join(u' '), words);
        QString kinds;
        // A write is counted once, by its ID= command; RS= and the words add nothing to the
        // string. A read followed by one write is "rw", and a write sent twice would show as
        // "rww".
        for (const QByteArray &command : commands(board))
            kinds += command == "#\r" ? QStringLiteral("r") : command.startsWith("ID=") ? QStringLiteral("w") : QString();
        QCOMPARE(kinds, received);
        if (arguments.contains("--read"))
            QVERIFY(run.out.contains("\nsgcsconf_drive=0D7F14\n"));
    }

    // A board's reserved read-out selection (RDSEL 3) goes back as it came
    // when another advanced field is set; only rdsel itself changes it.
    void aReservedReadOutSelectionIsKept()
    {
        // The selection sits in bits 5 and 4 of word 2, where 7 in 0E9370 means 3. Setting semin
        // must leave it at 3; setting rdsel to 2 turns the digit into 6. Index 5 is word 2 in a
        // record that starts with the read request.
        for (const auto &[set, written] : {std::pair{"semin=5", "#2=0E9370\r"}, std::pair{"rdsel=2", "#2=0E9360\r"}}) {
            Options options;
            options.words = {0x0901B4, 0x0D0A14, 0x0E9370, 0x000204, 0x0A8202, 0x0D0A08};
            VirtualBoard board(options);
            QVERIFY(board.start());
            const Run run = program({"--port", path(board), "--set", QLatin1String(set)});
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(commands(board).value(5), QByteArray(written));
        }
    }

    // A current in amperes on a file's settings, no board needed: what a
    // change of the sense voltage range makes of the other current is said
    // on standard error, a line each, then the currents a write gives, and
    // the dump shows it.
    void currentsOfAFile_data()
    {
        QTest::addColumn<QString>("words");       // at 0.150 ohm: drive scale, range, hold scale
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<QStringList>("err");      // without the program's name
        QTest::addColumn<QString>("dumped");      // a line of the dump
        // At 165 mV the largest scale gives 0.731 A, so 1.0 A needs the 310 mV range. Scale 22
        // gives 0.984 A there and 23 would give about 1.027, above what was asked. The hold scale
        // must follow the new range: 10 gives 0.471 A, while 11 would exceed the former 0.480.
        QTest::newRow("current=1.0, a hold scale 20 at 165 mV")
            << "0D0A19 0E9340 0D0A14" << QStringList{"--set", "current=1.0"}
            << QStringList{"current: drive scale 22 at 310 mV: 0.984 A RMS",
                           "hold_current: hold scale 20 at 165 mV (0.480 A RMS) becomes 10 at 310 mV: 0.471 A RMS, the "
                           "nearest not above it",
                           "currents: drive 0.594 \u2192 0.984 A RMS, hold 0.480 \u2192 0.471 A RMS"}
            << "  CS     10  hold current scale: 10 = 0.666 A peak, 0.471 A RMS";
        // The opposite direction: 0.3 A fits the finer 165 mV range, where scale 12 gives 0.297 A
        // and 13 would be above it. The hold current of 0.256 A becomes scale 10 with 0.251 A;
        // without the conversion scale 5 would have dropped to about half the current.
        QTest::newRow("current=0.3, a hold scale 5 at 310 mV")
            << "0D0A14 0E9300 0D0A05" << QStringList{"--set", "current=0.3"}
            << QStringList{"current: drive scale 12 at 165 mV: 0.297 A RMS",
                           "hold_current: hold scale 5 at 310 mV (0.256 A RMS) becomes 10 at 165 mV: 0.251 A RMS, the "
                           "nearest not above it",
                           "currents: drive 0.899 \u2192 0.297 A RMS, hold 0.256 \u2192 0.251 A RMS"}
            << "  CS     10  hold current scale: 10 = 0.355 A peak, 0.251 A RMS";
        // The edits work on each other's results. The first moves the range to 165 mV and converts
        // the hold scale to 10; the second then finds that range in place and picks scale 30, as
        // 31 would give 0.731 A and more than the 0.72 asked.
        QTest::newRow("a hold current the drive current asked")
            << "0D0A14 0E9300 0D0A05" << QStringList{"--set", "current=0.72", "--set", "hold_current=0.72"}
            << QStringList{"current: drive scale 30 at 165 mV: 0.708 A RMS",
                           "hold_current: hold scale 5 at 310 mV (0.256 A RMS) becomes 10 at 165 mV: 0.251 A RMS, the "
                           "nearest not above it",
                           "currents: drive 0.899 \u2192 0.708 A RMS, hold 0.256 \u2192 0.251 A RMS",
                           "hold_current: hold scale 30 at 165 mV: 0.708 A RMS",
                           "currents: drive 0.708 A RMS, hold 0.251 \u2192 0.708 A RMS"}
            << "  CS     30  hold current scale: 30 = 1.002 A peak, 0.708 A RMS";
    }

    void currentsOfAFile()
    {
        QFETCH(QString, words);
        QFETCH(QStringList, sets);
        QFETCH(QStringList, err);
        QFETCH(QString, dumped);
        const QStringList scales = words.split(u' ');
        DriverSettings settings{"X axis", SenseResistor::fromOhms(0.15, '.'), {0x0901B4, 0, 0, 0x000204, 0x0A8202, 0}};
        // Words 1, 2 and 5 come from the row in that order, drive scale, range and hold scale. The
        // rest of the settings is the same for every row, and the sense resistor of 0.15 ohm is
        // what the expected currents are worked out from.
        settings.words[1] = scales[0].toInt(nullptr, 16);
        settings.words[2] = scales[1].toInt(nullptr, 16);
        settings.words[5] = scales[2].toInt(nullptr, 16);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("axis.tmc262"));
        QVERIFY(saveSettingsFile(file, settings));
        const Run run = program(QStringList{"--dump", file} + sets);
        QCOMPARE(run.exitCode, 0);
        QStringList said;
        for (const QString &line : QString::fromUtf8(run.err).split(u'\n', Qt::SkipEmptyParts))
            said << line.section(QStringLiteral("tmc262-driver-setting: "), 1);
        QCOMPARE(said, err);
        // The line ends around the text make it match a whole line of the dump, with its
        // indentation.
        QVERIFY2(run.out.contains((u'\n' + dumped + u'\n').toUtf8()), run.out.constData());
    }

    // A read is whole or it is not a read, and what the person did not
    // change goes back as the board gave it.
    void theBoardAsItCame_data()
    {
        // `script` replaces the board's reply line by line, for replies no working board would
        // send; `id` and `rs` change the board and leave the reply to it. Empty values mean that
        // the driving board's own are kept. `written` lists the two commands sent after the read
        // request, or nothing if no write may happen.
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("rs");
        QTest::addColumn<QStringList>("script");      // the reply to "#" when given
        QTest::addColumn<QStringList>("arguments");   // besides --port
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("err");         // the lines on standard error; P stands for the port
        QTest::addColumn<QList<QByteArray>>("written");   // the ID= and RS= commands, none when nothing was written

        const QStringList words{"#0:080180", "#1:0D001F", "#2:0EF010", "#3:000004", "#4:0A8202", "#5:0D0005"};
        const QStringList setDrive{"--set", "cs.drive=9"};
        const QList<QByteArray> none;
        // A word twice ends the read at once, whatever follows.
        QTest::newRow("a word twice and no #5")
            << QByteArray() << QByteArray()
            << QStringList{"ID:T", "RS:0.15", "#0:080180"} + words.mid(0, 5) + QStringList{"OK"} << setDrive << 1
            << QStringList{"P: incomplete read: the board sent #0 twice; nothing was sent or saved"} << none;
        QTest::newRow("#0 twice with all six words")
            << QByteArray() << QByteArray()
            << QStringList{"ID:T", "RS:0.15", "#0:080180"} + words + QStringList{"OK"} << QStringList{"--read", "-"}
            << 1 << QStringList{"P: incomplete read: the board sent #0 twice; nothing was sent or saved"} << none;
        QTest::newRow("#3 twice, the second one last")
            << QByteArray() << QByteArray() << QStringList{"ID:T", "RS:0.15"} + words + QStringList{"#3:000004", "OK"}
            << QStringList{"--dump"} << 1
            << QStringList{"P: incomplete read: the board sent #3 twice; nothing was sent or saved"} << none;
        // Missing lines are found at the end of the reply, when the OK has come, and the message
        // names the one that is missing. Even with --set, which would go on to write, the request
        // stays the only thing sent.
        QTest::newRow("five words") << QByteArray() << QByteArray()
                                    << QStringList{"ID:T", "RS:0.15"} + words.mid(0, 5) + QStringList{"OK"} << setDrive
                                    << 1
                                    << QStringList{"P: incomplete read: the board sent no #5; nothing was sent or saved"}
                                    << none;
        QTest::newRow("no ID line") << QByteArray() << QByteArray() << QStringList{"RS:0.15"} + words + QStringList{"OK"}
                                    << setDrive << 1
                                    << QStringList{"P: incomplete read: the board sent no ID line; nothing was sent or saved"}
                                    << none;
        QTest::newRow("an incomplete read is not saved")
            << QByteArray() << QByteArray() << QStringList{"ID:T"} + words + QStringList{"OK"}
            << QStringList{"--read", "-"} << 1
            << QStringList{"P: incomplete read: the board sent no RS line; nothing was sent or saved"} << none;
        // "Achse X " is 8 bytes long and the 61 letters make it 69, more than the 50 characters
        // the window's box shows.
        const QByteArray name69 = "Achse X " + QByteArray(61, 'x');
        // The currents are computed with the true 0.2 ohm and not with the 0.150 the box shows:
        // 0.480 * 0.15 / 0.2 = 0.360 A. The write sends back both the full name and the 0.2.
        QTest::newRow("0.2 ohm and 69 bytes")
            << name69 << QByteArray("0.2") << QStringList{} << setDrive << 0
            << QStringList{"P: sense_resistor: 0.2 ohm is shown as 0.150, as the sense resistor box holds it (0.010 to 0.150 "
                           "ohm in steps of 0.001); a write sends 0.2 unless it is changed",
                           "P: identification: 69 bytes, of which the box shows the first 50 characters; a write sends all "
                           "69 unless it is changed",
                           "currents: drive 0.360 \u2192 0.171 A RMS, hold 0.154 A RMS"}
            << QList<QByteArray>{"ID=\x02" + name69 + "\r", "RS=0.2\r"};
        QTest::newRow("0.005 ohm, dumped") << QByteArray("T") << QByteArray("0.005") << QStringList{}
                                           << QStringList{"--dump"} << 0
                                           << QStringList{"P: sense_resistor: 0.005 ohm is shown as 0.010, as the sense "
                                                          "resistor box holds it (0.010 to 0.150 ohm in steps of "
                                                          "0.001); a write sends 0.005 unless it is changed"}
                                           << none;
        // A line feed ends the board's ID line: what follows it is no line
        // of the read.
        QTest::newRow("a line feed in the name ends it")
            << QByteArray("A\nB") << QByteArray("0.1") << QStringList{} << setDrive << 0
            << QStringList{"currents: drive 0.720 \u2192 0.342 A RMS, hold 0.308 A RMS"}
            << QList<QByteArray>{"ID=\x02" "A\r", "RS=0.1\r"};
        // The length is given because a literal taken as a C string would end at the NUL. Such a
        // name could be read but never be written back, so a backup with it would promise
        // something that cannot be kept and is refused.
        QTest::newRow("a NUL in the name is not saved")
            << QByteArray("A\0B", 3) << QByteArray("0.1") << QStringList{} << QStringList{"--read", "-"} << 1
            << QStringList{"P: identification: a NUL (byte 00), which a command line to the board cannot carry; a "
                           "write could not send it back, so nothing was saved or printed"}
            << none;
        QTest::newRow("a 17-digit sense resistor is sent as it came")
            << QByteArray("T") << QByteArray("0.12345678901234567") << QStringList{} << setDrive << 0
            << QStringList{"P: sense_resistor: 0.12345678901234567 ohm is shown as 0.123, as the sense resistor box "
                           "holds it (0.010 to 0.150 ohm in steps of 0.001); a write sends 0.12345678901234567 unless "
                           "it is changed",
                           "currents: drive 0.583 \u2192 0.277 A RMS, hold 0.250 A RMS"}
            << QList<QByteArray>{"ID=\x02T\r", "RS=0.12345678901234567\r"};
        // 1e-1 is exactly 0.1 ohm, which the box can show, so there is nothing to mention. It goes
        // back in the form it came in all the same, and is not turned into 0.1.
        QTest::newRow("a sense resistor in exponent form is sent as it came")
            << QByteArray("T") << QByteArray("1e-1") << QStringList{} << setDrive << 0
            << QStringList{"currents: drive 0.720 \u2192 0.342 A RMS, hold 0.308 A RMS"}
            << QList<QByteArray>{"ID=\x02T\r", "RS=1e-1\r"};
        QTest::newRow("a line feed in the name, changed")
            << QByteArray("A\nB") << QByteArray("0.1") << QStringList{}
            << QStringList{"--set", "identification=A B", "--set", "cs.drive=9"} << 0
            << QStringList{"currents: drive 0.720 \u2192 0.342 A RMS, hold 0.308 A RMS"}
            << QList<QByteArray>{"ID=\x02" "A B\r", "RS=0.1\r"};
        // A value the user sets is treated differently from one the board gave: it goes through
        // the box and is rounded to its steps of 0.001. The 0.011 is what gets sent, and the
        // currents said are those at 0.011.
        QTest::newRow("a sense resistor rounded")
            << QByteArray("T") << QByteArray("0.1") << QStringList{} << QStringList{"--set", "sense_resistor=0.0105"} << 0
            << QStringList{"sense_resistor: 0.0105 ohm rounded to 0.011, as the sense resistor box holds it",
                           "currents: drive 0.720 \u2192 6.547 A RMS, hold 0.308 \u2192 2.805 A RMS"}
            << QList<QByteArray>{"ID=\x02T\r", "RS=0.011\r"};
        // A line feed that comes from a board merely ends its line, but one in an argument is
        // refused. It can be judged without the board's words, and the exit code is 2, as for any
        // mistake in the arguments.
        QTest::newRow("a name with a line feed given")
            << QByteArray("T") << QByteArray("0.1") << QStringList{} << QStringList{"--set", "identification=A\nB"} << 2
            << QStringList{"--set identification: the identification holds a line feed (byte 0A), which a command "
                           "line to the board cannot carry."}
            << none;
    }

    void theBoardAsItCame()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, rs);
        QFETCH(QStringList, script);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, err);
        QFETCH(QList<QByteArray>, written);
        Options options = drivingBoard();
        if (!id.isEmpty())
            options.id = id.toStdString();
        if (!rs.isEmpty())
            options.resistor = rs.toStdString();
        VirtualBoard board(options);
        QVERIFY(board.start());
        std::vector<std::string> lines;
        for (const QString &line : script)
            lines.push_back(line.toStdString());
        // A script is installed when a row has one. Otherwise the board makes up its reply from
        // its own identification, resistor and words.
        if (!lines.empty())
            board.setReadScript(lines);
        const Run run = program(QStringList{"--port", path(board)} + arguments);
        QCOMPARE(run.exitCode, exitCode);
        QStringList told;
        for (const QString &line : err)
            told << QStringLiteral("tmc262-driver-setting: ") + QString(line).replace(QStringLiteral("P: "), path(board) + QStringLiteral(": "));
        const QString expected = told.isEmpty() ? QString() : told.join(u'\n') + u'\n';
        // After a usage error a hint at --help follows the message, so the beginning is compared.
        // In the other cases the text must match in full, which also proves that no further
        // message was printed.
        if (exitCode == 2)   // a usage error: the usage follows
            QVERIFY2(QString::fromUtf8(run.err).startsWith(expected), run.err.constData());
        else
            QCOMPARE(QString::fromUtf8(run.err), expected);
        const QList<QByteArray> received = commands(board);
        // Behind the read request at index 0 come ID= and RS=. If there was no write the list ends
        // there and the slice is empty, like `none` in the table.
        QCOMPARE(received.mid(1, 2), written);
        if (exitCode != 0 || written.isEmpty())
            QVERIFY(received.size() <= 1);   // the read request at most
        // Every row with --read expects a refusal. Standard output must stay empty, so that a pipe
        // does not pass on part of a settings file.
        if (arguments.contains(QStringLiteral("--read")))
            QVERIFY(run.out.isEmpty());
    }

    // A backup restores the board exactly: any state a board reports, read
    // into a file and written to a fresh board, gives the same board, in SPI
    // mode too (DRVCTRL's bit 17 is data) and with a sense resistor in any
    // decimal form. Run also under a German locale (see CMakeLists.txt).
    void aBackupRestoresTheBoard()
    {
        readRegionalSettings();
        // The variable says that this run is meant to have a decimal comma. The check right after
        // it keeps a machine without the German locale from passing the test under the wrong one.
        const bool comma = qEnvironmentVariable("EXPECT_DECIMAL_SEPARATOR") == QStringLiteral(",");
        if (comma)
            QCOMPARE(decimalSeparator(), QStringLiteral(","));
        // Two boards stay connected for the whole loop, one as the source and one as the target,
        // so the connect's waiting happens once for each.
        OpenBoard from, to;
        QVERIFY(from.connected && to.connected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("backup.tmc262"));
        const Options fresh;
        bool spiModeWithPha = false, exponent = false;   // the seeds reach both
        for (int seed = 1; seed <= 16; ++seed) {
            // With the comma the seeds begin at 1001, so the two runs of this test see different
            // states and cover more together.
            QRandomGenerator random{quint32(seed + (comma ? 1000 : 0))};
            const BoardState state = randomBoardState(random);
            const QString where = QStringLiteral("seed %1, %2").arg(seed).arg(state.text());
            spiModeWithPha = spiModeWithPha || ((state.words[2] & SdoffBits) && (state.words[3] & 0x20000));
            exponent = exponent || QByteArray::fromStdString(state.resistor).toLower().contains('e');
            state.applyTo(from.board);
            // The target is put back to the default state before each seed. Otherwise a write that
            // sent too little could go unnoticed, because the value was left over from the seed
            // before.
            to.board.setWords(fresh.words);
            to.board.setResistor(fresh.resistor);
            to.board.setId(fresh.id);
            QVERIFY2(from.run({"--read", file}) == 0, qPrintable(where));
            QVERIFY2(to.run({"--write", file}) == 0, qPrintable(where));
            QVERIFY2(to.holds(state), qPrintable(where));
            // Reading is not allowed to change anything: the source must still hold the state it
            // was given.
            QVERIFY2(from.holds(state), qPrintable(where));
        }
        // The states are random, so the two cases that matter most are recorded as they come up.
        // If a change to the generator made the seeds miss them, the test would fail here and not
        // quietly lose its purpose.
        QVERIFY(spiModeWithPha && exponent);
    }

    // A --set of a field that no rule ties to another changes that field's
    // bits and nothing else on the board.
    void aSetChangesItsFieldAlone()
    {
        OpenBoard open;
        QVERIFY(open.connected);
        for (int seed = 1; seed <= 16; ++seed) {
            QRandomGenerator random{quint32(seed)};
            BoardState state = randomBoardState(random);
            std::vector<const UntiedField *> offered;
            // The conditions are tested on the state just made, before the board gets it. Several
            // fields have no condition, so the list is never empty and the choice below has
            // something to choose from.
            for (const UntiedField &field : untiedFields())
                if (!field.offered || field.offered(state.words.data()))
                    offered.push_back(&field);
            const UntiedField &field = *offered[size_t(random.bounded(int(offered.size())))];
            // n serves twice: as the index of the text put into --set and as the number expected
            // in the field's bits.
            const int n = random.bounded(int(field.values.size()));
            const QString edit = QStringLiteral("%1=%2").arg(QLatin1String(field.name), field.values.at(n));
            const QString where = QStringLiteral("seed %1, --set %2, %3").arg(seed).arg(edit, state.text());
            state.applyTo(open.board);
            QVERIFY2(open.run({"--set", edit}) == 0, qPrintable(where));

            BoardState expected = state;
            // The expectation is worked out without the program: clear the field's bits in its
            // word, put in n and leave the rest. All six words, the resistor and the
            // identification are then compared, so a side effect anywhere is found.
            uint32_t &word = expected.words[size_t(field.word)];
            word &= ~uint32_t(field.mask);
            // This field lies in two places. For n = 9 the lower three bits, 1, go into HSTRT and
            // the fourth into bit 11. The mask covers both, so both were cleared above.
            if (field.mask == FastDecayBits)
                word |= uint32_t(fieldBits(HstrtBits, n & 7) | fieldBits(Hdec0Bits, n >> 3));
            else
                word |= uint32_t(fieldBits(field.mask, n));
            QVERIFY2(open.holds(expected), qPrintable(where + QStringLiteral(": the board holds %1")
                                                                  .arg(BoardState{open.board.id(), open.board.resistor(),
                                                                                  open.board.words()}
                                                                           .text())));
        }
    }

    // A hold scale above the drive scale goes back as the board gave it
    // while no current scale is set; a drive scale set keeps it, lowered to
    // the new drive scale where it lies above it (never to the drive scale
    // the window showed in its place), and what it becomes is said.
    void aHoldScaleAboveTheDriveScale_data()
    {
        QTest::addColumn<QString>("scales");   // the board's drive and hold scale words
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("written");  // words 1 and 5 written
        QTest::addColumn<QStringList>("said"); // after what the read shows in place, without the program's name
        // The low five bits of 0D28B1 are 17, above the drive scale of 13, and bits 5 and 7 of the
        // word are set as well. An edit elsewhere must send all of it back unchanged.
        QTest::newRow("another field") << "0D280D 0D28B1" << "semin=3" << "0D280D 0D28B1" << QStringList{};
        QTest::newRow("a drive scale raised above it") << "0D280D 0D28B1" << "cs.drive=20" << "0D2814 0D28B1"
                                                       << QStringList{"currents: drive 0.320 \u2192 0.480 A RMS, hold 0.411 A RMS"};
        // The window showed a hold scale of 1 here, since the drive scale was 1. With the drive
        // scale raised to 30 the hold scale must come from the board's 31, lowered to 30; staying
        // at the 1 on show would have lost the board's hold current.
        QTest::newRow("a drive scale raised below it")
            << "0D0001 0D001F" << "cs.drive=30" << "0D001E 0D001E"
            << QStringList{"cs.hold: 31 \u2192 30 (the window's rules for cs.drive)",
                           "currents: drive 0.045 \u2192 0.708 A RMS, hold 0.731 \u2192 0.708 A RMS"};
        QTest::newRow("a drive scale lowered below the one shown")
            << "0D0013 0D0017" << "cs.drive=17" << "0D0011 0D0011"
            << QStringList{"cs.hold: 23 \u2192 17 (the window's rules for cs.drive)",
                           "currents: drive 0.457 \u2192 0.411 A RMS, hold 0.548 \u2192 0.411 A RMS"};
        // 1.2 A is beyond 165 mV: the hold current is chosen again at 310 mV
        // from the board's hold scale.
        QTest::newRow("a drive current") << "0D0001 0D001F" << "current=1.2" << "0D001B 0D0010"
                                         << QStringList{"current: drive scale 27 at 310 mV: 1.199 A RMS",
                                                        "hold_current: hold scale 31 at 165 mV (0.731 A RMS) becomes 16 at "
                                                        "310 mV: 0.728 A RMS, the nearest not above it",
                                                        "currents: drive 0.045 \u2192 1.199 A RMS, hold 0.731 \u2192 0.728 A RMS"};
    }

    void aHoldScaleAboveTheDriveScale()
    {
        QFETCH(QString, scales);
        QFETCH(QString, set);
        QFETCH(QString, written);
        QFETCH(QStringList, said);
        Options options = drivingBoard();
        options.words[1] = scales.section(u' ', 0, 0).toUInt(nullptr, 16);
        options.words[5] = scales.section(u' ', 1, 1).toUInt(nullptr, 16);
        VirtualBoard board(options);
        QVERIFY(board.start());
        const Run run = program({"--port", path(board), "--set", set});
        QCOMPARE(run.exitCode, 0);
        QStringList lines = QString::fromUtf8(run.err).split(u'\n', Qt::SkipEmptyParts);
        // The first line is the remark about the hold scale that every row's board brings about
        // when it is read. It is checked for its beginning and left out of the comparison with
        // `said`.
        QVERIFY2(lines.value(0).contains(QStringLiteral(": sgcsconf_hold: hold scale ")), run.err.constData());
        for (QString &line : lines)
            line.remove(QStringLiteral("tmc262-driver-setting: "));
        QCOMPARE(lines.mid(1), said);
        // Index 4 is word 1 and index 8 word 5, after the read request, the identification and the
        // resistor. Joined into one text, a single comparison shows both.
        QCOMPARE(commands(board).value(4) + commands(board).value(8),
                 QByteArray("#1=") + written.section(u' ', 0, 0).toLatin1() + "\r#5=" + written.section(u' ', 1, 1).toLatin1() + '\r');
    }

    // A port that another program holds is reported as such.
    void aPortHeldByAnotherProgram()
    {
        VirtualBoard board;
        QVERIFY(board.start());
        // The holder opens the port in this process, which for the program is another one. It has
        // to live until the run is over, since its destruction would release the port.
        SerialLine holder;
        holder.connect(path(board));
        QCOMPARE(holder.lastError(), SerialLine::Error::NoError);
        const Run run = program({"--port", path(board), "--read", "-"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.err),
                 "tmc262-driver-setting: cannot open the port: " + path(board) + ": another program holds the port\n");
    }

    // Exit code 2 and exactly two lines: the problem and the hint at --help. The limit of 4000
    // bytes matters for the rows with an argument of 100000 characters, which must not be echoed
    // in full.
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        const Run run = program(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith(("tmc262-driver-setting: " + problem).toUtf8()), run.err.constData());
        QVERIFY2(run.err.size() < 4000, run.err.left(200).constData());
        QVERIFY2(run.err.endsWith(".\nTry 'tmc262-driver-setting --help'.\n") && run.err.count('\n') == 2,
                 run.err.constData());
    }

    // --quick reads a board that answers at once without the connect's
    // waits, a board that restarts as its port opens all the same, asked
    // a second time, and a board that never answers is not found.
    void aQuickRead_data()
    {
        // `received` is the raw text that reached the board and shows how often it was asked. A
        // quick read asks at once and, if nothing comes back, a second time; the ordinary one
        // waits out a restart of 1.5 seconds and needs a single request.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("quick");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("a board ready at once") << "none" << true << QByteArray("#\r");
        QTest::newRow("a board that restarts") << "restarting=1500" << true << QByteArray("#\r#\r");
        QTest::newRow("a board that restarts, read as always") << "restarting=1500" << false << QByteArray("#\r");
        QTest::newRow("a silent board") << "silent" << true << QByteArray("#\r#\r");
    }

    void aQuickRead()
    {
        QFETCH(QString, fault);
        QFETCH(bool, quick);
        QFETCH(QByteArray, received);
        VirtualBoard board(drivingBoard());
        QVERIFY(board.start());
        // The result of an ordinary read is the measure for the quick one: whatever way the answer
        // was got, the output must be the same.
        const Run plain = program({"--port", path(board), "--read", "-"});
        QCOMPARE(plain.exitCode, 0);
        board.clearRecord();
        Fault parsed;
        QVERIFY(virtualboard::parseFault(fault.toStdString(), parsed));
        // The fault is set after that first run, and the record is cleared before it, so that the
        // requests counted are those of the second run.
        board.setFault(parsed);   // the board starts as the port opens
        const Run run = program(QStringList{"--port", path(board), "--read", "-"} + (quick ? QStringList{"--quick"} : QStringList{}));
        QCOMPARE(QByteArray::fromStdString(board.rawReceived()), received);
        if (fault == "silent") {
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(QString::fromUtf8(run.err), "tmc262-driver-setting: " + path(board) + ": Board not found\n");
            return;
        }
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.out, plain.out);
    }

    // A quick write reads the board first: the report has what it held
    // before and what it holds after, and the write is the file's.
    void aQuickWriteReadsFirst()
    {
        VirtualBoard board(drivingBoard());
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("w.tmc262"));
        writeFile(file, "identification=Z axis\nsense_resistor=0.11\nchopconf=095A93\nsgcsconf_drive=0D1F1A\n"
                        "drvconf=0EF3C0\ndrvctrl=000202\nsmarten=0A8202\nsgcsconf_hold=0D1F18\n");
        // The words are copied before the run, because the write replaces them on the board and
        // the report has to show the old ones as words_before.
        const auto before = board.words();
        const QString report = dir.filePath(QStringLiteral("report.json"));
        const Run run = program({"--port", path(board), "--quick", "--write", file, "--report", report});
        QCOMPARE(run.exitCode, 0);
        // The read request comes first and then the eight commands of the file, as in a write
        // without --quick. What was read goes into the report and does not influence what is sent.
        QCOMPARE(commands(board), (QList<QByteArray>{"#\r", "ID=\x02Z axis\r", "RS=0.11\r", "#0=095A93\r", "#1=0D1F1A\r",
                                                     "#2=0EF3C0\r", "#3=000202\r", "#4=0A8202\r", "#5=0D1F18\r"}));
        const QJsonArray boards = reportOf(report);
        QCOMPARE(boards.size(), 1);
        const QJsonObject one = boards.at(0).toObject();
        QCOMPARE(one.value("port").toString(), path(board));
        QCOMPARE(one.value("outcome").toString(), QStringLiteral("stored"));
        QCOMPARE(one.value("identification").toString(), QStringLiteral("Z axis"));
        QCOMPARE(one.value("message").toString(), QStringLiteral("stored new driver setting"));
        QCOMPARE(one.value("words_before"), wordsJson(before));
        QCOMPARE(one.value("words_after"), wordsJson(board.words()));
        // Without --verify the entry is null and not false, so a report tells "not checked" apart
        // from "checked and wrong".
        QVERIFY(one.value("verified").isNull());
        QVERIFY(one.value("ms").isDouble());
    }

    // Each --port is a board, all served at once: a silent board and an
    // unplugged one fail alone, every line on standard error names its
    // port, the report tells each board in the order given, and a backup
    // saves the others under their identifications.
    void severalBoardsAtOnce()
    {
        // Two of the four boards work and stand at both ends, with a silent one and one that
        // vanishes at the first reply between them. A failure that stopped the boards after it
        // would show at the last.
        Boards boards({boardNamed("A axis"), boardNamed("B axis", FaultMode::Silent),
                       boardNamed("C axis", FaultMode::Unplug, 0), boardNamed("D axis")});
        QVERIFY(boards.started);
        QTemporaryDir dir;
        // The folder does not exist yet; the slash at the end says that it is one, and the program
        // creates it. Without the slash several boards and one name would be a usage error.
        const QString folder = dir.filePath(QStringLiteral("backup/"));
        const QString report = dir.filePath(QStringLiteral("report.json"));
        const QStringList ports = {path(boards[0]), path(boards[1]), path(boards[2]), path(boards[3])};
        const Run run = program(boards.ports() + QStringList{"--quick", "--read", folder, "--report", report});
        QCOMPARE(run.exitCode, 1);
        QStringList lines;
        QVERIFY2(linesNamePorts(run.err, ports, &lines), run.err.constData());
        QVERIFY2(lines.contains(ports[1] + ": Board not found"), run.err.constData());
        QVERIFY2(lines.contains(ports[2] + ": the device is gone"), run.err.constData());
        // One line for each failed board and none for the others. The exit code is 1 as soon as a
        // single board fails, even if the rest were saved.
        QCOMPARE(lines.size(), 2);
        // The files are named after the identifications, with the blank turned into an underscore.
        // The name inside the file keeps its blank, as the next line checks.
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{"A_axis.tmc262", "D_axis.tmc262"}));
        QCOMPARE(readSettingsFile(folder + "D_axis.tmc262")->identification, QByteArray("D axis"));
        QVERIFY(run.out.contains((ports[0] + ": saved as " + folder + "A_axis.tmc262\n").toUtf8()));

        const QJsonArray told = reportOf(report);
        QCOMPARE(told.size(), 4);
        const QStringList outcomes = {"read", "failed", "failed", "read"};
        for (qsizetype i = 0; i < 4; ++i) {
            const QJsonObject board = told.at(i).toObject();
            QCOMPARE(board.value("port").toString(), ports[i]);
            QCOMPARE(board.value("outcome").toString(), outcomes[i]);
            QVERIFY(board.value("verified").isNull());
            const bool read = outcomes[i] == "read";
            // For a board that could not be read the words and the identification are null and not
            // left out, so each entry has the same keys. A read changes nothing, so before and
            // after are the same.
            QCOMPARE(board.value("words_before"), read ? wordsJson(boards[size_t(i)].words()) : QJsonValue());
            QCOMPARE(board.value("words_after"), board.value("words_before"));
            QCOMPARE(board.value("identification"), read ? QJsonValue(QString::fromStdString(boards[size_t(i)].id())) : QJsonValue());
        }
        QCOMPARE(told.at(1).toObject().value("message").toString(), QStringLiteral("Board not found"));
    }

    // One file written to every board, each verified; a dump of several
    // names the port on each line.
    void theSameCommandOnEveryBoard()
    {
        Boards boards({boardNamed("one"), boardNamed("two"), boardNamed("three")});
        QVERIFY(boards.started);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("all.tmc262"));
        writeFile(file, "identification=Axis\nsense_resistor=0.11\nchopconf=0901B4\nsgcsconf_drive=0D0A10\n"
                        "drvconf=0E9340\ndrvctrl=000204\nsmarten=0A8202\nsgcsconf_hold=0D0A08\n");
        const Run write = program(boards.ports() + QStringList{"--quick", "--write", file, "--verify"});
        QCOMPARE(write.exitCode, 0);
        QCOMPARE(write.err, QByteArray());
        for (size_t i = 0; i < 3; ++i) {
            // Every board is compared with the words written out here and not with another board,
            // so the same mistake on all three would not pass.
            QCOMPARE(boards[i].words(), (std::array<uint32_t, WordCount>{0x0901B4, 0x0D0A10, 0x0E9340, 0x000204, 0x0A8202, 0x0D0A08}));
            QCOMPARE(boards[i].id(), std::string("Axis"));
            QVERIFY(write.out.contains((path(boards[i]) + ": verified: the board holds everything written\n").toUtf8()));
        }
        const Run dump = program(boards.ports() + QStringList{"--quick", "--dump"});
        QCOMPARE(dump.exitCode, 0);
        // The dump of the file is the model for the three boards, which now hold its settings.
        const Run one = program({"--dump", file});
        for (size_t i = 0; i < 3; ++i) {
            QString expected;
            // The last line end is cut off before the split, or an empty line would appear at the
            // end. A blank line of the dump becomes the port with a colon and no blank behind it.
            // The whole block is searched for at once, so lines of different boards must not be
            // mixed.
            for (const QString &line : QString::fromUtf8(one.out).chopped(1).split(u'\n'))
                expected += path(boards[i]) + (line.isEmpty() ? QStringLiteral(":") : ": " + line) + u'\n';
            QVERIFY2(QString::fromUtf8(dump.out).contains(expected), dump.out.constData());
        }
    }

    // A backup of random boards into a folder, each board changed, and the
    // folder written back gives every board exactly what it held: each
    // finds its own file by its identification.
    void aFolderBackupRestoresEachBoard()
    {
        // The four boards run for all the seeds and get new states each time. Their
        // pseudo-terminals stay, so the ports on the command line are the same throughout.
        Boards boards({Options(), Options(), Options(), Options()});
        QVERIFY(boards.started);
        const Options fresh;
        for (int seed = 1; seed <= 6; ++seed) {
            QRandomGenerator random{quint32(seed)};
            std::vector<BoardState> states;
            QStringList names;
            for (size_t i = 0; i < 4; ++i) {
                BoardState state = randomBoardState(random);
                // Boards that would share a file are refused (aFolderThatCannotTellBoardsApart).
                if (names.contains(settingsFileNameFor(identificationText(QByteArray::fromStdString(state.id)))))
                    state.id = "board " + std::to_string(i) + state.id;
                names << settingsFileNameFor(identificationText(QByteArray::fromStdString(state.id)));
                state.applyTo(boards[i]);
                states.push_back(state);
            }
            QTemporaryDir dir;
            const QString folder = dir.filePath(QStringLiteral("boards/"));
            const Run backup = program(boards.ports() + QStringList{"--quick", "--read", folder});
            QVERIFY2(backup.exitCode == 0, backup.err.constData());
            QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 4);
            for (size_t i = 0; i < 4; ++i) {
                // Words and resistor are set back, but the identification has to stay: it is what
                // the program reads from each board to find the file that belongs to it.
                boards[i].setWords(fresh.words);
                boards[i].setResistor(fresh.resistor);
            }
            const QString report = dir.filePath(QStringLiteral("report.json"));
            // With --verify every board is read twice, once to find its file and once after the
            // write. So the report can show the default words as words_before and the restored
            // ones as words_after.
            const Run restore = program(boards.ports() + QStringList{"--quick", "--write", folder, "--verify", "--report", report});
            QVERIFY2(restore.exitCode == 0, restore.err.constData());
            for (size_t i = 0; i < 4; ++i) {
                const QString where = QStringLiteral("seed %1, board %2, %3").arg(seed).arg(i).arg(states[i].text());
                QVERIFY2(boards[i].words() == states[i].words && boards[i].resistor() == states[i].resistor
                             && boards[i].id() == states[i].id, qPrintable(where));
                const QJsonObject told = reportOf(report).at(qsizetype(i)).toObject();
                QCOMPARE(told.value("outcome").toString(), QStringLiteral("verified"));
                // The JSON value true is compared, so a null or a text would not do.
                QCOMPARE(told.value("verified"), QJsonValue(true));
                QCOMPARE(told.value("words_before"), wordsJson(fresh.words));
                QCOMPARE(told.value("words_after"), wordsJson(states[i].words));
            }
        }
    }

    // What a folder cannot tell apart is refused before anything is saved
    // or sent, naming it; a board whose file is missing is not written.
    void aFolderThatCannotTellBoardsApart()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("boards/"));
        QVERIFY(QDir().mkpath(folder));
        const QByteArray words = "chopconf=0901B4\nsgcsconf_drive=0D0A14\ndrvconf=0E9340\ndrvctrl=000204\n"
                                 "smarten=0A8202\nsgcsconf_hold=0D0A08\n";
        writeFile(folder + "A.tmc262", "identification=A\nsense_resistor=0.11\n" + words);
        {
            // One board has a file and the other has none. The first is written all the same,
            // which its resistor of 0.11 shows, and the second gets no more than the request for
            // its identification.
            Boards boards({boardNamed("A"), boardNamed("B")});
            QVERIFY(boards.started);
            const Run run = program(boards.ports() + QStringList{"--quick", "--write", folder});
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(boards[0].resistor(), std::string("0.11"));
            QCOMPARE(QString::fromUtf8(run.err), "tmc262-driver-setting: " + path(boards[1]) + ": " + folder
                                                     + " has no file with the identification 'B'; nothing was sent\n");
            QCOMPARE(boards[1].rawReceived(), std::string("#\r"));
        }
        {
            // Two boards with one name would both get the same file, though it can belong to one
            // of them at most. Both are asked and neither is written, and each port has its own
            // line with the same explanation.
            Boards boards({boardNamed("A"), boardNamed("A")});
            QVERIFY(boards.started);
            const Run run = program(boards.ports() + QStringList{"--quick", "--write", folder});
            QCOMPARE(run.exitCode, 1);
            const QString problem = path(boards[0]) + " and " + path(boards[1])
                                    + " have one identification, 'A'; nothing was sent\n";
            QCOMPARE(QString::fromUtf8(run.err), "tmc262-driver-setting: " + path(boards[0]) + ": " + problem
                                                     + "tmc262-driver-setting: " + path(boards[1]) + ": " + problem);
            for (size_t i = 0; i < 2; ++i)
                QCOMPARE(boards[i].rawReceived(), std::string("#\r"));

            const QString backup = dir.filePath(QStringLiteral("backup/"));
            // In the other direction both would be saved under one name and the later would
            // replace the earlier. Neither is saved, so the folder holds no file afterwards.
            const Run save = program(boards.ports() + QStringList{"--quick", "--read", backup});
            QCOMPARE(save.exitCode, 1);
            QVERIFY2(save.err.contains("would be saved as one file, " + backup.toUtf8() + "A.tmc262; nothing was saved"),
                     save.err.constData());
            QVERIFY(QDir(backup).entryList(QDir::Files).isEmpty());
        }
        {
            // Here the folder itself is ambiguous: two files claim the name A. That can be seen
            // without any board, so the boards do not even receive the read request.
            writeFile(folder + "A copy.tmc262", "identification=A\nsense_resistor=0.15\n" + words);
            Boards boards({boardNamed("A"), boardNamed("B")});
            QVERIFY(boards.started);
            const Run run = program(boards.ports() + QStringList{"--quick", "--write", folder});
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(QString::fromUtf8(run.err), "tmc262-driver-setting: " + folder + "A copy.tmc262 and " + folder
                                                     + "A.tmc262 have one identification, 'A'; nothing was sent\n");
            for (size_t i = 0; i < 2; ++i)
                QCOMPARE(boards[i].rawReceived(), std::string());
        }
    }

    // One device under two names is refused before anything is sent.
    void oneDeviceNamedTwice()
    {
        VirtualBoard board;
        QVERIFY(board.start());
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyAxis"));
        // The second name is a symbolic link to the port. The text of the two differs, so they
        // have to be resolved before they are compared; the message ends with the device they lead
        // to.
        QVERIFY(QFile::link(path(board), link));
        const Run run = program({"--port", path(board), "--port", link, "--read", dir.filePath("b/")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith(("tmc262-driver-setting: --port " + path(board) + " and --port " + link
                                     + " name one device (" + path(board) + ").\n").toUtf8()),
                 run.err.constData());
        QCOMPARE(board.rawReceived(), std::string());
    }

    // Ctrl+C with four boards under way ends each where it stands, and the
    // report tells each one cancelled.
    void anInterruptWithFourBoards()
    {
        // The reply delay of three seconds holds all four reads open. Once every board has its
        // request, the signal finds each in the same stage, and none can have finished.
        std::vector<Options> options(4, drivingBoard());
        for (Options &one : options)
            one.replyDelayMs = 3000;   // the replies are long in coming
        Boards boards(options);
        QVERIFY(boards.started);
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report.json"));
        const Run run = program(boards.ports() + QStringList{"--read", dir.filePath("b/"), "--report", report},
                                QStringLiteral("C.UTF-8"), {}, [&](QProcess &process) {
                                    for (size_t i = 0; i < 4; ++i)
                                        QVERIFY(boards[i].waitForCommands(1, 10000));
                                    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
                                });
        // The report has to be written after an interruption as well, with an entry for each
        // board. It is the one place a script can learn which boards were dealt with.
        QCOMPARE(run.exitCode, 130);
        const QJsonArray told = reportOf(report);
        QCOMPARE(told.size(), 4);
        for (size_t i = 0; i < 4; ++i) {
            QCOMPARE(told.at(qsizetype(i)).toObject().value("outcome").toString(), QStringLiteral("cancelled"));
            QCOMPARE(told.at(qsizetype(i)).toObject().value("message").toString(), QStringLiteral("interrupted"));
            QVERIFY(run.err.contains((path(boards[i]) + ": interrupted\n").toUtf8()));
        }
        // The folder is made when there is something to save in it, so an interrupted read leaves
        // no empty one behind.
        QVERIFY(!QFileInfo::exists(dir.filePath("b")));
    }

    // The port list is the system's, a line a port, five fields each.
    void theListOfPorts()
    {
        const Run run = program({"--list-ports"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        // The expected text comes from the same function the window's side of the code offers,
        // called in this process, so the test holds on a machine with any ports or none. Four tabs
        // separate the five fields, and a line without them all would upset scripts that split it.
        QCOMPARE(QString::fromUtf8(run.out), portListText());
        for (const QByteArray &line : run.out.split('\n')) {
            if (!line.isEmpty())
                QCOMPARE(line.count('\t'), 4);
        }
    }

    void theBuiltInBoard()
    {
        // The built-in board needs no device, so this runs anywhere. Each command starts it anew
        // in its own process; the write shows that the file it gave is accepted again.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("demo.tmc262"));
        QCOMPARE(program({"--demo", "--read", file}).exitCode, 0);
        const std::optional<DriverSettings> read = readSettingsFile(file);
        QVERIFY(read);
        QVERIFY(read->identification.contains("demo"));
        const Run write = program({"--demo", "--write", file});
        QCOMPARE(write.exitCode, 0);
    }
};

// The program under test is a separate executable whose path comes in through
// DRIVER_SETTING_PROGRAM, so it has to be built before these tests run.
QTEST_MAIN(BoardCommandTest)
#include "test_board_command.moc"
