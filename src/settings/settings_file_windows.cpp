// Settings files on Windows: a new file beside the old one, flushed, then
// moved over it with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
// the problems in Windows' own words (FormatMessageW).

#include "settings/settings_file_system.h"

#include "settings/shown_text.h"

#include <QDir>
#include <QRandomGenerator>

#include <string>

#include <windows.h>

namespace {

std::wstring wide(const QString &name)
{
    return QDir::toNativeSeparators(name).toStdWString();
}

QString systemReason(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString reason = length > 0 ? QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed()
                                : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    // One clause of a line, as the other systems' reasons are.
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    bool close()
    {
        if (!valid())
            return true;
        const bool closed = CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE m_handle;
};

// A file opened for reading that is no file on a disk: a device (NUL,
// COM1, CON), a pipe.
bool isDisk(HANDLE handle)
{
    return GetFileType(handle) == FILE_TYPE_DISK;
}

// The file a save replaces: the name's own file, the file a link leads to,
// or, when the name is not taken yet, a new file of that name.
bool saveTargetOf(const QString &name, QString &target, QString &problem)
{
    const DWORD attributes = GetFileAttributesW(wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            problem = systemReason(error);
            return false;
        }
        target = name;
        return true;
    }
    // Opened, for its kind and the name it is reached by, links followed.
    Handle file(CreateFileW(wide(name).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        problem = error == ERROR_FILE_NOT_FOUND ? QStringLiteral("a link to a file that does not exist")
                                                : systemReason(error);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info) || !isDisk(file.get())) {
        problem = QStringLiteral("not a regular file but a device");
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        problem = QStringLiteral("not a regular file but a folder");
        return false;
    }
    // A file its owner keeps from being written is not replaced either.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        problem = systemReason(ERROR_ACCESS_DENIED);
        return false;
    }
    target = name;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        wchar_t path[32768];
        const DWORD length = GetFinalPathNameByHandleW(file.get(), path, 32768, FILE_NAME_NORMALIZED);
        if (length == 0 || length >= 32768) {
            problem = systemReason(GetLastError());
            return false;
        }
        target = QString::fromWCharArray(path, static_cast<qsizetype>(length));
    }
    return true;
}

// A new file beside the target, open for writing.
HANDLE createTemporary(const QString &target, QString &temporary, DWORD &error)
{
    const QString native = QDir::toNativeSeparators(target);
    const qsizetype slash = native.lastIndexOf(u'\\');
    const QString folder = native.left(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + QStringLiteral(".tmc262-save-")
                    + QString::number(QRandomGenerator::global()->generate(), 16);
        const HANDLE file = CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        error = GetLastError();
        if (file != INVALID_HANDLE_VALUE || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS))
            return file;
    }
    error = ERROR_FILE_EXISTS;
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(qMin<qsizetype>(bytes.size() - done, 1 << 20));
        if (!WriteFile(file, bytes.constData() + done, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += written;
    }
    return true;
}

// Everything the handle gives until its end (a pipe's writer closing it
// is its end), at most `most` bytes.
ReadResult readAllOf(HANDLE handle, qint64 most, QByteArray &bytes, QString &problem)
{
    bytes.clear();
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE)
                return ReadResult::Read;
            problem = systemReason(error);
            return ReadResult::NotRead;
        }
        if (got == 0)
            return ReadResult::Read;
        if (bytes.size() + got > most)
            return ReadResult::TooLarge;
        bytes.append(buffer, got);
    }
}

}  // namespace

ReadResult readRegularFile(const QString &name, qint64 most, QByteArray &bytes, QString &problem, BeforeOpenHook beforeOpen)
{
    const DWORD attributes = GetFileAttributesW(wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        problem = systemReason(GetLastError());
        return ReadResult::NotOpened;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        problem = QStringLiteral("not a regular file but a folder");
        return ReadResult::NotOpened;
    }
    if (beforeOpen)
        beforeOpen(fileNameBytes(name));
    Handle file(CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        problem = systemReason(GetLastError());
        return ReadResult::NotOpened;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!isDisk(file.get()) || !GetFileInformationByHandle(file.get(), &info)) {
        problem = QStringLiteral("not a regular file but a device");
        return ReadResult::NotOpened;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {   // replaced meanwhile
        problem = QStringLiteral("not a regular file but a folder");
        return ReadResult::NotOpened;
    }
    return readAllOf(file.get(), most, bytes, problem);
}

ReadResult readStandardInput(qint64 most, QByteArray &bytes, QString &problem)
{
    // The handle as it is, a pipe's or a file's: ReadFile converts no line
    // end, as the C library's text mode would.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr) {
        problem = systemReason(input == nullptr ? ERROR_INVALID_HANDLE : GetLastError());
        return ReadResult::NotOpened;
    }
    return readAllOf(input, most, bytes, problem);
}

// A new file beside the one a save of `name` replaces (`target`);
// INVALID_HANDLE_VALUE, with the problem said, where there can be none.
HANDLE createTemporaryBeside(const QString &name, QString &target, QString &temporary, QString &problem)
{
    if (!saveTargetOf(name, target, problem))
        return INVALID_HANDLE_VALUE;
    DWORD error = 0;
    const HANDLE file = createTemporary(target, temporary, error);
    if (file == INVALID_HANDLE_VALUE)
        problem = systemReason(error);
    return file;
}

bool replaceFile(const QString &name, const QByteArray &bytes, QString &problem)
{
    QString target;
    QString temporary;
    Handle file(createTemporaryBeside(name, target, temporary, problem));
    if (!file.valid())
        return false;
    const DWORD oldAttributes = GetFileAttributesW(wide(target).c_str());
    // Every step is checked: a full disk may show only at the flush or the
    // close, and the move is what replaces the file.
    bool ok = writeAll(file.get(), bytes) && FlushFileBuffers(file.get());
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (!file.close() && ok) {
        ok = false;
        error = GetLastError();
    }
    // The file keeps its attributes (hidden, archive, ...).
    if (ok && oldAttributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(wide(temporary).c_str(), oldAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT);
    if (ok && !MoveFileExW(wide(temporary).c_str(), wide(target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(wide(temporary).c_str());
        problem = systemReason(error);
    }
    return ok;
}

bool canReplaceFile(const QString &name, QString &problem)
{
    QString target;
    QString temporary;
    Handle file(createTemporaryBeside(name, target, temporary, problem));
    if (!file.valid())
        return false;
    file.close();
    DeleteFileW(wide(temporary).c_str());
    return true;
}

