// tmc262-virtual-board: a stand-in driver board on a pseudo-terminal. Prints the
// device path to open on its first line, then serves until a signal ends it
// or, where a pipe is its standard input, that pipe closes; SIGUSR1 unplugs
// it.

#include "virtual_board.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns the command line into a set of board options, starts one virtual board with them and then
// sits in a poll loop that decides when the board ends. Options are all parsed before anything is
// started, so a bad one leaves no pseudo-terminal behind. Signals must be blocked before the board
// starts, and its path is printed only once the start has succeeded. From then on the loop reacts
// to two descriptors, one carrying signals and one standard input, and with logging on it also
// copies newly heard commands to standard error.
const char Usage[] =
    "Usage: tmc262-virtual-board [OPTIONS]\n"
    "A stand-in TMC262 driver board on a pseudo-terminal. The first line of\n"
    "output is the device path to open (e.g. /dev/pts/3); the board then\n"
    "serves until it gets SIGINT/SIGTERM/SIGHUP (Ctrl+C, or kill %1 for\n"
    "tmc262-virtual-board & started in the background), or until its standard\n"
    "input closes where that is a pipe. A terminal on standard input is not read.\n"
    "SIGUSR1 unplugs it: the pseudo-terminal closes, as when an adapter is\n"
    "pulled, and the program waits on for its end.\n"
    "\n"
    "Contents:\n"
    "  --id TEXT          identification (default \"TMC262 virtual board\")\n"
    "  --id-bytes TEXT    the same with \\xHH for any byte and \\\\ for a backslash,\n"
    "                     e.g. 'Achse \\xE4 \\xFF\\xFE' (not valid UTF-8)\n"
    "  --rs TEXT          sense resistor text (default \"0.15\")\n"
    "  --words W0,..,W5   the six register words in hex\n"
    "                     (default 080180,0D001F,0EF010,000004,0A8202,0D0005)\n"
    "  --script LINE      repeatable: the reply to \"#\" is exactly these lines\n"
    "                     (each sent with CR LF) instead of the normal reply\n"
    "Pacing:\n"
    "  --pace             9600 baud 8N1 in both directions (about 1.04 ms a\n"
    "                     byte); without it the board sends at full speed\n"
    "  --reply-delay MS   pause before each reply starts (default 0)\n"
    "  --line-end END     what ends each reply line: crlf (default), lf or cr\n"
    "Faults (they change only what the board sends, restarting what it\n"
    "hears; the commands heard are still carried out):\n"
    "  --fault MODE       one of\n"
    "      none                   normal replies (default)\n"
    "      silent                 never replies\n"
    "      stop-after=N           sends N reply lines in all, then nothing\n"
    "      split=L[:AT[:PAUSE]]   reply line L (0-based) of each reply goes out\n"
    "                             in two pieces PAUSE ms apart (default 700),\n"
    "                             cut after byte AT (default: the middle)\n"
    "      unannounced-ok         a lone \"OK\" instead of each reply\n"
    "      extra-register         a seventh register line \"#6:000000\" in a read\n"
    "      garbage                a garbage line after every reply line but the last\n"
    "      lower-ok               \"ok\" instead of \"OK\"\n"
    "      confirm-all            confirms \"ID=\" and \"RS=\" as it confirms a word\n"
    "      confirm-twice          confirms each word twice\n"
    "      bad-hex=I[:SIZE]       register line I of a read has a value that is not\n"
    "                             hex; with SIZE, a value of SIZE bytes (e.g. 1000000)\n"
    "      wrong-word=I[:HEX]     stores word I of a write with the bits HEX (default\n"
    "                             10) inverted, and confirms it as always\n"
    "      unplug=N               sends N reply lines in all, then closes the\n"
    "                             pseudo-terminal like an unplugged adapter\n"
    "      unplug-idle=MS         unplugs once the line has been quiet for MS,\n"
    "                             counted from the host's first command\n"
    "      restarting=MS          hears nothing for MS after it starts, as a board\n"
    "                             that restarts when its port opens (e.g. 1500)\n"
    "    streams, sent asked or not, from the start (a host sees them from\n"
    "    the moment it opens the port) or, with :AFTER, from AFTER ms after\n"
    "    the first read request; what the host does not take in time is\n"
    "    dropped:\n"
    "      id-flood=MS[:AFTER]    a line \"ID:<id>\" every MS, in place of replies\n"
    "      bad-number-flood=MS[:AFTER]  a line \"#X:1\" (its number cannot be\n"
    "                             converted) every MS, in place of replies\n"
    "      chatty=RATE[:AFTER]    text lines (NMEA sentences, as from a GPS) at RATE\n"
    "                             bytes a second besides the replies, e.g. 1000000\n"
    "                             or 960\n"
    "      no-crlf=RATE[:AFTER]   bytes without CR or LF at RATE bytes a second\n"
    "                             in place of replies, e.g. 1000000 or 1.2\n"
    "Other:\n"
    "  --stay             ignore standard input, a pipe too; serve until a signal\n"
    "                     ends it\n"
    "  --stdin            end at the end of standard input, whatever it is (on\n"
    "                     a terminal: Ctrl+D)\n"
    "  --log              print every command received on standard error\n"
    "  --help             this text\n"
    "  --version          the program's name and version\n";

// Makes received bytes printable for the log on one line, in the \xHH notation that --id-bytes
// also takes. The bytes 41 E4 5C, for example, come out as A\xE4\x5C.
std::string escaped(const std::string &bytes)
{
    std::string out;
    // The unsigned type matters: with a signed char, E4 would be negative and would print as a
    // sign-extended value of eight hex digits.
    for (unsigned char c : bytes) {
        // The backslash is escaped too, so that a literal \x in the input cannot be mistaken for
        // an escape written here.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            // An escape takes four characters and the terminating null, so eight bytes are enough
            // for any value up to FF.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Returns the exit status instead of exiting, so main can report and leave in one statement. The
// status 2 marks a bad command line, apart from the 1 used when the board or its signal descriptor
// cannot be set up.
int usage(const std::string &problem)
{
    std::cerr << "tmc262-virtual-board: " << problem << "\n" << "Try 'tmc262-virtual-board --help'.\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    virtualboard::Options options;
    std::vector<std::string> script;
    bool scripted = false;
    bool stay = false;
    bool untilEndOfInput = false;
    bool log = false;
    // Options are taken left to right, and a repeated one overwrites the earlier value, except
    // --script, which adds a line each time. The first bad option ends the run, even when --help
    // follows it.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Fetches the argument after the current option and moves i onto it, so the loop does not
        // take the value for an option. At the end of the list it returns false and leaves out
        // untouched. The value is not inspected: in "--id --log" the identification becomes
        // "--log".
        auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "tmc262-virtual-board " << DRIVERSETTING_VERSION << "\n";
            return 0;
        } else if (arg == "--id") {
            if (!value(options.id))
                return usage("--id needs a value");
        } else if (arg == "--id-bytes") {
            if (!value(text) || !virtualboard::parseEscapedBytes(text, options.id))
                return usage("--id-bytes needs text with \\xHH or \\\\ escapes only");
        } else if (arg == "--rs") {
            if (!value(options.resistor))
                return usage("--rs needs a value");
        } else if (arg == "--words") {
            if (!value(text) || !virtualboard::parseWords(text, options.words))
                return usage("--words needs six hex values separated by commas");
        } else if (arg == "--script") {
            if (!value(text))
                return usage("--script needs a line");
            script.push_back(text);
            scripted = true;
        } else if (arg == "--pace") {
            options.paced = true;
        } else if (arg == "--line-end") {
            if (!value(text) || (text != "crlf" && text != "lf" && text != "cr"))
                return usage("--line-end takes crlf, lf or cr");
            // The text was checked against the three names just above, so the last branch can only
            // mean cr.
            options.lineEnd = text == "crlf" ? "\r\n" : text == "lf" ? "\n" : "\r";
        } else if (arg == "--reply-delay") {
            if (!value(text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return usage("--reply-delay needs milliseconds");
            options.replyDelayMs = std::stoi(text);
        } else if (arg == "--fault") {
            if (!value(text) || !virtualboard::parseFault(text, options.fault))
                return usage("unknown fault mode '" + text + "'");
        } else if (arg == "--stay") {
            stay = true;
        } else if (arg == "--stdin") {
            untilEndOfInput = true;
        } else if (arg == "--log") {
            log = true;
        } else {
            return usage("unknown option '" + arg + "'");
        }
    }

    // Signals are taken through a descriptor; the board's threads inherit
    // the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGUSR1);
    // Blocking has to come before the board starts its threads and before signalfd is used: an
    // unblocked signal would take its default action, which for SIGUSR1 ends the process, instead
    // of waiting to be read from the descriptor.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With SIGPIPE ignored, writing to an output whose reader has gone fails with an error instead
    // of killing the board.
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("tmc262-virtual-board: signalfd");
        return 1;
    }

    virtualboard::VirtualBoard board(options);
    // The script is in place before the start, so even the first read request is answered from it.
    if (scripted)
        board.setReadScript(script);
    if (!board.start()) {
        std::cerr << "tmc262-virtual-board: " << board.error() << "\n";
        return 1;
    }
    // The flush by endl is needed: with output going to a pipe, a program waiting for the path
    // would otherwise see nothing while the board serves.
    std::cout << board.slavePath() << std::endl;

    // Standard input ends the board where a script or a test holds it open
    // for that: a pipe or a socket, whose close is the end. A terminal is
    // not read: started with & the board would be stopped by the terminal
    // the moment it read it (and Ctrl+D would end it); nor is /dev/null or
    // a file, where a shell puts the input of a background command and the
    // end comes at once. The board then serves until a signal ends it.
    struct stat input {};
    // If standard input is closed, fstat fails and the result is false, so the board serves until
    // a signal.
    const bool pipe = ::fstat(STDIN_FILENO, &input) == 0 && (S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode));
    std::size_t logged = 0;
    // --stdin wins over --stay when both are given, whatever their order.
    bool watchStdin = untilEndOfInput || (pipe && !stay);
    for (;;) {
        // poll skips an entry with a negative descriptor and sets its revents to 0, so an
        // unwatched standard input never looks ready below.
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {watchStdin ? STDIN_FILENO : -1, POLLIN, 0}};
        // New commands do not wake poll, so with --log the short timeout sets how soon they are
        // printed, about 50 ms at the latest.
        const int ready = poll(fds, 2, log ? 50 : 1000);
        if (log) {
            // The list is read from its start each time, and logged remembers how many entries are
            // already printed. This runs before the signal and input checks, so commands heard up
            // to this wake-up are printed even if the loop then ends.
            const auto commands = board.commands();
            for (; logged < commands.size(); ++logged)
                std::cerr << commands[logged].ms << " " << escaped(commands[logged].bytes) << std::endl;
        }
        // Zero is a timeout and a negative value an error, such as an interrupted call; in neither
        // case is there an event to handle.
        if (ready <= 0)
            continue;
        if (fds[0].revents != 0) {
            signalfd_siginfo info{};
            if (read(signalFd, &info, sizeof info) == ssize_t(sizeof info) && info.ssi_signo == SIGUSR1) {
                // Only the board stops here while the loop goes on, so a later signal or the end
                // of input still ends the program. The stop after the loop then runs as well, so
                // stop() has to bear a second call.
                board.stop();
                std::cerr << "tmc262-virtual-board: unplugged" << std::endl;
                continue;
            }
            // Any signal of the set other than SIGUSR1 ends the loop, and the program leaves with
            // status 0.
            break;
        }
        // Testing for any event, not just POLLIN, catches the hang-up that poll reports when the
        // writer closes a pipe without sending anything.
        if (fds[1].revents != 0) {
            char buffer[256];
            // Input is read only to be thrown away. Left unread, it would make poll return at once
            // every time and hide the end of input behind it.
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                break;   // stdin closed
        }
    }
    board.stop();
    return 0;
}
