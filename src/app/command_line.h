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
    QString writeFile;      // --write FILE: write a settings file to the board
    bool dump = false;      // --dump: print the decoded fields of FILE, or of the board read
    QString file;           // FILE: a settings file (the window opens it; --dump prints it)

    // --read, --write or --dump: the program runs without a window.
    bool BoardCommand() const { return !readFile.isEmpty() || !writeFile.isEmpty() || dump; }
};

// Whether the raw arguments ask for a run without a window, so that the
// program can start without a display.
bool WantsNoWindow(int argc, char *argv[]);

// Reads the arguments as the application holds them (the program first,
// the window system's own options already taken out). Returns an empty
// string when every argument is understood, else the problem in one line,
// e.g. "Unknown option 'x'."; the options then hold what was read.
QString ParseCommandLine(const QStringList &arguments, CommandLineOptions &options);

// The usage text of --help, and the one line of --version.
QString CommandLineHelp();
QString ProgramVersionLine();

// Hands the bytes to the stream at once (standard output or error).
void PrintBytes(std::FILE *stream, const QByteArray &bytes);
// "<program>: <problem>" on standard error; returns the exit code of a
// failure, 1.
int ReportFailure(const QString &problem);

// What main does with a command line before any window exists: prints the
// usage or the version (exit code 0), or the problem and the usage on
// standard error (exit code 2). -1 when the program is to start.
int AnswerCommandLine(const QStringList &arguments, CommandLineOptions &options);
