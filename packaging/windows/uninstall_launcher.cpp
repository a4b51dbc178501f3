// uninstall.exe: runs the installer's uninstaller (uninstall-files.exe
// beside it) and waits until it has removed everything.
//
// NSIS's uninstaller copies itself to the temporary folder, starts the copy
// and ends at once, so that the copy can remove the folder it came from: a
// script that runs "uninstall.exe /S" and then installs again would go on
// while the files are still being removed, and learn nothing of the outcome.
// This program stands in its place and does what NSIS's documentation shows
// for waiting on it: it starts a copy of the uninstaller with _?= (which
// keeps that copy from copying itself again), waits for it and ends with its
// exit code. Not itself an NSIS program: one of those holds its own file
// open while it runs, so that it could not leave the folder. This one moves
// itself out first (Windows lets a running program be renamed, not
// removed), so that the folder goes whole, and back when nothing was
// removed (cancelled, or a copy of the tool still runs).

#include <string>

#include <windows.h>

namespace {

const std::wstring Uninstaller = L"uninstall-files.exe";

std::wstring ownPath()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring folderOf(const std::wstring &path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

// What follows the program's own name on the command line.
std::wstring arguments()
{
    const wchar_t *at = GetCommandLineW();
    if (*at == L'"') {
        for (++at; *at && *at != L'"'; ++at) {
        }
        if (*at)
            ++at;
    } else {
        while (*at && *at != L' ' && *at != L'\t')
            ++at;
    }
    while (*at == L' ' || *at == L'\t')
        ++at;
    return at;
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int fail(const std::wstring &text)
{
    MessageBoxW(nullptr, text.c_str(), L"Uninstall", MB_OK | MB_ICONSTOP);
    return 2;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::wstring self = ownPath();
    const std::wstring folder = folderOf(self);
    if (!exists(folder + L'\\' + Uninstaller))
        return fail(folder + L'\\' + Uninstaller + L" is missing.");

    // A folder of its own in the temporary folder, for the copy and for this
    // program while the uninstaller runs.
    std::wstring work(MAX_PATH + 1, L'\0');
    work.resize(GetTempPathW(static_cast<DWORD>(work.size()), work.data()));
    work += L"tmc262-uninstall-" + std::to_wstring(GetCurrentProcessId());
    if (!CreateDirectoryW(work.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return fail(L"No folder for the uninstaller in " + work + L".");
    const std::wstring copy = work + L'\\' + Uninstaller;
    if (!CopyFileW((folder + L'\\' + Uninstaller).c_str(), copy.c_str(), FALSE))
        return fail(L"The uninstaller cannot be copied to " + work + L".");
    const std::wstring moved = work + L"\\uninstall.exe";
    const bool isMoved = MoveFileExW(self.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING);

    std::wstring commandLine = L'"' + copy + L"\" ";
    if (const std::wstring given = arguments(); !given.empty())
        commandLine += given + L' ';
    commandLine += L"_?=" + folder;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    DWORD exitCode = 2;
    if (CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &started)) {
        WaitForSingleObject(started.hProcess, INFINITE);
        GetExitCodeProcess(started.hProcess, &exitCode);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
    DeleteFileW(copy.c_str());

    if (exists(folder + L"\\bin")) {
        // Nothing was removed: uninstall.exe is where it was.
        if (isMoved)
            MoveFileExW(moved.c_str(), self.c_str(), MOVEFILE_REPLACE_EXISTING);
        RemoveDirectoryW(work.c_str());
    } else {
        // Gone with the next start of Windows: a running program cannot be.
        MoveFileExW(isMoved ? moved.c_str() : self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        MoveFileExW(work.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        if (!isMoved)
            MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    return static_cast<int>(exitCode);
}
