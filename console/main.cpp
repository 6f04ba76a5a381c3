// orbinex-console: the console of a board that runs elsewhere (a service, or
// another terminal), attached from any terminal and left again while the
// board goes on; or the board's state in one line for scripts.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/attached_console.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: orbinex-console [DIR]           attach to the console of the board running in\n"
    "                                       DIR (the current directory by default): its\n"
    "                                       screen and status window, and its keys (F1-F10,\n"
    "                                       Alt keys, Ctrl-A); Ctrl-] detaches, the board\n"
    "                                       goes on\n"
    "       orbinex-console --status [DIR]  one line: who is on, since when and the minutes\n"
    "                                       left, or that the board waits for a caller\n"
    "       orbinex-console --help          this text\n"
    "       orbinex-console --version       the program's version\n"
    "Only the board's own user, root and the members of the group CONSGRP names in\n"
    "ORBI.CNF may attach.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Accepted only as the sole argument: with anything after it, the call falls through to the
  // usage text on standard error and exit code 2.
  if (arguments.size() == 1 && arguments[0] == "--help") {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::printf("orbinex-console %s\n", ORBINEX_VERSION);
    return 0;
  }
  const bool status = !arguments.empty() && arguments[0] == "--status";
  // Index where the directory would stand: 1 after --status, otherwise 0.
  const size_t first = status ? 1 : 0;
  // At most one argument may follow the option, and it may not begin with "-". The size comparison
  // must stay ahead of arguments[first], which does not exist when no directory is given.
  // "--status DIR" has first 1 and size 2 and passes; "--status --help" and two directories are
  // refused.
  const bool usable = arguments.size() <= first + 1 &&
                      (arguments.size() == first || !arguments[first].starts_with("-"));
  if (!usable) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return 2;
  }
  const std::string directory = arguments.size() > first ? arguments[first] : ".";
  // The chosen platform call runs to its end and its result becomes the exit code.
  return status ? platform::PrintConsoleStatus(directory) : platform::AttachConsole(directory);
}
