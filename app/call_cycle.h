// The program's spine: start-up, the call cycle, the per-call resets and the
// end-of-call save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Board;

// Start-up and the call cycle; returns the program's exit code. `arguments`
// are the command-line arguments after the program name.
int RunBoard(Board& board, const std::vector<std::string>& arguments);
// Serves calls until the program ends; returns the exit code.
int CallCycle(Board& board);
void StartCall(Board& board);
// False when the serial port cannot be opened (the message is on the local screen).
bool ResetCall(Board& board);
void FinishCall(Board& board);
// Opens the printer channel named by PRINTER (relative names under the
// board's directory); one that cannot be opened drops the echo.
void OpenPrinter(Board& board);
