/*
 * Runs the checks on a board directory in sequence and gathers their findings in one report. One
 * CheckedBoard passes through them, and later steps read what earlier ones stored in it. A missing
 * directory or unreadable ORBI.CNF ends the run; an unreadable visitor count does not.
 */
#include "check/board_check.h"

#include <cerrno>
#include <cstring>

#include "core/configuration.h"
#include "core/visitor_count.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

std::string CheckedBoard::Host(std::string_view dos_name) const {
  return platform::ResolveDosPath(dos_name, directory, config.Drives).host;
}

std::string CannotRead(const std::string& path, int error) {
  // The error came by value, so this probe cannot change what strerror describes below.
  if (!platform::FileExists(path)) return "cannot be read: it is not a file (" + path + ")";
  return "cannot be read: " + std::string(std::strerror(error)) + " (" + path + ")";
}

void CheckVisitorCount(std::string_view content, CheckReport& report) {
  if (VisitorCountOf(content)) return;
  // At most 40 characters are quoted; shorter content appears whole.
  report.Add(InFile(std::string(kVisitorFile), "visitor count",
                    Quoted(content.substr(0, 40)) +
                        " is not a whole number from 0 to 4294967295; the board counts from 0 and "
                        "writes a clean number after the next call"));
}

CheckReport CheckBoard(const std::string& directory) {
  CheckReport report;
  CheckedBoard board;
  board.directory = directory;
  if (!platform::DirectoryExists(directory)) {
    report.Unreadable(InFile(directory, "", "no such directory"));
    return report;
  }
  // Resolved with the default drives, as no setting has been read yet.
  const std::string config_path = board.Host("ORBI.CNF");
  std::optional<std::vector<std::string>> lines = ReadConfigurationLines(config_path);
  if (!lines) {
    // Saved first, since PathExists below may overwrite errno.
    const int error = errno;
    report.Unreadable(InFile("ORBI.CNF", "",
                             platform::PathExists(config_path)
                                 ? CannotRead(config_path, error)
                                 : "missing: without it the board does not start"));
    return report;
  }
  board.config_lines = std::move(*lines);
  // Fills board.config, so Host below resolves the visitor file with the configured drives.
  CheckConfigurationLines(board, report);
  CheckConfiguredDirectories(board, report);

  const std::string visitors = board.Host(kVisitorFile);
  // An absent file is no finding.
  if (platform::PathExists(visitors)) {
    if (const std::optional<std::string> content = platform::ReadWholeFile(visitors)) {
      CheckVisitorCount(*content, report);
    } else {
      report.Unreadable(InFile(std::string(kVisitorFile), "", CannotRead(visitors, errno)));
    }
  }
  // Precedes CheckMessages, which needs user_records to check senders.
  CheckUsers(board, report);
  CheckMessages(board, report);
  CheckFileBase(board, report);
  return report;
}
