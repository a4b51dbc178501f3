#pragma once
// A board served inside the program: its line is two queues of bytes, one
// each way, that a host reaches by the board's name (VirtualBoard::slavePath()
// of a board whose Options::line is Line::InProcess, or Line::System where
// the system has no pseudo-terminals). The board keeps its pace on it as on
// a pseudo-terminal, so the bytes and their timing are those of the line.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace virtualboard {

// What the host's end holds at most of the board's bytes; beyond it the
// board waits, as it waits on a full tty queue.
constexpr std::size_t HostQueueBytes = 64 * 1024;

class HostLine
{
public:
    virtual ~HostLine() = default;

    enum class OpenResult { Opened, InUse, Gone };
    // One host at a time, as a serial port is opened exclusively.
    virtual OpenResult open() = 0;
    virtual void close() = 0;
    // The board has closed the line (an unplugged adapter, a stopped board).
    virtual bool gone() const = 0;

    // Hands the bytes to the board; false when the line is gone.
    virtual bool write(const char *bytes, std::size_t size) = 0;
    // Takes every byte that has arrived.
    virtual std::string readAll() = 0;
    virtual std::size_t available() const = 0;
    // Drops what has arrived and not been read, both ways.
    virtual void clear() = 0;
    // Called (from the board's thread) when the board closes the line while
    // the host has it open; empty to stop.
    virtual void setGoneHandler(std::function<void()> handler) = 0;
    // Called (from the board's thread) when bytes arrive for the host while
    // the host has the line open; empty to stop.
    virtual void setArrivalHandler(std::function<void()> handler) = 0;
};

// The host's end of the in-process board called `name`; null when no board
// serves under that name.
std::shared_ptr<HostLine> findInProcessLine(const std::string &name);

} // namespace virtualboard
