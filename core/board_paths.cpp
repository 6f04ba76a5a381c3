/*
 * Turns the path settings of the configuration into one-line reports and a start-up verdict. Each
 * check has two halves: a function that only reads the board collects the reports, and
 * NoneReported shows them, stores them in board.EndMessage and returns false if there were any.
 * Paths are resolved through the board's directory and drive mappings, so the configuration must
 * be loaded first. The drive check covers every path ConfiguredPaths lists, the directory check
 * only the three prefixes in kDataDirectories.
 */
#include "core/board_paths.h"

#include <algorithm>

#include "core/board.h"
#include "core/configuration.h"
#include "core/terminal_output.h"
#include "platform/dos/dos_file.h"

std::string ConfiguredPath::Name() const {
  return entry < 0 ? key : key + " entry " + std::to_string(entry);
}

std::vector<ConfiguredPath> ConfiguredPaths(const SystemConfig& config) {
  std::vector<ConfiguredPath> paths = {
      {"MAINDRV", -1, config.MAINDRV}, {"MENUDRV", -1, config.MENUDRV},
      {"MESSDRV", -1, config.MESSDRV}, {"BULLDRV", -1, config.BULLDRV},
      {"USERDRV", -1, config.USERDRV},
  };
  if (!config.PRINTER.empty()) paths.push_back({"PRINTER", -1, config.PRINTER});
  // Entry 0 is skipped, and the cap keeps the index inside SECDESC however large TOTFILE is: with
  // 21 list entries, a TOTFILE of 30 still ends at section 20.
  const int sections = std::min<int>(config.TOTFILE, kConfigListEntries - 1);
  for (int n = 1; n <= sections; ++n)
    paths.push_back({"SECDESC", n, config.SECDESC[static_cast<size_t>(n)]});
  return paths;
}

std::string UnmappedDriveText(char drive) {
  return "drive " + std::string(1, drive) + ": is not mapped; add a " + DriveKey(drive) + " line";
}

std::vector<std::string> UnmappedDriveReports(const Board& board) {
  std::vector<std::string> reports;
  for (const ConfiguredPath& path : ConfiguredPaths(board.config)) {
    const platform::DosPath resolved = board.ResolvePath(path.value);
    if (resolved.mapped) continue;
    reports.push_back(path.Name() + " " + path.value + ": " + UnmappedDriveText(resolved.drive));
  }
  return reports;
}

namespace {

// Shows each report on the local screen and keeps them for standard error;
// true when there is none.
bool NoneReported(Board& board, const std::vector<std::string>& reports) {
  // With nothing to report, EndMessage keeps whatever it held; otherwise it is replaced, not
  // extended.
  if (reports.empty()) return true;
  board.EndMessage.clear();
  for (const std::string& report : reports) {
    LocalLine(board, report);
    // The line break goes in before every report but the first, so the text does not end in one.
    if (!board.EndMessage.empty()) board.EndMessage += '\n';
    board.EndMessage += report;
  }
  return false;
}

struct DataDirectory {
  const char* key;
  // A pointer to member, so the constant table can pick the prefix out of whichever board is being
  // checked.
  std::string SystemConfig::*prefix;
  const char* file;  // a file the board writes there
};
constexpr DataDirectory kDataDirectories[] = {
    {"USERDRV", &SystemConfig::USERDRV, "USERIDS.BBS"},
    {"MESSDRV", &SystemConfig::MESSDRV, "MESSAGES.BBS"},
    {"MAINDRV", &SystemConfig::MAINDRV, "FILES.BBS"},
};

}  // namespace

bool CheckDrives(Board& board) {
  return NoneReported(board, UnmappedDriveReports(board));
}

std::vector<std::string> DataDirectoryReports(const Board& board) {
  std::vector<std::string> reports;
  for (const DataDirectory& d : kDataDirectories) {
    const std::string& prefix = board.config.*d.prefix;
    // The prefix is put in front of the file's name, so the directory is the
    // one the file lands in (a prefix without a slash is part of the name).
    const std::string host = board.Path(prefix + d.file);
    // The prefix "DATA\" gives a host path ending in DATA/USERIDS.BBS, so DATA is checked; "DATA"
    // without the backslash gives DATAUSERIDS.BBS, so the directory above it is checked.
    const size_t slash = host.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : host.substr(0, slash);
    const char* problem = nullptr;
    switch (platform::CheckDirectory(directory)) {
      case platform::DirectoryAccess::kWritable:
        // Goes on to the next table row, skipping the report below. Every other case must set
        // problem, because the report appends it as a C string and it may not be null there.
        continue;
      case platform::DirectoryAccess::kMissing:
        problem = " does not exist";
        break;
      case platform::DirectoryAccess::kNotADirectory:
        problem = " is not a directory";
        break;
      case platform::DirectoryAccess::kNotWritable:
        problem = " cannot be written to";
        break;
    }
    reports.push_back(std::string(d.key) + (prefix.empty() ? "" : " " + prefix) + ": directory " +
                      directory + problem);
  }
  return reports;
}

bool CheckDataDirectories(Board& board) {
  return NoneReported(board, DataDirectoryReports(board));
}
