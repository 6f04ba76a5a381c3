/*
 * Turns DOS names into host paths and answers the smaller questions this raises, such as the drive
 * a name is on and the spelling the disk uses. ResolveDosPath takes off a drive letter, picks the
 * directory to start from and hands the rest to Walk, which matches the names against the disk
 * from the top down. To find the current drive, the mapped directories and the current one are put
 * in canonical form and compared as text. No state is kept between calls.
 */
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

char Capital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Capital(a[i]) != Capital(b[i])) return false;
  }
  return true;
}

// An empty name gives `dir` with one slash at its end, which is how Walk puts back a trailing
// separator. An empty `dir` gives "/name".
std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool Exists(const std::string& path) {
  // lstat does not follow a last symbolic link, so a link whose target is gone still counts as
  // present.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of the directory whose name equals the name regardless of case:
// the one in capitals when there is one, else the lowest in byte order, so
// the choice never depends on the order the directory lists its entries in.
std::optional<std::string> EntryIgnoringCase(const std::string& dir, std::string_view name) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  const std::string capitals = DosCapitals(name);
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view entry_name = entry->d_name;
    if (!SameIgnoringCase(entry_name, name)) continue;
    if (entry_name == capitals) {
      best = capitals;
      break;
    }
    // The name is copied because the next readdir may overwrite the entry it lies in.
    if (!best || entry_name < *best) best = std::string(entry_name);
  }
  ::closedir(d);
  return best;
}

std::vector<std::string_view> Names(std::string_view rest) {
  std::vector<std::string_view> names;
  size_t start = 0;
  // Runs one step past the end, so a last name with no separator after it is still taken. Empty
  // pieces are dropped: "\BBS\\MENUS" gives BBS and MENUS.
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && !IsSeparator(rest[i])) continue;
    if (i > start) names.push_back(rest.substr(start, i - start));
    start = i + 1;
  }
  return names;
}

// The base directory followed by the DOS names of `rest`, each matched
// regardless of case. A trailing separator (a directory prefix) stays.
std::string Walk(const std::string& base, std::string_view rest) {
  const std::vector<std::string_view> names = Names(rest);
  // An empty rest, as in "C:", stands for a directory, so it gets the slash too.
  const bool trailing = rest.empty() || IsSeparator(rest.back());
  std::string exact = base;
  for (std::string_view name : names)
    exact = Join(exact, name);
  if (Exists(exact)) return trailing ? Join(exact, "") : exact;

  std::string path = base;
  bool found = true;  // every name so far is on the disk
  for (std::string_view name : names) {
    if (name == "." || name == "..") {
      path = Join(path, name);
      continue;
    }
    if (found) {
      const std::string as_given = Join(path, name);
      if (Exists(as_given)) {
        path = as_given;
        continue;
      }
      if (const std::optional<std::string> entry = EntryIgnoringCase(path, name)) {
        path = Join(path, *entry);
        continue;
      }
      // Below a missing name nothing can be there, so the names after it skip the disk: with BBS
      // present and no NEW in it, "bbs\new\a.txt" becomes BBS/NEW/A.TXT.
      found = false;
    }
    path = Join(path, DosCapitals(name));
  }
  return trailing ? Join(path, "") : path;
}

std::string WithoutTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  return dir;
}

std::string DriveDirectory(const std::string& current_dir, const std::string& mapped) {
  // `mapped` must not be empty, as front() needs a character; both callers check that first.
  if (mapped.front() == '/') return WithoutTrailingSlashes(mapped);
  return WithoutTrailingSlashes(Join(current_dir, mapped));
}

bool Holds(const std::string& outer, const std::string& inner) {
  if (outer == "/") return true;
  // The next byte must be a slash, or /srv/bbs would seem to hold /srv/bbs2.
  return inner.starts_with(outer) && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// The drive whose host directory holds the current directory (the deepest
// one, should mapped drives nest); drive C when none does.
char CurrentDrive(const std::string& current_dir, const DriveMap& drives) {
  const std::string here = CanonicalPath(current_dir);
  char drive = 'C';
  size_t depth = 0;
  if (here.empty()) return drive;
  const DriveMap roots = DriveRoots(current_dir, drives);
  for (size_t i = 0; i < kDriveCount; ++i) {
    const std::string& root = roots[i];
    // The roots that pass all hold the same path, so the longer one is the deeper one. On equal
    // length the later letter wins: C and D both at /srv/bbs give D.
    if (root.empty() || !Holds(root, here) || root.size() < depth) continue;
    drive = static_cast<char>('A' + i);
    depth = root.size();
  }
  return drive;
}

}  // namespace

std::string CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return {};
  return resolved;
}

DriveMap DriveRoots(const std::string& current_dir, const DriveMap& drives) {
  DriveMap roots{};
  for (size_t i = 0; i < kDriveCount; ++i) {
    if (!drives[i].empty()) roots[i] = CanonicalPath(DriveDirectory(current_dir, drives[i]));
  }
  return roots;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::absolute(path.empty() ? "." : path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

std::string DosCapitals(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    c = Capital(c);
  return out;
}

std::vector<std::string> DirectoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

char DriveOf(std::string_view dos_name) {
  if (dos_name.size() < 2 || dos_name[1] != ':') return 0;
  const char letter = Capital(dos_name[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

DosPath ResolveDosPath(std::string_view dos_name, const std::string& current_dir,
                       const DriveMap& drives) {
  DosPath result;
  if (!dos_name.empty() && dos_name.front() == '/') {
    result.host = std::string(dos_name);
    return result;
  }
  std::string_view rest = dos_name;
  const char letter = DriveOf(dos_name);
  if (letter != 0) rest.remove_prefix(2);
  // A leading "/" with no drive letter has returned above, so without a letter this means a
  // backslash; after a letter either separator will do.
  const bool rooted = !rest.empty() && IsSeparator(rest.front());
  if (letter == 0 && !rooted) {
    result.host = Walk(current_dir, rest);
    return result;
  }
  // The current drive matters only to "\NAME" and "X:NAME".
  const char current = letter == 0 || !rooted ? CurrentDrive(current_dir, drives) : 0;
  // Without a letter `current` has been worked out and is a letter itself, so the index below
  // stays within 0 to 25.
  result.drive = letter != 0 ? letter : current;
  const std::string& mapped = drives[static_cast<size_t>(result.drive - 'A')];
  if (mapped.empty()) {
    result.mapped = false;
    // From /srv, "d:\logs\x.txt" gives /srv/D:/logs/x.txt when D is not mapped; the names keep
    // their case, as nothing is looked up.
    std::string host = Join(current_dir, std::string(1, result.drive) + ":");
    for (std::string_view name : Names(rest))
      host = Join(host, name);
    result.host = host;
    return result;
  }
  // "X:NAME" is in drive X's current directory: ours on the current drive.
  const std::string base =
      !rooted && result.drive == current ? current_dir : DriveDirectory(current_dir, mapped);
  result.host = Walk(base, rest);
  return result;
}

}  // namespace platform
