#pragma once
// The board's end of its line, whatever carries the bytes: the master side
// of a pseudo-terminal, or a line inside the program (in_process_line.h).
// The board's threads call it; every member is safe to call from any
// thread.

#include <cstddef>
#include <memory>
#include <string>

namespace virtualboard {

class BoardWire
{
public:
    virtual ~BoardWire() = default;

    // Opens the line: `name` is what a host opens (a device path, or the
    // in-process line's name). False with the reason in `error`.
    virtual bool open(std::string &name, std::string &error) = 0;
    // Waits up to timeoutMs for bytes from the host, or until wake(): the
    // count read into buffer (0: none yet), -1 when the line has failed.
    virtual long receive(char *buffer, std::size_t size, int timeoutMs) = 0;
    // Ends a receive() under way at once.
    virtual void wake() = 0;
    // Hands bytes to the line: the count taken, 0 while the host takes
    // nothing more (its queue is full), -1 when the line has failed.
    virtual long send(const char *bytes, std::size_t size) = 0;
    // Bytes sent that the host has not read yet.
    virtual std::size_t untaken() = 0;
    // Closes the line: a host still on it finds its device gone.
    virtual void close() = 0;
};

// The system's line for a board: a pseudo-terminal where the system has
// them (board_wire_unix.cpp), else a line inside the program.
std::unique_ptr<BoardWire> makeSystemWire();
// A line inside the program, reached by its name (in_process_line.h).
std::unique_ptr<BoardWire> makeInProcessWire();

} // namespace virtualboard
