#pragma once
// What the command line adds to a start: the built-in board of --demo and
// the port names the system's list does not hold. Without options there is
// nothing to add and the window starts as it always has.

#include "app/command_line.h"
#include "boardsim/virtual_board.h"

#include <QString>
#include <QStringList>
#include <memory>

class SettingsWindow;

struct StartExtras
{
    // The built-in board, serving from before the window exists until the
    // program ends; null without --demo.
    std::unique_ptr<virtualboard::VirtualBoard> demoBoard;
    // The built-in board's device first, then the --port names in order.
    QStringList portNames;
};

// The built-in board: it says plainly that it is virtual, holds a working
// configuration and sends its bytes at the pace of a 9600 baud line.
virtualboard::Options demoBoardOptions();

// Starts the built-in board when asked for and lists the extra port names.
// On a system without pseudo-terminals --demo cannot be served: false, and
// the problem in one line.
bool prepareStartExtras(const CommandLineOptions &options, StartExtras &extras, QString &problem);

// Gives the window its extra port names, which head the port list on every
// refresh, and selects the first. No names: the window is left untouched.
void offerExtraPorts(SettingsWindow &form, const QStringList &names);
