#pragma once
// The program's command line. Every option has a field in
// CommandLineOptions and a line in the parser (command_line.cpp); the
// parser follows Qt's conventions (--help, --version, "--port NAME" or
// "--port=NAME").

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>

struct CommandLineOptions
{
    bool help = false;      // --help, -h: the usage on standard output
    bool version = false;   // --version, -v: name and version on standard output
    bool demo = false;      // --demo: the built-in virtual board, first in the port list
    QStringList ports;      // --port NAME, repeatable: extra names for the port list, in order
    // The board from the command line, with no window (app/board_command.h).
    QString readFile;       // --read FILE: read the board, save a settings file ("-": standard output)
    QString writeFile;      // --write FILE: write a settings file to the board ("-": standard input)
    bool dump = false;      // --dump: print the decoded fields of FILE, or of the board read
    QStringList sets;       // --set NAME=VALUE, repeatable: edits made in order (settings/setting_edits.h)
    QString motor;          // --motor supply=..,resistance=..,..: the chopper tuned for a motor (settings/chopper_tuning.h)
    bool verify = false;    // --verify: after a write, read the board back and compare everything it holds
    bool quick = false;     // --quick: the read request goes out as soon as the port is open (BoardSession::setQuickConnect)
    QString reportFile;     // --report FILE: what became of each board, as JSON ("-": standard output)
    bool listPorts = false; // --list-ports: the system's serial ports on standard output
    QString file;           // FILE: a settings file (the window opens it; --dump prints it)

    // --read, --write, --dump, --set or --motor: the program runs without a window.
    bool boardCommand() const
    {
        return !readFile.isEmpty() || !writeFile.isEmpty() || dump || !sets.isEmpty() || !motor.isEmpty();
    }
};

// Whether --read or --write names a folder, whose files are named after
// the boards' identifications: a name that ends in a slash (made when
// missing), or a folder that exists.
bool namesFolder(const QString &path);

// The arguments as the system gave them, as text without loss: a byte that
// is not part of a valid UTF-8 character becomes U+DC80 + byte, as file
// names do (fileNameFromBytes), so that a file name given comes back as
// the same bytes.
QStringList argumentsFromBytes(int argc, char *argv[]);

// Whether the window's toolkit would take one of the arguments as its own
// (-platform, -style, ...); such arguments are read once the toolkit has
// taken them out.
bool mentionsToolkitOption(const QStringList &arguments);

// Reads the arguments as the application holds them (the program first,
// the window system's own options already taken out). Returns an empty
// string when every argument is understood, else the problem in one line,
// e.g. "Unknown option 'x'."; the options then hold what was read.
QString parseCommandLine(const QStringList &arguments, CommandLineOptions &options);

// The serial ports the system lists, a line each: the name --port takes,
// the description, the manufacturer, the serial number and the USB
// vendor:product (four hex digits each), tab-separated, a field empty
// where the system does not know it.
QString portListText();

// The usage text of --help, and the one line of --version.
QString commandLineHelp();
QString programVersionLine();

// Hands the bytes to the stream at once (standard output or error). False
// when the system did not take them all (a full disk, a closed stream),
// with *problem (when given) saying so.
bool printBytes(std::FILE *stream, const QByteArray &bytes, QString *problem = nullptr);
// "<program>: <problem>" on standard error; returns the exit code given.
int reportFailure(const QString &problem, int exitCode = 1);
// What main does with a command line before any window exists: prints the
// usage or the version (exit code 0), or the problem and the usage on
// standard error (exit code 2). -1 when the program is to start.
int answerCommandLine(const QStringList &arguments, CommandLineOptions &options);
