// Windows has no pseudo-terminals: the board is served inside the program,
// on a line the link opens by the board's name.

#include "board_wire.h"

namespace virtualboard {

std::unique_ptr<BoardWire> makeSystemWire()
{
    return makeInProcessWire();
}

} // namespace virtualboard
