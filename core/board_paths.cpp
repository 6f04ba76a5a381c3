#include "core/board_paths.h"

#include <algorithm>

#include "core/board.h"
#include "core/configuration.h"
#include "core/terminal_output.h"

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

bool CheckDrives(Board& board) {
  const std::vector<std::string> reports = UnmappedDriveReports(board);
  if (reports.empty()) return true;
  board.EndMessage.clear();
  for (const std::string& report : reports) {
    LocalLine(board, report);
    if (!board.EndMessage.empty()) board.EndMessage += '\n';
    board.EndMessage += report;
  }
  return false;
}
