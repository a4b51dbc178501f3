#pragma once
// The probe of the start-up benchmark's window programs. Installed on the
// application, it waits for the first expose of a window, lets the expose
// and the paint it causes be handled, then prints one line
//   shown <main ns> <shown ns> <VmHWM kB>
// (CLOCK_MONOTONIC at entry to main and when shown, and the peak resident
// memory of the process so far) and ends the program.

#include "monotonic.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The peak resident set of this process in kB, from /proc/self/status.
inline long peakResidentKb()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

class ShownProbe : public QObject
{
public:
    // Construct first thing in main, so that the entry time is main's.
    ShownProbe() : m_mainNs(monotonicNs()) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed()) {
                m_seen = true;
                // Queued: runs once the expose event itself has been handled.
                QMetaObject::invokeMethod(this, [this] { report(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void report()
    {
        const std::int64_t shownNs = monotonicNs();
        std::printf("shown %lld %lld %ld\n", static_cast<long long>(m_mainNs), static_cast<long long>(shownNs),
                    peakResidentKb());
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    std::int64_t m_mainNs;
    bool m_seen = false;
};
