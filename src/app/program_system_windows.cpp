// The program on Windows: the UTF-16 command line, the console of the
// program that started it and UTF-16 text written to it, the console's
// control events, and the console program (.com) that starts the windowed
// one (.exe) beside it.

#include "app/program_system.h"

#include "app/command_line.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Unix's numbers, so that the exit codes (128 + signal) are the same.
constexpr int SignalHangUp = 1;
constexpr int SignalInterrupt = 2;
constexpr int SignalTerminate = 15;

InterruptsNoted::Note g_note = nullptr;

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

// The system's text for an error, one clause as the other messages are.
QString systemReason(DWORD error)
{
    QString reason = qt_error_string(static_cast<int>(error)).trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

// What follows the program's own name on a command line, the blank before
// it included: the name as Windows reads it for argv[0], within quotes
// or up to the first blank.
const wchar_t *afterProgramName(const wchar_t *commandLine)
{
    const wchar_t *at = commandLine;
    if (*at == L'"') {
        ++at;
        while (*at && *at != L'"')
            ++at;
        if (*at)
            ++at;
    } else {
        while (*at && *at != L' ' && *at != L'\t')
            ++at;
    }
    return at;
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
    }
    keepStandardStreams();
    // The bytes as they are: a settings file on standard output is the
    // file's, with LF line ends.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool writeToStream(std::FILE *stream, const QByteArray &bytes)
{
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream)
                   == static_cast<size_t>(bytes.size())
               && std::fflush(stream) == 0;
    // A console shows characters, not the bytes of its code page: what the
    // C library holds goes first, then the text, never a pair of
    // surrogates split between two writes.
    if (std::fflush(stream) != 0)
        return false;
    const std::wstring text = QString::fromUtf8(bytes).toStdWString();
    size_t done = 0;
    while (done < text.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 16384));
        if (chunk > 1 && QChar::isHighSurrogate(text[done + chunk - 1]))
            --chunk;
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data() + done, chunk, &written, nullptr) || written == 0) {
            errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

bool windowIsOtherProgram()
{
    const auto *image = reinterpret_cast<const unsigned char *>(GetModuleHandleW(nullptr));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    const auto *headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(image + dos->e_lfanew);
    return headers->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

bool startWindowProgram(QString &problem)
{
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const size_t dot = self.rfind(L'.');
    const std::wstring program = (dot == std::wstring::npos ? self : self.substr(0, dot)) + L".exe";
    // The arguments as they were typed, behind the windowed program's name.
    std::wstring commandLine = L'"' + program + L'"' + afterProgramName(GetCommandLineW());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        problem = QDir::toNativeSeparators(QString::fromStdWString(program)) + QStringLiteral(": cannot be started: ")
                  + systemReason(GetLastError());
        return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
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
