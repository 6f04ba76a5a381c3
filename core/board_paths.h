// The directories and files ORBI.CNF names, each with the key that names it,
// and the start-up check that every one of them is on a drive the board can
// reach.
#pragma once

#include <string>
#include <vector>

struct Board;
struct SystemConfig;

struct ConfiguredPath {
  std::string key;  // MENUDRV, SECDESC ...
  int entry = -1;   // the list entry (a file section) for SECDESC, else -1
  std::string value;
  // "MENUDRV", "SECDESC entry 3": how a report names it.
  std::string Name() const;
};

// The ...DRV prefixes, PRINTER when set, and the SECDESC entries of the file
// sections 1 to TOTFILE (at most 20), in that order.
std::vector<ConfiguredPath> ConfiguredPaths(const SystemConfig& config);

// One line per configured path on a DOS drive that no DRIVE_ key maps,
// naming the key, e.g. "MENUDRV D:\BBS\MENUS\: drive D: is not mapped; add a
// DRIVE_D line".
std::vector<std::string> UnmappedDriveReports(const Board& board);
// "drive D: is not mapped; add a DRIVE_D line"
std::string UnmappedDriveText(char drive);

// Start-up: false, with every report on the local screen and in
// board.EndMessage (one line each), when a configured path is on a drive that
// is not mapped; the board would fail at its first use of it.
bool CheckDrives(Board& board);

// One line per directory the board writes its files to (USERDRV: the user
// file and the activity log; MESSDRV: the message base; MAINDRV: the file
// index) that is missing, is no directory or cannot be written, naming the
// key and the directory.
std::vector<std::string> DataDirectoryReports(const Board& board);

// Start-up: false, with every report on the local screen and in
// board.EndMessage, when such a directory is not there to write to; the board
// would otherwise fail at the first caller's log-on.
bool CheckDataDirectories(Board& board);
