// orbinex: serves one call after another from the board in the current
// directory, or with three arguments the one call handed over on standard
// input and output.
#include <string>
#include <vector>

#include "core/board.h"
#include "core/call_cycle.h"

int main(int argc, char** argv) {
  platform::RealClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  Board board(BoardPlatform{clock, screen, keyboard, machine, printer}, ".");
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return RunBoard(board, arguments);
}
