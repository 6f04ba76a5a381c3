// orbinex: serves one call after another from the board in the current
// directory, or with three arguments the one call handed over on standard
// input and output.
#include <string>
#include <vector>

#include "core/board.h"
#include "core/call_cycle.h"
#include "platform/console_terminal.h"

int main(int argc, char** argv) {
  platform::RealClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  Board board(BoardPlatform{clock, screen, keyboard, machine, printer}, ".");
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The sysop's terminal; in the one-call mode standard input and output are
  // the caller's line, so the console is the controlling terminal if any.
  // Without one the board runs headless.
  platform::ConsoleTerminal console(screen, keyboard);
  const bool one_call = arguments.size() == 3;
  if (console.Open(one_call ? platform::ConsoleTerminal::Where::kControllingTerminal
                            : platform::ConsoleTerminal::Where::kStandardStreams))
    keyboard.SetSource(&console);
  const int exit_code = RunBoard(board, arguments);
  keyboard.SetSource(nullptr);
  console.Close();
  return exit_code;
}
