#pragma once
// The board from the command line, for scripts and batches: --read, --write
// and --dump, with no window. The exchange is the window's own (link/
// exchange.h), driven by a loop in place of the window's timer; what the
// window would show in a box becomes the outcome.
//
// Exit codes: 0 success; 1 any failure (the port cannot be opened, no board
// within the link's time-outs, a reply that cannot be converted, a write not
// confirmed, a bad file), with one line on standard error; 2 a usage error
// (command_line.h). A failure never leaves a half-written file.

#include "app/command_line.h"

int runBoardCommand(const CommandLineOptions &options);

struct BoardLink;
// The same on a port already open (`link` connected, left open): many
// commands on one connection, without its waits, for the tests.
int runBoardCommand(const CommandLineOptions &options, BoardLink &link);
