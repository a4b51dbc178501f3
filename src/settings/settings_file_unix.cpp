// Settings files on Unix: stat, realpath, a temporary file opened with
// O_EXCL | O_NOFOLLOW, fsync and rename; standard input read as it comes.

#include "settings/settings_file_system.h"

#include "settings/shown_text.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("not a regular file but a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("not a regular file but a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("not a regular file but a block device");
    if (S_ISFIFO(mode))
        return QStringLiteral("not a regular file but a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("not a regular file but a socket");
    return QStringLiteral("not a regular file");
}

// The file a save replaces: the name's own file, the regular file a link
// leads to, or, when the name is not taken yet, a new file of that name.
bool saveTargetOf(const QByteArray &name, QByteArray &target, QString &problem)
{
    struct stat status {};
    if (::stat(name.constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            problem = kindOf(status.st_mode);
            return false;
        }
        char *real = ::realpath(name.constData(), nullptr);
        if (!real) {
            problem = systemReason(errno);
            return false;
        }
        target = real;
        std::free(real);
        // A file its owner keeps from being written is not replaced either.
        if (::access(target.constData(), W_OK) != 0) {
            problem = systemReason(errno);
            return false;
        }
        return true;
    }
    if (errno != ENOENT) {
        problem = systemReason(errno);
        return false;
    }
    if (::lstat(name.constData(), &status) == 0) {
        problem = QStringLiteral("a link to a file that does not exist");
        return false;
    }
    target = name;
    return true;
}

// A new file beside the target, open for writing; -1 with errno set when
// none can be made.
int openTemporary(const QByteArray &target, QByteArray &temporary)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + ".tmc262-save-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes = bytes.sliced(written);
    }
    return true;
}

bool saveFileBytes(const QByteArray &name, const QByteArray &bytes, QString &problem)
{
    QByteArray target;
    if (!saveTargetOf(name, target, problem))
        return false;
    struct stat old {};
    const bool replacing = ::stat(target.constData(), &old) == 0;
    QByteArray temporary;
    const int fd = openTemporary(target, temporary);
    if (fd < 0) {
        problem = systemReason(errno);
        return false;
    }
    if (replacing) {
        // The file keeps its permissions, and its owner where that may be given.
        [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    }
    // Every step is checked: a full disk may show only at the flush or the
    // close, and the rename is what replaces the file.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int failure = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        problem = systemReason(failure);
    }
    return ok;
}

// A regular file, whole; nothing else is opened, so a FIFO or a device
// neither blocks nor notices.
ReadResult readFileBytes(const QByteArray &name, qint64 most, QByteArray &bytes, QString &problem, BeforeOpenHook beforeOpen)
{
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) {
        problem = systemReason(errno);
        return ReadResult::NotOpened;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = kindOf(status.st_mode);
        return ReadResult::NotOpened;
    }
    if (beforeOpen)
        beforeOpen(name);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        problem = systemReason(errno);
        return ReadResult::NotOpened;
    }
    ReadResult result = ReadResult::Read;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {   // replaced meanwhile
        problem = kindOf(status.st_mode);
        result = ReadResult::NotOpened;
    }
    bytes.clear();
    char buffer[65536];
    while (result == ReadResult::Read) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem = systemReason(errno);
            result = ReadResult::NotRead;
        } else if (got == 0) {
            break;
        } else if (bytes.size() + got > most) {
            result = ReadResult::TooLarge;
        } else {
            bytes.append(buffer, got);
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

ReadResult readRegularFile(const QString &name, qint64 most, QByteArray &bytes, QString &problem, BeforeOpenHook beforeOpen)
{
    return readFileBytes(fileNameBytes(name), most, bytes, problem, beforeOpen);
}

ReadResult readStandardInput(qint64 most, QByteArray &bytes, QString &problem)
{
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor left non-blocking by whoever started the
            // program: wait for what comes.
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (::poll(&input, 1, -1) >= 0)
                continue;
        }
        if (got < 0) {
            problem = systemReason(errno);
            return ReadResult::NotRead;
        }
        if (got == 0)
            return ReadResult::Read;
        if (bytes.size() + got > most)
            return ReadResult::TooLarge;
        bytes.append(buffer, got);
    }
}

bool replaceFile(const QString &name, const QByteArray &bytes, QString &problem)
{
    return saveFileBytes(fileNameBytes(name), bytes, problem);
}

bool canReplaceFile(const QString &name, QString &problem)
{
    QByteArray target;
    int fd = -1;
    QByteArray temporary;
    if (saveTargetOf(fileNameBytes(name), target, problem) && (fd = openTemporary(target, temporary)) < 0)
        problem = systemReason(errno);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(temporary.constData());
    return true;
}
