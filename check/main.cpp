// orbinex-check DIR: reads the board in DIR and reports what is wrong with
// its files, changing nothing. Exit code 0 for a clean board, 1 for findings,
// 2 for a board it could not read (or a wrong command line).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check/board_check.h"

namespace {

constexpr std::string_view kUsage =
    "usage: orbinex-check [--json] DIR\n"
    "Reads the board in DIR (the directory holding ORBI.CNF) and reports what is wrong with\n"
    "its files, changing nothing. Exit code 0: clean; 1: findings; 2: the board could not be\n"
    "read. --json prints the same findings as JSON.\n";

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::vector<std::string> directories;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--json") {
      json = true;
    } else if (argument == "--help" || argument == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    } else if (argument.starts_with("-") && argument != "-") {
      std::fprintf(stderr, "orbinex-check: unknown option %s\n", argv[i]);
      std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
      return 2;
    } else {
      directories.emplace_back(argument);
    }
  }
  if (directories.size() != 1) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return 2;
  }
  const CheckReport report = CheckBoard(directories[0]);
  const std::string out =
      json ? ReportJson(report, directories[0]) : ReportText(report, directories[0]);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return report.ExitCode();
}
