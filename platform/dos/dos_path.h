// DOS path names on the host's file system. A board copied from a DOS machine
// names its directories the DOS way (C:\BBS\MENUS\), and its files may have
// arrived on the Linux disk in any case. This resolver is the one place where
// a DOS name becomes a host path:
//
// - "\" and "/" both separate directories;
// - "X:\..." starts in drive X's host directory, "\..." in the current
//   drive's, and "X:NAME" in drive X's current directory (the current
//   directory on the current drive, the drive's top elsewhere); the current
//   drive is the mapped drive whose directory holds the current directory,
//   and drive C when none does;
// - a relative name starts in the current directory;
// - a name beginning with "/" is a host path already and is taken as it is;
// - below its starting directory each name is matched as DOS matches it,
//   regardless of case (an exact match first); a name that is not there is
//   written in capitals, so a file the board creates gets its DOS name.
//
// The starting directories (the current directory and the drives' host
// directories) are host paths and are taken exactly.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr size_t kDriveCount = 26;
// The host directory of each DOS drive, A: first; empty for a drive that is
// not mapped. A relative directory is taken in the current directory.
using DriveMap = std::array<std::string, kDriveCount>;

struct DosPath {
  // The host path. For a name on a drive that is not mapped it lies below a
  // directory named after the drive ("D:") in the current directory, which
  // does not exist, so the file can be neither opened nor created there.
  std::string host;
  char drive = 0;      // the drive letter the name is on (upper case), 0 for none
  bool mapped = true;  // false when that drive has no host directory
};

DosPath ResolveDosPath(std::string_view dos_name, const std::string& current_dir,
                       const DriveMap& drives);

// The names in a host directory (without "." and ".."), in byte order; empty
// when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& dir);

// A host path as an absolute one, without "." and ".." steps (symbolic links
// are left as they are): a path taken in the process's current directory
// keeps naming the same file from any other. Empty means the current
// directory; a path that cannot be made absolute is given back as it is.
std::string AbsolutePath(const std::string& path);

// A path as the file system names it (symbolic links followed, no "." or
// ".." steps); empty when it is not there.
std::string CanonicalPath(const std::string& path);

// Each mapped drive's host directory as the file system names it (a
// relative one taken in the current directory); empty for a drive that is
// not mapped or whose directory is not there.
DriveMap DriveRoots(const std::string& current_dir, const DriveMap& drives);

// A DOS name in capitals, as DOS writes names (ASCII letters only).
std::string DosCapitals(std::string_view name);

// The drive letter of a DOS name ('C' for "c:\bbs"), or 0 when it has none.
char DriveOf(std::string_view dos_name);

}  // namespace platform
