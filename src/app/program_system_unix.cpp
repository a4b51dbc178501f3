// The program on Unix: argv's bytes, descriptors 0 to 2, sigaction; the
// window is this program's own.

#include "app/program_system.h"

#include "app/command_line.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array NotedSignals = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, NotedSignals.size()> g_before{};

}  // namespace

QStringList programArguments(int argc, char *argv[])
{
    return argumentsFromBytes(argc, argv);
}

void keepStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free descriptor, which is this one.
            [[maybe_unused]] const int taken = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
    }
}

void prepareStandardStreams()
{
    keepStandardStreams();
    // A file size limit makes a write fail, which is reported, instead of
    // ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool writeToStream(std::FILE *stream, const QByteArray &bytes)
{
    return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream) == static_cast<size_t>(bytes.size())
           && std::fflush(stream) == 0;
}

bool windowIsOtherProgram()
{
    return false;
}

bool startWindowProgram(QString &problem)
{
    problem = QStringLiteral("the window is this program's own");
    return false;
}

InterruptsNoted::InterruptsNoted(Note note)
{
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < NotedSignals.size(); ++i)
        sigaction(NotedSignals[i], &action, &g_before[i]);
}

InterruptsNoted::~InterruptsNoted()
{
    for (size_t i = 0; i < NotedSignals.size(); ++i)
        sigaction(NotedSignals[i], &g_before[i], nullptr);
}
