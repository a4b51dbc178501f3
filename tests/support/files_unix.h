#pragma once
// The Unix part of files.h: the system's messages, a FIFO, a temporary
// folder for names that are not UTF-8, a folder whose disk runs full, a
// file that cannot be renamed over and a file size limit.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QString>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// A file its owner keeps from being written.
inline QString accessDeniedReason()
{
    return QString::fromLocal8Bit(std::strerror(EACCES));
}
// A path that goes on below a regular file.
inline QString pathThroughAFileReason()
{
    return QString::fromLocal8Bit(std::strerror(ENOTDIR));
}

// A save into a folder that does not exist.
inline QString missingFolderReason()
{
    return QString::fromLocal8Bit(std::strerror(ENOENT));
}

// Makes what is not a regular file at `path` (a FIFO); its kind as the
// messages name it, empty when it could not be made.
inline QString makeNotAFile(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? QStringLiteral("a FIFO") : QString();
}
// A device every system has, and its kind as the messages name it.
inline QString deviceFileName()
{
    return QStringLiteral("/dev/null");
}
inline QString deviceKind()
{
    return QStringLiteral("a character device");
}

// While it lives, a write that would make a file of this process larger
// than the limit fails (EFBIG) instead of ending the process.
class FileSizeLimit
{
public:
    static constexpr bool Exists = true;
    explicit FileSizeLimit(qint64 bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

// A temporary folder that also removes files whose names are not UTF-8,
// which QTemporaryDir leaves behind (it sees them under other names): the
// files go by their bytes, then the folder.
class ByteNamedDir
{
public:
    ~ByteNamedDir()
    {
        if (DIR *folder = ::opendir(bytes().constData())) {
            while (const dirent *entry = ::readdir(folder)) {
                if (::strcmp(entry->d_name, ".") != 0 && ::strcmp(entry->d_name, "..") != 0)
                    ::unlink((bytes() + '/' + entry->d_name).constData());
            }
            ::closedir(folder);
        }
    }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // The folder's name as the system has it, for names built of bytes.
    QByteArray bytes() const { return QFile::encodeName(m_dir.path()); }

private:
    QTemporaryDir m_dir;
};

// While it lives, the file is a mount point (bound on itself, where this
// process may mount, as root): it reads and writes as before, but a rename
// over it fails (EBUSY), as the last step of a save does on a busy or
// locked file.
class FileMountedOnItself
{
public:
    explicit FileMountedOnItself(const QString &file) : m_file(file)
    {
        m_mounted = QProcess::execute(QStringLiteral("mount"), {"--bind", file, file}) == 0;
    }
    ~FileMountedOnItself()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_file});
    }
    FileMountedOnItself(const FileMountedOnItself &) = delete;
    FileMountedOnItself &operator=(const FileMountedOnItself &) = delete;

    bool mounted() const { return m_mounted; }
    // The system's reason for the rename that fails.
    static QString reason() { return QString::fromLocal8Bit(std::strerror(EBUSY)); }

private:
    QString m_file;
    bool m_mounted = false;
};

// A folder on a disk that runs full: a tmpfs of 16 KiB mounted on it where
// this process may mount one (as root), else a file size limit, which fails
// a write just the same (EFBIG instead of ENOSPC). Full fills what is left
// of the tmpfs; the limit is set by limitThisProcess (for this process, up
// to Restore) or by childLimit (for a program started).
class FullDisk
{
public:
    explicit FullDisk(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=16k", "tmpfs", folder}) == 0;
        qInfo(m_mounted ? "the fault: a full tmpfs" : "the fault: a file size limit (no tmpfs can be mounted here)");
    }
    ~FullDisk()
    {
        restore();
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // The system's reason for the write that fails.
    QString reason() const { return QString::fromLocal8Bit(std::strerror(m_mounted ? ENOSPC : EFBIG)); }
    // What is in the folder besides the files a test puts there.
    QStringList filler() const { return m_mounted ? QStringList{"filler"} : QStringList{}; }

    // From now on a write that grows a file fails.
    void fill()
    {
        if (!m_mounted)
            return;
        QFile filler(m_folder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(512, 'f')) == 512) {
        }
    }
    void limitThisProcess()
    {
        if (m_mounted || m_limited)
            return;
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = Limit;
        m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    void restore()
    {
        if (m_limited)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
        m_limited = false;
    }
    std::function<void()> childLimit() const
    {
        if (m_mounted)
            return {};
        return [] {
            rlimit limit{Limit, Limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
    }

private:
    static constexpr rlim_t Limit = 1000;
    QString m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_saved{};
};
