#pragma once
// The one clock of the start-up benchmark, shared by the driver and the
// programs it starts: CLOCK_MONOTONIC is the same for every process.

#include <cstdint>
#include <ctime>

inline std::int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
