// Start-up benchmark: time from process start to the window shown, and the
// peak memory, of three programs, all headless (QT_QPA_PLATFORM=offscreen):
//  - the settings window, started as the program starts it;
//  - the floor: the same controls from the same layout resource in the
//    default font, with nothing the window adds to them (floor_window.cpp);
//  - a bare Qt widget window of the same size.
// Prints medians and the ratios tool/floor (what the window's own start-up
// work costs) and tool/bare; it checks nothing.
//
//   bench_startup [--runs N]      (default 15 runs of each, after one warm-up run)
//
// Each run spawns the program, which prints "shown <main ns> <shown ns>
// <VmHWM kB>" (see shown_probe.h) and ends. Times are on CLOCK_MONOTONIC
// from just before the spawn; ru_maxrss comes from wait4. The driver links
// no Qt and stays small, so its own resident size cannot show up in the
// children's ru_maxrss.

#include "monotonic.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Run {
    double toMainMs = 0;
    double toShownMs = 0;
    double hwmMb = 0;      // VmHWM when shown
    double maxrssMb = 0;   // ru_maxrss over the whole life
};

bool spawnOnce(const char *program, Run &run)
{
    int out[2];
    if (pipe(out) != 0)
        return false;

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char *> envp;
    for (std::string &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The programs' warnings (e.g. about XDG_RUNTIME_DIR) would only clutter
    // the table; a failing run is reported below, to be run by hand.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    char *argv[] = {const_cast<char *>(program), nullptr};

    const std::int64_t startNs = monotonicNs();
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawnError != 0) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s\n", program);
        return false;
    }

    std::string text;
    char buffer[256];
    pollfd pfd{out[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos && poll(&pfd, 1, 30000) > 0) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    if (text.find('\n') == std::string::npos)
        kill(pid, SIGKILL);   // no "shown" line within 30 s

    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);

    long long mainNs = 0, shownNs = 0;
    long hwmKb = 0;
    if (std::sscanf(text.c_str(), "shown %lld %lld %ld", &mainNs, &shownNs, &hwmKb) != 3 || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: no clean \"shown\" run (output \"%s\", status %d); run it by hand with "
                     "QT_QPA_PLATFORM=offscreen to see why\n", program, text.c_str(), status);
        return false;
    }
    run.toMainMs = (mainNs - startNs) / 1e6;
    run.toShownMs = (shownNs - startNs) / 1e6;
    run.hwmMb = hwmKb / 1024.0;
    run.maxrssMb = usage.ru_maxrss / 1024.0;
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary {
    double toMain, toShown, hwm, maxrss, shownMin, shownMax;
};

Summary summarize(const std::vector<Run> &runs)
{
    std::vector<double> a, b, c, d;
    for (const Run &r : runs) {
        a.push_back(r.toMainMs);
        b.push_back(r.toShownMs);
        c.push_back(r.hwmMb);
        d.push_back(r.maxrssMb);
    }
    return {median(a), median(b), median(c), median(d), *std::min_element(b.begin(), b.end()),
            *std::max_element(b.begin(), b.end())};
}

}  // namespace

int main(int argc, char *argv[])
{
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
            return 2;
        }
    }

    constexpr int Programs = 3;
    const char *programs[Programs] = {BENCH_TOOL_WINDOW, BENCH_FLOOR_WINDOW, BENCH_BARE_WINDOW};
    std::vector<Run> results[Programs];
    Run run;
    // One warm-up run of each (file cache, font cache), not counted.
    for (const char *program : programs)
        if (!spawnOnce(program, run))
            return 1;
    // Take turns so that drift of the machine hits all alike.
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < Programs; ++p) {
            if (!spawnOnce(programs[p], run))
                return 1;
            results[p].push_back(run);
        }
    }

    const Summary tool = summarize(results[0]);
    const Summary floor = summarize(results[1]);
    const Summary bare = summarize(results[2]);
    std::printf("Start-up to the window shown, headless (QT_QPA_PLATFORM=offscreen)\n");
    std::printf("%d runs of each after one warm-up run; medians (shown: min..max)\n\n", runs);
    std::printf("%-26s %12s %12s %16s %16s %20s\n", "", "to main", "to shown", "VmHWM at shown", "ru_maxrss",
                "shown min..max");
    const auto row = [](const char *name, const Summary &s) {
        std::printf("%-26s %9.1f ms %9.1f ms %13.1f MB %13.1f MB %9.1f..%.1f ms\n", name, s.toMain, s.toShown, s.hwm,
                    s.maxrss, s.shownMin, s.shownMax);
    };
    const auto ratio = [](const char *name, const Summary &a, const Summary &b) {
        std::printf("%-26s %11.2fx %11.2fx %15.2fx %15.2fx\n", name, a.toMain / b.toMain, a.toShown / b.toShown,
                    a.hwm / b.hwm, a.maxrss / b.maxrss);
    };
    row("tool window", tool);
    row("floor (same controls)", floor);
    row("bare QWidget", bare);
    std::printf("\n");
    ratio("ratio tool/floor", tool, floor);
    ratio("ratio tool/bare", tool, bare);
    ratio("ratio floor/bare", floor, bare);
    std::printf("\ntool window - floor: %+.1f ms to shown, %+.1f MB VmHWM\n", tool.toShown - floor.toShown,
                tool.hwm - floor.hwm);
    return 0;
}
