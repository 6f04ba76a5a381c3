// The console of a board that runs elsewhere (orbinex-console): the board's
// screen drawn from the cells the board sends, by the same console terminal
// the board draws its own with, and the sysop's keys sent back as the
// console terminal makes them, so every key means what it means at the
// board's terminal. Ctrl-] detaches; so does closing the terminal.
#pragma once

#include <string>

namespace platform {

// Attaches to the console of the board in `directory` until the sysop
// detaches or the board ends; the program's exit code. Messages go to
// standard error.
int AttachConsole(const std::string& directory);

// Prints the board's one status line; the program's exit code.
int PrintConsoleStatus(const std::string& directory);

}  // namespace platform
