// The program on Windows: the UTF-16 command line, the console of the
// program that started it, and the console's control events.

#include "app/program_system.h"

#include "app/command_line.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Unix's numbers, so that the exit codes (128 + signal) are the same.
constexpr int SignalHangUp = 1;
constexpr int SignalInterrupt = 2;
constexpr int SignalTerminate = 15;

InterruptsNoted::Note g_note = nullptr;
UINT g_consoleCodePage = 0;   // the console's output code page before ours

BOOL WINAPI noteConsoleEvent(DWORD event)
{
    const InterruptsNoted::Note note = g_note;
    if (!note)
        return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        note(SignalInterrupt);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // The console is gone: the program ends when this returns, so the
        // command is given the time Windows leaves it (five seconds) to
        // take what is on its way and end by itself.
        note(SignalHangUp);
        Sleep(5000);
        return TRUE;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        note(SignalTerminate);
        Sleep(5000);
        return TRUE;
    default:
        return FALSE;
    }
}

bool usable(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

void restoreCodePage()
{
    if (g_consoleCodePage != 0)
        SetConsoleOutputCP(g_consoleCodePage);
}

}  // namespace

QStringList programArguments(int argc, char *argv[])
{
    // Qt's own list maps what is left of argv to the UTF-16 command line.
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    QStringList arguments;
    int count = 0;
    if (wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
        return arguments;
    }
    return argumentsFromBytes(argc, argv);
}

void keepStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) < 0) {
            // Read-only, so that writing to it fails, as on Unix.
            const int taken = _open("NUL", _O_RDONLY | _O_BINARY | _O_NOINHERIT);
            if (taken >= 0 && taken != fd) {
                _dup2(taken, fd);
                _close(taken);
            }
        }
    }
}

void prepareStandardStreams()
{
    // A windowed program started from a console has no streams of its own:
    // what a command prints goes to that console, unless it is redirected.
    const bool outputGiven = usable(STD_OUTPUT_HANDLE);
    const bool errorGiven = usable(STD_ERROR_HANDLE);
    if ((!outputGiven || !errorGiven) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!outputGiven)
            std::freopen("CONOUT$", "w", stdout);
        if (!errorGiven)
            std::freopen("CONOUT$", "w", stderr);
        // What is printed is UTF-8.
        g_consoleCodePage = GetConsoleOutputCP();
        if (g_consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
            std::atexit(restoreCodePage);
        else
            g_consoleCodePage = 0;
    }
    keepStandardStreams();
    // The bytes as they are: a settings file on standard output is the
    // file's, with LF line ends.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

InterruptsNoted::InterruptsNoted(Note note)
{
    g_note = note;
    SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
}

InterruptsNoted::~InterruptsNoted()
{
    SetConsoleCtrlHandler(noteConsoleEvent, FALSE);
    g_note = nullptr;
}
