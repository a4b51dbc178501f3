// The command line: what it parses, how the program answers it (the real
// binary, its exit codes and streams), and what --demo and --port add to the
// window: the built-in board first in the port list, read, written and read
// again over a real pseudo-terminal; a named port that cannot be opened.

#include "app/command_line.h"
#include "app/start_extras.h"
#include "link/serial_line.h"
#include "register/tmc_register.h"
#include "support/board_fixture.h"
#include "support/modal_answerer.h"
#include "support/user_edits.h"
#include "support/window_controls.h"
#include "ui/settings_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// QStringLiteral accepts only a string literal, so the build has to define DRIVER_SETTING_PROGRAM
// as a quoted path.
const QString Program = QStringLiteral(DRIVER_SETTING_PROGRAM);
// Compared whole with the dialog text, so the double spaces count too.
const QString DemoAnnouncement = QStringLiteral("BOARD  Virtual board (built-in demo, no hardware)  found");

// Keeps the list's own order and any duplicates, so a comparison with the result checks position
// and repetition as well as content.
QStringList itemTexts(const QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

}  // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. It drops the name source a previous test
    // installed; the one from portList refers to a local variable that is gone once that test has
    // returned.
    void init()
    {
        setSerialPortNameSource({});
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");   // after the program name
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("options");   // what was read: h v d, then the ports

        QTest::newRow("none") << QStringList{} << "" << "";
        QTest::newRow("demo") << QStringList{"--demo"} << "" << "d";
        QTest::newRow("ports in order") << QStringList{"--port", "/dev/serial/by-id/usb-X", "--port=/tmp/ttyV0"}
                                        << "" << "/dev/serial/by-id/usb-X /tmp/ttyV0";
        QTest::newRow("demo and port") << QStringList{"--port", "ttyUSB3", "--demo"} << "" << "d ttyUSB3";
        QTest::newRow("help") << QStringList{"--help"} << "" << "h";
        QTest::newRow("help short") << QStringList{"-h"} << "" << "h";
        QTest::newRow("help-all") << QStringList{"--help-all"} << "" << "h";
        QTest::newRow("version") << QStringList{"--version"} << "" << "v";
        QTest::newRow("version short") << QStringList{"-v"} << "" << "v";
        QTest::newRow("unknown") << QStringList{"--bogus"} << "Unknown option 'bogus'." << "";
        QTest::newRow("unknown short") << QStringList{"-x", "--demo"} << "Unknown option 'x'." << "";
        QTest::newRow("port without name") << QStringList{"--port"} << "Missing value after '--port'." << "";
        QTest::newRow("port empty") << QStringList{"--port="} << "--port needs a device name." << "";
        QTest::newRow("demo with value") << QStringList{"--demo=yes"} << "Unexpected value after '--demo'." << "";
        QTest::newRow("one settings file") << QStringList{"a.tmc262", "--demo"} << "" << "d";
        QTest::newRow("two settings files") << QStringList{"a.tmc262", "COM3"} << "Unexpected argument 'COM3'." << "";
        // An empty $PORT in "--port $PORT --write w.tmc262".
        QTest::newRow("an option where a value belongs")
            << QStringList{"--port", "--write", "w.tmc262"}
            << "--port needs a value, and '--write' is an option (a value that starts with '--' is given as "
               "--port=VALUE)."
            << "";
        QTest::newRow("a value that starts with -- given with =") << QStringList{"--port=--odd"} << "" << "--odd";
        // "-": standard output with --read, standard input with --write.
        QTest::newRow("a write from standard input") << QStringList{"--demo", "--write", "-"} << "" << "d";
        QTest::newRow("a read to standard output") << QStringList{"--demo", "--read", "-"} << "" << "d";
        QTest::newRow("a dump of standard input")
            << QStringList{"--dump", "-"}
            << "'-' stands for standard output with --read and for standard input with --write, and for no other file."
            << "";
        QTest::newRow("an option after --set") << QStringList{"--demo", "--set", "--dump"}
                                               << "--set needs a value, and '--dump' is an option (a value that "
                                                  "starts with '--' is given as --set=VALUE)."
                                               << "";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        QFETCH(QString, options);
        CommandLineOptions read;
        // The parser expects the program name as the first element, as in argv, so one is put in
        // front of the row's arguments.
        QCOMPARE(parseCommandLine(QStringList{"tmc262-driver-setting"} + arguments, read), problem);
        if (!problem.isEmpty())
            return;   // the program ends there
        QStringList got;
        // Builds the flags in the fixed order h, v, d, which the rows have to follow.
        const QString flags = QString(read.help ? "h" : "") + (read.version ? "v" : "") + (read.demo ? "d" : "");
        if (!flags.isEmpty())
            got << flags;
        got += read.ports;
        QCOMPARE(got.join(u' '), options);
    }

    // The program answers before any window exists.
    void programAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("toFullDevice");   // standard output is /dev/full
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");   // pattern of standard output
        QTest::addColumn<QString>("err");   // pattern of standard error

        // (The program as started: on Windows with .exe.)
        const QString usage = QStringLiteral("Usage: \\S*tmc262-driver-setting(\\.exe)? \\[options\\] \\[FILE\\]\n.*"
                                             "--demo .*--port <name> ");
        const QString tryHelp = QStringLiteral("\nTry 'tmc262-driver-setting --help'.\n$");
        const QString full = QStringLiteral("^tmc262-driver-setting: standard output: cannot be written: ")
                             + QString::fromLocal8Bit(std::strerror(ENOSPC)) + QStringLiteral("\n$");
        QTest::newRow("help") << QStringList{"--help"} << false << 0 << "^" + usage << "^$";
        QTest::newRow("version") << QStringList{"--version"} << false << 0 << "^tmc262-driver-setting \\d+\\.\\d+\n$"
                                 << "^$";
        QTest::newRow("help names the standard streams")
            << QStringList{"--help"} << false << 0
            << "--read <file>\\s+Read the board .*\\(- for\\s+standard\\s+output\\).*--write <file>\\s+Write the "
               "settings file\\s+<file>\\s+\\(-\\s+for\\s+standard\\s+input"
            << "^$";
        // A usage error: its line and where the help is, not the whole help.
        QTest::newRow("unknown option") << QStringList{"--demo", "--bogus"} << false << 2 << "^$"
                                        << "^tmc262-driver-setting: Unknown option 'bogus'." + tryHelp;
        QTest::newRow("missing value") << QStringList{"--port"} << false << 2 << "^$"
                                       << "^tmc262-driver-setting: Missing value after '--port'." + tryHelp;
        QTest::newRow("two arguments") << QStringList{"settings.txt", "more.txt"} << false << 2 << "^$"
                                       << "^tmc262-driver-setting: Unexpected argument 'more.txt'." + tryHelp;
        // The toolkit's own options, as Qt takes them: the value after '=' or
        // as the next argument, with one dash or two.
        const QString version = QStringLiteral("^tmc262-driver-setting \\d+\\.\\d+\n$");
        QTest::newRow("a toolkit option with =") << QStringList{"--style=Fusion", "--version"} << false << 0 << version
                                                 << "^$";
        QTest::newRow("a toolkit option and its value") << QStringList{"-style", "Fusion", "--version"} << false << 0
                                                        << version << "^$";
        // What cannot be written is a failure.
        QTest::newRow("help to a full device") << QStringList{"--help"} << true << 1 << "^$" << full;
        QTest::newRow("help-all to a full device") << QStringList{"--help-all"} << true << 1 << "^$" << full;
        QTest::newRow("version to a full device") << QStringList{"--version"} << true << 1 << "^$" << full;
    }

    void programAnswers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, toFullDevice);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
#ifdef Q_OS_WIN
        if (toFullDevice)
            QSKIP("Windows has no device that is always full");
#endif
        QProcess program;
        if (toFullDevice)
            program.setStandardOutputFile(QStringLiteral("/dev/full"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const QTemporaryDir runtimeDir;   // keeps Qt's note about a missing one off standard error
        env.insert("XDG_RUNTIME_DIR", runtimeDir.path());
        program.setProcessEnvironment(env);
        program.start(Program, arguments);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(QRegularExpression(out, QRegularExpression::DotMatchesEverythingOption).match(stdOut).hasMatch(),
                 qPrintable(stdOut));
        QVERIFY2(QRegularExpression(err, QRegularExpression::DotMatchesEverythingOption).match(stdErr).hasMatch(),
                 qPrintable(stdErr));
        QCOMPARE(program.exitCode(), exitCode);
    }

    // What a command prints are the bytes of the file it would write: no
    // CR before a line end (Windows' streams are text by default). A file
    // named beyond ASCII is found by the name given and written under it
    // (Windows gives a program's arguments in UTF-16; its ANSI code page
    // holds no 日本 beside an ä).
    void streamsAndNamesOfTheProgram()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("Achse_\u00e4\u03a9\u65e5\u672c.tmc262"));
        const auto run = [](const QStringList &arguments, QByteArray &out, QByteArray &err) {
            QProcess program;
            program.start(Program, arguments);
            if (!program.waitForFinished(20000))
                return -1;
            out = program.readAllStandardOutput();
            err = program.readAllStandardError();
            return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
        };
        QByteArray printed, file, err;
        QCOMPARE(run({"--demo", "--read", "-"}, printed, err), 0);
        QVERIFY2(err.isEmpty(), err.constData());
        QVERIFY(printed.contains("\nidentification=Virtual board (built-in demo, no hardware)\n"));
        QVERIFY(!printed.contains('\r'));

        QByteArray nothing;
        QCOMPARE(run({"--demo", "--read", name}, nothing, err), 0);
        QVERIFY2(err.isEmpty(), err.constData());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(name).fileName()});
        QFile written(name);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), printed);
        QCOMPARE(run({"--dump", name}, file, err), 0);
        QVERIFY2(err.isEmpty(), err.constData());
        QVERIFY(file.startsWith("identification: \"Virtual board (built-in demo, no hardware)\"\n"));
        QVERIFY(!file.contains('\r'));
    }

    // The extra names head the list on every refresh, the first selected
    // at start; without options the window is left as it was.
    void portList()
    {
        QStringList system{"ttyS1", "ttyS0"};
        setSerialPortNameSource([&system] { return system; });

        StartExtras none;
        QString problem;
        QVERIFY(prepareStartExtras({}, none, problem));
        QVERIFY(!none.demoBoard && none.portNames.isEmpty());
        {
            SettingsWindow form;
            const WindowControls c(form);
            const QStringList items = itemTexts(c.portComboBox);
            const int index = c.portComboBox->currentIndex();
            offerExtraPorts(form, none.portNames);
            QCOMPARE(itemTexts(c.portComboBox), items);
            QCOMPARE(c.portComboBox->currentIndex(), index);
            refreshPortList(form);
            QCOMPARE(itemTexts(c.portComboBox), (QStringList{"ttyS0", "ttyS1"}));
            QCOMPARE(c.portComboBox->currentIndex(), index);
        }

        // The names as each system gives them: a device path, or a COM port
        // (from COM10 on only with the device prefix), and the built-in
        // board's device, or on Windows its line inside the program.
#ifdef Q_OS_WIN
        const QStringList named{"COM7", "\\\\.\\COM10"};
        const QString demoPrefix = QStringLiteral("VirtualBoard");
#else
        const QStringList named{"/dev/serial/by-id/usb-X", "/tmp/ttyV0"};
        const QString demoPrefix = QStringLiteral("/dev/pts/");
#endif
        CommandLineOptions options;
        options.demo = true;
        options.ports = named + QStringList{named.first()};
        StartExtras extras;
        QVERIFY(prepareStartExtras(options, extras, problem));
        QVERIFY(extras.demoBoard && extras.demoBoard->running());
        const QString demo = QString::fromStdString(extras.demoBoard->slavePath());
        QVERIFY2(demo.startsWith(demoPrefix), qPrintable(demo));
        SettingsWindow form;
        const WindowControls c(form);
        offerExtraPorts(form, extras.portNames);
        const QStringList extra = QStringList{demo} + named;
        QCOMPARE(itemTexts(c.portComboBox), extra + QStringList({"ttyS0", "ttyS1"}));
        QCOMPARE(c.portComboBox->currentText(), demo);

        system = QStringList{"ttyUSB0"};
        refreshPortList(form);
        QCOMPARE(itemTexts(c.portComboBox), extra + QStringList({"ttyUSB0"}));
        QCOMPARE(c.portComboBox->currentText(), demo);
        c.portComboBox->setCurrentIndex(2);   // kept by position, as ever
        system.clear();
        refreshPortList(form);
        QCOMPARE(itemTexts(c.portComboBox), extra);
        QCOMPARE(c.portComboBox->currentText(), named.last());
    }

    // The system's own ports in the list by the names it gives them: on
    // Windows COM1, COM2, ..., from the system's list of ports.
    void systemPortNames()
    {
#ifndef Q_OS_WIN
        QSKIP("the port names of Windows, COMn");
#else
        QStringList names = serialPortNames();
        qInfo("the system's ports: %s", qPrintable(names.join(QStringLiteral(", "))));
        for (const QString &name : names)
            QVERIFY2(QRegularExpression(QStringLiteral("^COM[1-9][0-9]*$")).match(name).hasMatch(), qPrintable(name));
        SettingsWindow form;
        const WindowControls c(form);
        refreshPortList(form);
        QStringList items = itemTexts(c.portComboBox);
        items.sort();
        names.sort();
        QCOMPARE(items, names);
#endif
    }

    // The whole road with the built-in board: "Verbinden" reads it, a
    // changed setting is written and stored, and after a disconnect the
    // next read shows it.
    void demoBoardReadWrittenAndReadAgain()
    {
        CommandLineOptions options;
        options.demo = true;
        StartExtras extras;
        QString problem;
        QVERIFY(prepareStartExtras(options, extras, problem));
        virtualboard::VirtualBoard &board = *extras.demoBoard;
        SettingsWindow form;
        const WindowControls c(form);
        offerExtraPorts(form, extras.portNames);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ModalAnswerer answers;

        c.connectButton->click();
        QVERIFY(form.isBusy());
        QVERIFY(waitUntil([&] { return !form.isBusy() && form.session().replyState().boardFound; }, 5000));
        QVERIFY(form.isConnected());
        const std::int64_t readDone = virtualboard::steadyMs();
        QCOMPARE(answers.texts(), QStringList{DemoAnnouncement});
        QCOMPARE(c.boardIdEdit->text(), QStringLiteral("Virtual board (built-in demo, no hardware)"));
        QCOMPARE(c.senseResistorSpinBox->value(), 0.15);
        QCOMPARE(image(form), (QStringList{"0901B4", "0D0A14", "0E9340", "000204", "0A8202", "0D0A08"}));
        // Paced like a board at 9600 baud: about 1.04 ms for each byte of the reply.
        const std::size_t replyBytes = board.rawSent().size();
        QVERIFY(replyBytes > 100);
        QVERIFY2(readDone - board.commands().at(0).ms >= static_cast<std::int64_t>(replyBytes * 10'000 / 9600),
                 qPrintable(QString::number(readDone - board.commands().at(0).ms)));

        answers.clear();
        userEdit(form, QStringLiteral("driveScaleSpinBox=25"));
        c.writeButton->click();
        QVERIFY(waitUntil([&] { return !form.isBusy(); }, 5000));
        QCOMPARE(answers.texts(), QStringList{"stored new driver setting"});
        QCOMPARE(board.word(1), 0x0D0A19u);

        c.connectButton->click();   // "Trennen"
        QVERIFY(!form.isConnected());
        userEdit(form, QStringLiteral("driveScaleSpinBox=3"));
        c.connectButton->click();
        QVERIFY(waitUntil([&] { return form.isConnected() && !form.isBusy(); }, 5000));
        QCOMPARE(c.driveScaleSpinBox->value(), 25);
        QCOMPARE(hex(form.registerImage()[1]), QStringLiteral("0D0A19"));
    }

    void namedPortThatCannotBeOpened()
    {
#ifdef Q_OS_WIN
        const QString missing = QStringLiteral("COM199");
#else
        const QString missing = QStringLiteral("/dev/no-such-port");
#endif
        CommandLineOptions options;
        options.ports = QStringList{missing};
        StartExtras extras;
        QString problem;
        QVERIFY(prepareStartExtras(options, extras, problem));
        SettingsWindow form;
        const WindowControls c(form);
        offerExtraPorts(form, extras.portNames);
        QCOMPARE(c.portComboBox->currentText(), missing);
        ModalAnswerer answers;
        c.connectButton->click();
        QVERIFY(waitUntil([&] { return !form.isBusy(); }, 5000));
        QCOMPARE(answers.texts(), QStringList{"Verbindung konnte nicht hergestellt werden"});
        QVERIFY(!form.isConnected());
    }

    // With no descriptor left, as on a system without pseudo-terminals, the
    // built-in board cannot start and --demo says so.
    void demoWithoutPseudoTerminals()
    {
#ifdef Q_OS_WIN
        QSKIP("on Windows the built-in board needs no pseudo-terminal: it serves inside the program");
#else
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(lowestFree >= 0);
        close(lowestFree);
        rlimit none = saved;
        none.rlim_cur = static_cast<rlim_t>(lowestFree);
        CommandLineOptions options;
        options.demo = true;
        options.ports = QStringList{"/dev/ttyUSB0"};
        StartExtras extras;
        QString problem;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &none), 0);
        const bool started = prepareStartExtras(options, extras, problem);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
        QVERIFY(!started);
        QVERIFY(!extras.demoBoard);
        QVERIFY2(problem.startsWith("--demo needs a pseudo-terminal") && problem.contains("posix_openpt"),
                 qPrintable(problem));
#endif
    }
};

// Unlike a main without GUI, this one creates the application object that the windows built in
// these tests require.
QTEST_MAIN(CommandLineTest)
#include "test_command_line.moc"
