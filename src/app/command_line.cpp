/*
 * Turns the argument list into a CommandLineOptions, refuses combinations that do not fit
 * together, and answers by itself the requests that need no window and no board: help, version and
 * the port list. answerCommandLine() is the way in: it has parseCommandLine() fill the options and
 * gets back a problem text, where an empty text means success. A board command is checked further
 * by boardCommandProblem(), which hands over to severalBoardsProblem() when more than one port is
 * named. The parser set up by describeOptions() serves parsing and both help texts, so what is
 * accepted and what is described stay the same. Answers to standard output go through
 * printBytes(), whose result decides between exit code 0 and a reported failure.
 */
#include "app/command_line.h"

#include "app/program_system.h"

#include "register/text.h"
#include "settings/chopper_tuning.h"
#include "settings/setting_edits.h"
#include "settings/settings_file.h"

#include "link/serial_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QSerialPortInfo>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>


namespace {

// Names of devices as the system's users give them.
QString portExamples()
{
    // In the Windows text the doubled backslashes are C++ escapes: the user reads \\.\COM12.
    return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows
               ? QStringLiteral("COM3, or \\\\.\\COM12 as from COM10 on")
               : QStringLiteral("/dev/serial/by-id/..., a socat link");
}

// Every option of the program; parseCommandLine reads them back by name.
void describeOptions(QCommandLineParser &parser)
{
    // An option declared with a value name as its last argument takes a value and is read with
    // value() or values(); without one it is a flag read with isSet(). A name changed here has to
    // be changed in parseCommandLine() too: the lookup goes by string, and for an undeclared name
    // Qt only warns and answers as if the option were absent.
    parser.setApplicationDescription(QStringLiteral(
        "Configures a TMC262 stepper driver board over a serial line (9600 baud, 8N1).\n"
        "Without options the window starts with the system's serial ports in its list."));
    // Declares --help-all besides --help, which is why parseCommandLine() can ask for both.
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("demo"),
        QStringLiteral("Start a virtual board inside the program and put its device first in the "
                       "port list, selected: \"Verbinden\" then reads it, and it stores what is written.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("port"),
        QStringLiteral("Add a serial device the system does not list (e.g. %1) to the port list; repeatable, "
                       "the first is selected at start. "
                       "With --read, --write, --dump, --set or --motor each --port is a board, all served at "
                       "once: every line on standard error then begins with its port, and the exit code is 0 "
                       "only when every board succeeded. A device named twice is refused.")
            .arg(portExamples()),
        QStringLiteral("name")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("read"),
        QStringLiteral("Read the board on --port (or the --demo board) and save its settings to <file> "
                       "(- for standard output); no window. A folder (one that exists, or a name ending "
                       "in /) gets each board as <identification>.tmc262, named as \"Save As\" suggests and "
                       "told on standard output; with several --port, <file> must be such a folder. Two boards "
                       "that would get one file name save nothing."),
        QStringLiteral("file")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("write"),
        QStringLiteral("Write the settings file <file> (- for standard input, e.g. from --read - of another "
                       "board) to the board on --port (or the --demo board) as \"Write Settings\" does; succeeds "
                       "when the board has confirmed all six words. No window. With several --port the "
                       "file goes to every board. A folder (DIR/) gives each board, read first, the file in "
                       "it whose identification= is the board's: a board without one is not written; two "
                       "files or two boards with one identification write nothing."),
        QStringLiteral("file")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("dump"),
        QStringLiteral("Print the decoded fields of the settings FILE, or, with --port (or --demo) instead, "
                       "of the board read; no window. With several --port each line begins with its port.")));
    // The names come from settingNames(), so this help text follows that list without an edit
    // here.
    parser.addOption(QCommandLineOption(
        QStringLiteral("set"),
        QStringLiteral("Change one setting as the window's control for it would, after reading FILE (--write, "
                       "--dump) or the board (--read, --dump); with --port or --demo alone the board is read, "
                       "changed and written back. Repeatable, made in order. NAME is a field name "
                       "(") + settingNames().join(QStringLiteral(", "))
            + QStringLiteral("), VALUE in the window's units, e.g. cs.drive=20, mres=16, sense_resistor=0.11 "
                             "(a point or a comma, and an exponent, in any locale). What the window's rules "
                             "change besides, and the currents, go to standard error."),
        QStringLiteral("name=value")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("motor"),
        QStringLiteral("Tune the chopper and the currents for a motor (supply=24,resistance=1.4,inductance=3.0mH,current=1.5"
                       "[,frequency=20k,blank=24]), after FILE, the board and the --set edits, "
                       "as \"Tune from Motor...\" does: supply voltage (V), one coil's resistance (ohm) and "
                       "inductance (mH, or uH, H after the number), rated current (A RMS); optional the chopper "
                       "frequency (Hz, or k, M), the blank time (clocks), the clock (Hz, or k, M) and the hold current "
                       "(A RMS, else half the run current). Each key once; units as written; a point or a comma as the "
                       "decimal separator. Above the largest current "
                       "the board gives, the motor is tuned at that current. "
                       "Each setting chosen and why goes to standard error. With --port or --demo alone the board "
                       "is read, tuned and written back."),
        QStringLiteral("motor")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("verify"),
        QStringLiteral("After a write (--write, or --set or --motor with a board), read the board back and "
                       "compare everything it holds with what was written; a difference is named and fails the "
                       "command.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("quick"),
        QStringLiteral("Connect without the two seconds a board gets to start: the read request goes out "
                       "as soon as the port is open. A board that does not answer within a second gets the "
                       "seconds then and is asked again. A board is read first, also before a --write.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("report"),
        QStringLiteral("After the boards, write what became of each to <file> (- for standard output, which "
                       "then has nothing else) as JSON: an array of an object per board in the order of the "
                       "--port options, with port, identification, outcome (read, stored, verified, failed or "
                       "cancelled), message, words_before and words_after (the six words as hex, null where "
                       "not known), verified (true, false or null) and ms."),
        QStringLiteral("file")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("list-ports"),
        QStringLiteral("Print the serial ports the system lists, a line each: the name for --port, the "
                       "description, the manufacturer, the serial number and the USB vendor:product, "
                       "tab-separated (a field empty where not known).")));
    // This only feeds the help text. Qt does not limit the number of positional arguments, so
    // parseCommandLine() refuses a second one itself.
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A settings file: the window opens it at start; --dump prints it."),
                                 QStringLiteral("[FILE]"));
}

const QString StandardStreamsOnly =
    QStringLiteral("'-' stands for standard output with --read and for standard input with --write, and for no "
                   "other file.");

// Shared by two checks: parseCommandLine() uses it when there is no board command at all,
// boardCommandProblem() when --verify comes with --read or --dump.
const QString VerifyNeedsAWrite =
    QStringLiteral("--verify reads a board back after a write: give it with --write FILE, or with --set or --motor "
                   "and a board.");

// The device a port name opens, as the system resolves it (links
// followed), so that two names for one device compare equal.
QString canonicalDevice(const QString &port)
{
    // canonicalFilePath() is empty for a path that does not exist. The plain path then stands in,
    // so that two absent devices are compared by their own names and not as two equal empty
    // strings. For a device that is there, a link to /dev/ttyUSB0 and /dev/ttyUSB0 itself give the
    // same text.
    const QString path = serialDevicePath(port);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// What several boards at once need besides themselves.
QString severalBoardsProblem(const CommandLineOptions &options)
{
    // This has to come before the folder test: namesFolder() is false for "-", so --read - would
    // otherwise be told to give a folder and not that '-' takes one board.
    if (options.readFile == QStringLiteral("-") || options.writeFile == QStringLiteral("-"))
        return QStringLiteral("'-' takes one board: with several --port, --read saves into a folder (DIR/) and "
                              "--write takes a file or a folder.");
    // --write has no such test, because one settings file can go to several boards, while several
    // boards read into one file would overwrite each other.
    if (!options.readFile.isEmpty() && !namesFolder(options.readFile))
        return QStringLiteral("--read saves several boards into a folder: give --read DIR/ (a folder that exists, "
                              "or a name ending in /).");
    // Grows in step with options.ports, one entry for each port passed, so an index found here is
    // also the index of the earlier port. With the ports A, B and a link to A, the third finds
    // index 0 and the message names ports.at(0) and the link.
    QStringList devices;
    for (const QString &port : options.ports) {
        const QString device = canonicalDevice(port);
        // The three texts go into one arg() call, which fills the places in a single pass: a '%1'
        // inside a device name is left as it is.
        if (const qsizetype first = devices.indexOf(device); first >= 0)
            return QStringLiteral("--port %1 and --port %2 name one device (%3).")
                .arg(quotedArgument(options.ports.at(first)), quotedArgument(port), quotedArgument(device));
        devices << device;
    }
    return {};
}

// What the board options need besides themselves; empty when they are complete.
QString boardCommandProblem(const CommandLineOptions &options)
{
    // Each test counts as 0 or 1. A non-empty name can stand for "the option was given" because
    // parseCommandLine() has already refused --read and --write with an empty value.
    const int commands = !options.readFile.isEmpty() + !options.writeFile.isEmpty() + options.dump;
    if (commands > 1)
        return QStringLiteral("Give one of --read, --write and --dump.");
    // True when the command works on a board, false when it can only work on a settings file.
    // Several rules below turn on this.
    const bool board = options.demo || !options.ports.isEmpty();
    if (options.demo && !options.ports.isEmpty())
        return QStringLiteral("--demo is a board of its own: give it without --port.");
    if (options.ports.size() > 1) {
        if (const QString problem = severalBoardsProblem(options); !problem.isEmpty())
            return problem;
    }
    // The JSON would be mixed with the settings or the decoded fields, and a script could parse
    // neither. --read DIR/ with --report - passes, since the settings then go into files.
    if (options.reportFile == QStringLiteral("-") && (options.readFile == QStringLiteral("-") || options.dump))
        return QStringLiteral("--report - would share standard output with %1: give --report FILE.")
            .arg(options.dump ? QStringLiteral("--dump") : QStringLiteral("--read -"));
    // Catches for example --dump FILE --quick: the command is complete, but it prints a file and
    // no board takes part.
    if ((options.quick || !options.reportFile.isEmpty()) && !board)
        return QStringLiteral("%1 is for boards: give it with --port or --demo.")
            .arg(options.quick ? QStringLiteral("--quick") : QStringLiteral("--report"));
    // Only whether the text can be read matters here; the edit itself is not kept. A mistyped
    // --set thus ends as a usage error before a board is read or written. The first bad one is
    // reported.
    for (const QString &assignment : options.sets) {
        QString problem;
        if (!readSettingEdit(assignment, &problem))
            return problem;
    }
    // The motor text is tried in the same way, with its result dropped.
    if (!options.motor.isEmpty()) {
        QString problem;
        if (!readMotorText(options.motor, &problem))
            return problem;
    }
    // What passes is --write, or --set and --motor alone, which write the board back.
    if (options.verify && (!options.readFile.isEmpty() || options.dump))
        return VerifyNeedsAWrite;
    if (commands == 0) {   // --set or --motor alone: the board is read, changed and written
        if (!board)
            return QStringLiteral("%1 needs --write FILE, --read, --dump or a board (--port or --demo).")
                .arg(options.sets.isEmpty() ? QStringLiteral("--motor") : QStringLiteral("--set"));
        // The settings to change come from the board in this form, so a FILE would be a second
        // source for them.
        if (!options.file.isEmpty())
            return QStringLiteral("Unexpected argument '%1'.").arg(quotedArgument(options.file));
        return {};
    }
    if (options.file == QStringLiteral("-"))
        return StandardStreamsOnly;
    // Exactly one of the three is given by now: more than one was refused at the top, and none has
    // returned just above.
    const QString command = !options.readFile.isEmpty() ? QStringLiteral("--read")
                            : !options.writeFile.isEmpty() ? QStringLiteral("--write")
                                                           : QStringLiteral("--dump");
    // The comparison is true when both sources are given (true == true) and when neither is (false
    // == false); both cases are refused. A board alone or a FILE alone makes the two sides differ
    // and passes.
    if (options.dump) {
        if (board == !options.file.isEmpty())
            return QStringLiteral("--dump takes either a settings FILE or a board (--port or --demo).");
        return {};
    }
    if (!board)
        return command + QStringLiteral(" needs --port DEVICE or --demo.");
    // --read and --write carry their file name as the option's value, so a free-standing argument
    // belongs to nothing.
    if (!options.file.isEmpty())
        return QStringLiteral("Unexpected argument '%1'.").arg(quotedArgument(options.file));
    return {};
}

// Drops the result of printBytes(): it is used for standard error, and when that cannot be written
// there is no place left to say so.
void print(std::FILE *stream, const QString &text)
{
    printBytes(stream, text.toUtf8());
}

}  // namespace

// Writes the bytes and tells whether the stream took them; `problem`, which may be null, is set
// only on failure. Empty bytes are allowed: failUnwrittenHelp() passes them to learn the state of
// the stream after someone else has printed.
bool printBytes(std::FILE *stream, const QByteArray &bytes, QString *problem)
{
    // Cleared so that a value found after the write belongs to this call. If the failure leaves it
    // at 0, the message falls back on EIO and does not print the text for "no error".
    errno = 0;
    // The error flag is asked as well, since an earlier write to the same stream may have failed
    // and left it set.
    const bool written = writeToStream(stream, bytes) && !std::ferror(stream);
    if (!written && problem) {
        const QString name = stream == stdout ? QStringLiteral("standard output") : QStringLiteral("standard error");
        *problem = name + QStringLiteral(": cannot be written: ")
                   + QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
    }
    // Comes after the flag has been read, so that the next call on this stream judges its own
    // write and does not report this failure again.
    std::clearerr(stream);
    return written;
}

// A line of a message made safe for a terminal, whatever it quotes.
QString shownLine(const QString &line)
{
    // The view is built with its length, so a null byte inside the text does not cut the line
    // short.
    const QByteArray bytes = fileNameBytes(line);
    return QString::fromStdString(shownText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

// Hands the exit code back so that a caller can report and leave in one statement. The line end is
// added after shownLine(), which sees the message alone.
int reportFailure(const QString &problem, int exitCode)
{
    print(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + shownLine(problem) + u'\n');
    return exitCode;
}

// Keeps the program's name at index 0, as in argv. parseCommandLine() and Qt's parser both count
// on that and start reading at index 1.
QStringList argumentsFromBytes(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << fileNameFromBytes(QByteArrayView(argv[i]));
    return arguments;
}

// Fills `options` and returns the problem, or an empty text when the line can be used. The order
// of the checks decides which problem is told when there are several; the options are filled even
// when a problem is returned.
QString parseCommandLine(const QStringList &arguments, CommandLineOptions &options)
{
    // "--port --write x" with an empty $PORT would give --port the value
    // "--write": an option that takes a value refuses a next argument that
    // is an option (a value that starts with "--" is given as --port=VALUE).
    for (qsizetype i = 1; i + 1 < arguments.size() && arguments.at(i) != QStringLiteral("--"); ++i) {
        // The loop ends one short of the last argument so that i + 1 exists: a final --port
        // without a value is left to Qt's parser. --port=--write is not equal to "--port" and so
        // passes, and from a bare "--" on nothing is looked at, as what follows are positional
        // arguments.
        const QString &argument = arguments.at(i);
        for (const char *name : {"port", "read", "write", "set", "report"}) {
            if (argument == QStringLiteral("--") + QLatin1String(name) && arguments.at(i + 1).startsWith(QStringLiteral("--")))
                return QStringLiteral("--%1 needs a value, and '%2' is an option (a value that starts with "
                                      "'--' is given as --%1=VALUE).")
                    .arg(QLatin1String(name), quotedArgument(arguments.at(i + 1)));
        }
    }
    QCommandLineParser parser;
    describeOptions(parser);
    // parse() and not process(): process() would print its own message and end the program on an
    // error, while here the caller prints the line and picks the exit code.
    const bool understood = parser.parse(arguments);
    // --help-all also sets this flag; answerCommandLine() tells the two apart by looking at the
    // arguments again.
    options.help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    options.version = parser.isSet(QStringLiteral("version"));
    options.demo = parser.isSet(QStringLiteral("demo"));
    // values() keeps the order of the command line. value(), used for the options given once,
    // returns the last one, so repeats of those are refused further down.
    options.ports = parser.values(QStringLiteral("port"));
    options.readFile = parser.value(QStringLiteral("read"));
    options.writeFile = parser.value(QStringLiteral("write"));
    options.dump = parser.isSet(QStringLiteral("dump"));
    options.sets = parser.values(QStringLiteral("set"));
    options.motor = parser.value(QStringLiteral("motor"));
    options.verify = parser.isSet(QStringLiteral("verify"));
    options.quick = parser.isSet(QStringLiteral("quick"));
    options.reportFile = parser.value(QStringLiteral("report"));
    options.listPorts = parser.isSet(QStringLiteral("list-ports"));
    // value(0) gives an empty text when there is no positional argument, so an empty `file` means
    // that no FILE was given.
    options.file = parser.positionalArguments().value(0);
    if (!understood) {
        // Qt's own text echoes an unknown option whole.
        if (!parser.unknownOptionNames().isEmpty())
            return QStringLiteral("Unknown option '%1'.").arg(quotedArgument(parser.unknownOptionNames().constFirst()));
        // Other errors, such as an option at the end without its value, are told in Qt's words.
        return parser.errorText();
    }
    if (parser.positionalArguments().size() > 1)
        return QStringLiteral("Unexpected argument '%1'.").arg(quotedArgument(parser.positionalArguments().at(1)));
    for (const QString &port : std::as_const(options.ports)) {
        if (port.isEmpty())
            return QStringLiteral("--port needs a device name.");
    }
    // isSet() is needed to tell --motor= from no --motor: the value is empty in both cases, and
    // the later checks take empty to mean absent.
    if (parser.isSet(QStringLiteral("motor")) && options.motor.isEmpty())
        return QStringLiteral("--motor needs the motor: ") + QLatin1String(MotorTextForm) + u'.';
    if (parser.values(QStringLiteral("motor")).size() > 1)
        return QStringLiteral("Give --motor once.");
    // The same two rules for the file options. After this loop an empty readFile, writeFile or
    // reportFile means that the option was not given, which boardCommandProblem() relies on.
    for (const char *name : {"read", "write", "report"}) {
        if (parser.isSet(QLatin1String(name)) && parser.value(QLatin1String(name)).isEmpty())
            return QStringLiteral("--%1 needs a file name.").arg(QLatin1String(name));
        if (parser.values(QLatin1String(name)).size() > 1)
            return QStringLiteral("Give --%1 once.").arg(QLatin1String(name));
    }
    // Qt's parser takes a single dash as a positional argument, so it arrives here as the FILE,
    // for example from --dump -.
    if (options.file == QStringLiteral("-"))
        return StandardStreamsOnly;
    // The program's name and --list-ports make two arguments; a third is one too many. Help and
    // version go first, so --list-ports --help prints the help.
    if (options.listPorts && arguments.size() > 2 && !options.help && !options.version)
        return QStringLiteral("--list-ports takes no other option.");
    if (options.verify && !options.boardCommand() && !options.help && !options.version)
        return VerifyNeedsAWrite;
    if ((options.quick || !options.reportFile.isEmpty()) && !options.boardCommand() && !options.help
        && !options.version)
        return QStringLiteral("%1 is for boards: give it with --read, --write, --dump, --set or --motor.")
            .arg(options.quick ? QStringLiteral("--quick") : QStringLiteral("--report"));
    // With --help or --version the board rules are skipped: --read x --help names no board and
    // still gets its help. An option that is unknown or lacks its value has been refused before
    // this.
    if (options.boardCommand() && !options.help && !options.version)
        return boardCommandProblem(options);
    return {};
}

// A trailing slash is enough for a folder that does not exist yet: "boards/" is one in either
// case, "boards" only while a folder of that name exists. The last test asks the file system, so
// the answer can change once the folder has been made.
bool namesFolder(const QString &path)
{
    if (path.isEmpty() || path == QStringLiteral("-"))
        return false;
#ifdef Q_OS_WIN
    // Only on Windows is the backslash a separator; elsewhere it may be the last character of a
    // plain file name.
    if (path.endsWith(u'\\'))
        return true;
#endif
    return path.endsWith(u'/') || QFileInfo(path).isDir();
}

QString portListText()
{
    QString text;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        // Both numbers must be known, else the column stays empty. Each is written as four
        // hexadecimal digits with leading zeros: 0x403 and 0x6001 give 0403:6001.
        const QString usb = info.hasVendorIdentifier() && info.hasProductIdentifier()
                                ? QStringLiteral("%1:%2")
                                      .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                                      .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'))
                                : QString();
        // A tab or a line end inside a field would shift the columns.
        QStringList fields{info.portName(), info.description(), info.manufacturer(), info.serialNumber(), usb};
        // Done field by field before the join, so the tabs left in the line are the separators.
        for (QString &field : fields)
            field = shownLine(field).replace(u'\t', u' ');
        // Empty fields are joined too: a line has four tabs whatever is known, and a script can
        // split it by position. With no ports the text is empty, which still counts as success.
        text += fields.join(u'\t') + u'\n';
    }
    return text;
}

QString commandLineHelp()
{
    QCommandLineParser parser;
    describeOptions(parser);
    return parser.helpText();
}

QString programVersionLine()
{
    // The build must define the macro as a string literal, since QStringLiteral accepts nothing
    // else.
    return QCoreApplication::applicationName() + u' ' + QStringLiteral(DRIVERSETTING_VERSION);
}

bool mentionsToolkitOption(const QStringList &arguments)
{
    // What QApplication takes out of the arguments (with one dash or two).
    static const QStringList options = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowtitle",
        "qwindowicon", "style", "stylesheet", "session", "display", "geometry", "title", "name", "icon",
        "reverse", "widgetcount", "nograb", "dograb", "sync", "qmljsdebugger"};
    // Starts behind the program's name and stops at "--", after which a leading dash no longer
    // marks an option.
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QStringLiteral("--"))
            break;
        if (!argument.startsWith(u'-'))
            continue;
        // Takes off one dash or two and cuts at the first '=', so -style=fusion and --style both
        // give "style". A single "-" gives an empty name, which is not in the list.
        const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1).section(u'=', 0, 0);
        if (options.contains(name))
            return true;
    }
    return false;
}

// The text of --help-all is Qt's alone (it adds the toolkit's options):
// Qt prints it and ends the program with exit code 0 before the stream is
// flushed. What it could not hand to the system still makes the exit code 1.
extern "C" void failUnwrittenHelp()
{
    // A text longer than the stream's buffer goes out in part while Qt
    // prints it: a failure there left its reason in errno and the stream's
    // error flag.
    const int failedFlush = std::ferror(stdout) ? errno : 0;
    // printBytes() starts by setting errno to 0, so the earlier reason had to be copied before
    // this call. The flag itself is still set here, and printBytes() reports it although it is
    // given no bytes.
    QString problem;
    if (!printBytes(stdout, QByteArray(), &problem)) {
        // The reason saved from Qt's own printing takes the place of the text printBytes() made,
        // which for an old failure could be no more than the EIO fallback.
        if (failedFlush != 0)
            problem = QStringLiteral("standard output: cannot be written: ")
                      + QString::fromLocal8Bit(std::strerror(failedFlush));
        reportFailure(problem);
        // This runs as an exit handler, where calling exit() again is undefined. _Exit() ends the
        // process at once with code 1, without further handlers or flushing.
        std::_Exit(1);
    }
}

// Returns the program's exit code when the command line has been answered here: 2 for a usage
// error, 0 or 1 for a printed text. With -1 nothing was answered, and the caller goes on with the
// filled options. Of help, version and the port list, the first in that order wins.
int answerCommandLine(const QStringList &arguments, CommandLineOptions &options)
{
    const QString problem = parseCommandLine(arguments, options);
    if (!problem.isEmpty()) {
        // The one useful line, and where the rest is: the whole help after
        // it would push that line off the screen.
        print(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + shownLine(problem)
                          + QStringLiteral("\nTry '") + QCoreApplication::applicationName()
                          + QStringLiteral(" --help'.\n"));
        return 2;
    }
    QString outputProblem;
    if (options.help) {
        if (arguments.contains(QStringLiteral("--help-all"))) {
            // Registered before process(), which does not come back: the arguments hold a help
            // option, so it prints and exits, and the handler is the last chance to change the
            // exit code.
            std::atexit(failUnwrittenHelp);
            QCommandLineParser parser;
            describeOptions(parser);
            parser.process(arguments);
        }
        return printBytes(stdout, commandLineHelp().toUtf8(), &outputProblem) ? 0 : reportFailure(outputProblem);
    }
    if (options.version)
        return printBytes(stdout, (programVersionLine() + u'\n').toUtf8(), &outputProblem) ? 0 : reportFailure(outputProblem);
    if (options.listPorts)
        return printBytes(stdout, portListText().toUtf8(), &outputProblem) ? 0 : reportFailure(outputProblem);
    // Not an exit code: there is a window to open or a board command to run.
    return -1;
}
