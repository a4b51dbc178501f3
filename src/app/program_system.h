#pragma once
// What the program needs of the system around it: its arguments as text,
// its standard streams and the text written to them, the signals (or
// console events) that end a command, and on Windows the console program
// that hands the window to the windowed one. One header, a file per system
// (program_system_unix.cpp, program_system_windows.cpp).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

// The arguments as the program got them, as text without loss: on Unix
// the bytes of argv (argumentsFromBytes), on Windows the UTF-16 command
// line (the application's arguments() once it exists, with the toolkit's
// own options taken out).
QStringList programArguments(int argc, char *argv[]);

// Standard input, output and error that the program was started without
// are taken by /dev/null, opened so that writing to it fails: no file or
// port the program opens later takes their place, and output meant for a
// closed stream is a failure, not a silent loss (on Windows the NUL
// device, opened for reading).
void keepStandardStreams();

// Readies the standard streams before anything is printed: streams the
// program was started without are taken (keepStandardStreams), a file size
// limit fails a write instead of ending the program, and on Windows the
// windowed program prints in the console it was started from, in binary
// (no CR is added to a line end).
void prepareStandardStreams();

// Writes the bytes (UTF-8 text, or a settings file's) to the stream,
// standard output or error, and flushes it; false, with errno set, when
// the system did not take them all. To a Windows console the text goes as
// UTF-16 (WriteConsoleW), so that every character shows whatever the
// console's code page; to a file or a pipe, and on Unix, the bytes as they
// are.
bool writeToStream(std::FILE *stream, const QByteArray &bytes);

// Whether the window is another program's: on Windows the console program
// (tmc262-driver-setting.com, for cmd and PowerShell, which wait for it)
// runs every command line task in its console and leaves the window to
// the windowed program beside it (.exe), which opens no console.
bool windowIsOtherProgram();
// Starts that program with this one's arguments as they were given and
// returns without waiting for it; false, with the problem said, when it
// cannot be started.
bool startWindowProgram(QString &problem);

// While one lives, Ctrl+C (SIGINT), a termination (SIGTERM) and a closed
// terminal or console (SIGHUP) call `note` with the signal's number, which
// is Unix's on every system, and do not end the program.
class InterruptsNoted
{
public:
    using Note = void (*)(int signal);
    explicit InterruptsNoted(Note note);
    ~InterruptsNoted();
    InterruptsNoted(const InterruptsNoted &) = delete;
    InterruptsNoted &operator=(const InterruptsNoted &) = delete;
};
