#pragma once
// What the program needs of the system around it: its arguments as text,
// its standard streams, and the signals (or console events) that end a
// command. One header, a file per system (program_system_unix.cpp,
// program_system_windows.cpp).

#include <QStringList>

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
