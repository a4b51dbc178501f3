#pragma once
// The Windows part of files.h: the system's messages, and a folder where
// Unix has a FIFO. Windows has no file size limit for a process and no
// small file system a test may mount: the tests of a full disk skip.

#include <QDir>
#include <QString>

#include <windows.h>

// The system's text for an error, as the program gives it: one clause,
// without the closing full stop.
inline QString systemReasonText(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString reason = QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed();
    LocalFree(text);
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

// A file its owner keeps from being written (read-only).
inline QString accessDeniedReason()
{
    return systemReasonText(ERROR_ACCESS_DENIED);
}
// A path that goes on below a regular file.
inline QString pathThroughAFileReason()
{
    return systemReasonText(ERROR_PATH_NOT_FOUND);
}

// A save into a folder that does not exist.
inline QString missingFolderReason()
{
    return systemReasonText(ERROR_PATH_NOT_FOUND);
}

// Makes what is not a regular file at `path` (a folder: Windows' files hold
// no FIFO); its kind as the messages name it, empty when it could not be
// made.
inline QString makeNotAFile(const QString &path)
{
    return QDir().mkdir(path) ? QStringLiteral("a folder") : QString();
}
// A device every system has, and its kind as the messages name it.
inline QString deviceFileName()
{
    return QStringLiteral("NUL");
}
inline QString deviceKind()
{
    return QStringLiteral("a device");
}

// Windows has no limit on the size of the files a process writes.
class FileSizeLimit
{
public:
    static constexpr bool Exists = false;
    explicit FileSizeLimit(qint64) {}
    bool set() const { return false; }
};
