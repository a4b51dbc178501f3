// The board on the master side of a pseudo-terminal: the host opens the
// slave device like a serial port, through the kernel's tty layer.

#include "board_wire.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace virtualboard {

namespace {

class PseudoTerminalWire : public BoardWire
{
public:
    ~PseudoTerminalWire() override
    {
        close();
        for (int *fd : {&m_wake[0], &m_wake[1]}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    bool open(std::string &name, std::string &error) override
    {
        auto fail = [&](const char *what) {
            error = std::string(what) + ": " + std::strerror(errno);
            close();
            return false;
        };
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0)
            return fail("posix_openpt");
        if (::grantpt(m_master) != 0)
            return fail("grantpt");
        if (::unlockpt(m_master) != 0)
            return fail("unlockpt");
        char path[256];
        if (::ptsname_r(m_master, path, sizeof path) != 0)
            return fail("ptsname");
        // The board keeps the slave open itself, in raw mode: what it sends is
        // never echoed back to it, and a host closing its side does not make the
        // master read fail.
        m_slave = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0)
            return fail("open slave");
        termios tio{};
        if (::tcgetattr(m_slave, &tio) != 0)
            return fail("tcgetattr");
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        if (::tcsetattr(m_slave, TCSANOW, &tio) != 0)
            return fail("tcsetattr");
        if (::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK) != 0)
            return fail("fcntl");
        if (m_wake[0] < 0 && ::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
            return fail("pipe");
        name = path;
        return true;
    }

    long receive(char *buffer, std::size_t size, int timeoutMs) override
    {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready <= 0)
            return 0;
        if (fds[1].revents != 0) {
            char drain[16];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
            return 0;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            // Hang-up without data: no host on the line; wait for one.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return 0;
        }
        const ssize_t n = ::read(m_master, buffer, size);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
                return -1;
            if (n == 0 || errno == EIO)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return 0;
        }
        return static_cast<long>(n);
    }

    void wake() override
    {
        const char byte = 0;
        [[maybe_unused]] const auto ignored = ::write(m_wake[1], &byte, 1);
    }

    long send(const char *bytes, std::size_t size) override
    {
        const ssize_t n = ::write(m_master, bytes, size);
        if (n > 0)
            return static_cast<long>(n);
        // The host is not reading (its input queue is full): later.
        return errno == EAGAIN || errno == EINTR || errno == EIO ? 0 : -1;
    }

    std::size_t untaken() override
    {
        int pending = 0;
        if (::ioctl(m_slave, FIONREAD, &pending) != 0)
            return 0;
        return static_cast<std::size_t>(pending);
    }

    void close() override
    {
        for (int *fd : {&m_master, &m_slave}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

private:
    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
};

} // namespace

std::unique_ptr<BoardWire> makeSystemWire()
{
    return std::make_unique<PseudoTerminalWire>();
}

} // namespace virtualboard
