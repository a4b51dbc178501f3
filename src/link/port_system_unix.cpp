// Serial ports on Unix: device files, their permissions, flock and poll.

#include "link/port_system.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace portsystem {

SerialLine::OpenProblem whyNotOpened(const QString &path, QSerialPort::SerialPortError error)
{
    using Problem = SerialLine::OpenProblem;
    if (error == QSerialPort::DeviceNotFoundError)
        return Problem::NoSuchDevice;
    if (error == QSerialPort::PermissionError) {
        // Opened without the lock and without waiting, then closed at once.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return Problem::InUse;   // this user may open it: the lock is another program's
        }
        if (errno == EBUSY)
            return Problem::InUse;
        if (errno == EACCES || errno == EPERM)
            return Problem::NotPermitted;
        if (errno == ENOENT)
            return Problem::NoSuchDevice;
    }
    return Problem::Other;
}

bool holdExclusively(QSerialPort &port)
{
    // QSerialPort takes a lock file and TIOCEXCL; the lock file only knows
    // the name used, and TIOCEXCL does not stop root. A lock on the device
    // itself also catches a second open of the same device under another
    // name (a link) and a second open by root.
    return !(::flock(static_cast<int>(port.handle()), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK);
}

bool modemLineRefusalIsHarmless(QSerialPort &port, SerialLine::ModemLine, bool)
{
    // A pseudo-terminal or an adapter without modem lines refuses DTR and
    // RTS with "unsupported operation"; that is no fault of the line.
    return port.error() == QSerialPort::NoError || port.error() == QSerialPort::UnsupportedOperationError;
}

bool errorMayMeanGone(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ReadError || error == QSerialPort::WriteError;
}

bool lineHungUp(qintptr handle)
{
    pollfd watch{static_cast<int>(handle), POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace portsystem
