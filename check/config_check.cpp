// ORBI.CNF as the board reads it: the lines come from the board's own reader
// and each is applied to a configuration by the board's own table, so every
// finding says what the board makes of the line.
#include <algorithm>
#include <map>
#include <string>

#include "check/board_check.h"
#include "core/board_paths.h"
#include "core/configuration.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace {

// The finding about an unknown list entry or an over-long line spells its limit out in words, so a
// change to a limit must be carried into the texts below as well.
constexpr std::string_view kConfigFile = "ORBI.CNF";
constexpr size_t kLineLimit = 255;
constexpr int kSectionLimit = 20;

// Strips blanks but not tabs. A value of nothing but blanks gives an empty string; without the
// early return, substr would get npos as its start and throw.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// What the checks of one line share. It refers to the caller's report, so it must not outlive it,
// and an empty key leaves the field out of the finding.
struct LineFindings {
  CheckReport& report;
  uint32_t line;
  std::string key;
  void Add(std::string text) const {
    report.Add(AtLine(std::string(kConfigFile), line, key, std::move(text)));
  }
};

// A number the board keeps in 8 or 16 bits.
void CheckNumber(const LineFindings& at, std::string_view value, uint32_t max) {
  const std::optional<uint32_t> number = ParseConfigNumber(value);
  if (!number) {
    at.Add(Quoted(value) + " is not a whole number; the board reads 0");
    return;
  }
  // max serves as limit and as bit mask, so it has to be all ones, like 0xFF. A value of 300 for a
  // byte is kept as 300 & 0xFF = 44.
  const uint32_t kept = *number & max;
  const std::string reads = "; the board reads " + std::to_string(kept);
  // The parsed number is unsigned, so the minus sign has to be looked for in the text. A value of
  // -0 gets no finding, as 0 is what the board keeps.
  if (Trimmed(value).starts_with('-') && *number != 0) {
    at.Add(Quoted(value) + " is below 0" + reads);
  } else if (*number > max) {
    at.Add(Quoted(value) +
           (max == 0xFF ? " does not fit in a byte (0 to 255)"
                        : " does not fit in 16 bits (0 to 65535)") +
           reads);
  }
}

// Accepts the six speeds and the six small values after them, by exact match: 2400 passes, 2401
// does not.
bool IsConnectSetting(uint32_t n) {
  static constexpr uint32_t kSettings[] = {300, 1200, 2400, 4800, 9600, 19200,
                                           1,   5,    10,   11,   12,   14};
  return std::find(std::begin(kSettings), std::end(kSettings), n) != std::end(kSettings);
}

// What one key's value says, beyond its kind.
void CheckKeyValue(const LineFindings& at, std::string_view value) {
  const std::optional<uint32_t> number = ParseConfigNumber(value);
  if (!number) return;  // reported as no number already
  const uint32_t n = *number;
  // The test is made on the low byte, the part the board keeps: 257 counts as 1 and passes here,
  // 256 counts as 0 and is reported.
  if (at.key == "AUTOVAL" && ((n & 0xFF) == 0 || (n & 0xFF) > 8)) {
    at.Add(std::to_string(n & 0xFF) +
           " is outside 1 to 8: new users are not validated automatically, and the board "
           "says ERROR IN AUTO_VALIDATE VALUE at start-up");
  } else if (at.key == "COMPORT" && n != 1 && n != 2) {
    at.Add(std::to_string(n & 0xFFFF) + " is neither 1 (COM1) nor 2 (COM2)");
  } else if (at.key == "CONNECT" && !IsConnectSetting(n & 0xFFFF)) {
    at.Add(std::to_string(n & 0xFFFF) +
           " is not a speed the built-in modem knows (300, 1200, 2400, 4800, 9600, 19200); "
           "it reports 2400");
  } else if ((at.key == "TOTFILE" || at.key == "TOTMESS") && (n & 0xFF) > kSectionLimit) {
    at.Add(std::to_string(n & 0xFF) + " is more than the 20 sections the board holds");
  }
}

// Checks the value by its key's kind first and by the key itself afterwards, so one line can get a
// finding from each.
void CheckValue(const LineFindings& at, const ConfigKeyInfo& info, std::string_view value) {
  switch (info.kind) {
    case ConfigValue::kText:
    case ConfigValue::kList:
      // A value of exactly the capacity still fits. For a list key the capacity is that of one
      // entry, since each entry has its own line.
      if (value.size() > info.capacity) {
        at.Add("the value is " + std::to_string(value.size()) +
               " characters long; the board keeps the first " + std::to_string(info.capacity));
      }
      break;
    case ConfigValue::kByte:
      CheckNumber(at, value, 0xFF);
      break;
    case ConfigValue::kWord:
      CheckNumber(at, value, 0xFFFF);
      break;
    case ConfigValue::kSwitch:
      // Catches near misses such as true or TRUE with a blank around it. Any other word is taken
      // as a plain off and gets no finding.
      if (value != "TRUE" && platform::DosCapitals(Trimmed(value)) == "TRUE") {
        at.Add(Quoted(value) + " is off: only TRUE, in capitals and without blanks, is on");
      }
      break;
    case ConfigValue::kDevice:
      // A result of kNone stands for text that names no device, so NONE written out is let through
      // before the parser is asked.
      if (value != "NONE" && ParseLineDevice(value).kind == LineDeviceKind::kNone) {
        at.Add(Quoted(value) +
               " names no device (TELNET host:port, RAW host:port, SSH host:port or WEB "
               "host:port, the first three optionally followed by CP437 or UTF8; SERIAL "
               "/dev/path or NONE); "
               "the port has none");
      }
      break;
    case ConfigValue::kDrive:
      if (value.empty()) at.Add("the value is empty, so the drive stays unmapped");
      break;
  }
  // Runs for every kind, text included; a value that is no number returns at once there.
  CheckKeyValue(at, value);
}

}  // namespace

// Fills board.config, key_lines and secdesc_lines while it reports. CheckConfiguredDirectories
// takes its paths and line numbers from these, so this has to run before it.
void CheckConfigurationLines(CheckedBoard& board, CheckReport& report) {
  std::map<std::string, uint32_t> first_line;  // of each single-value key
  std::map<std::string, int> entries;          // of each list key
  board.config = SystemConfig{};
  for (size_t i = 0; i < board.config_lines.size(); ++i) {
    const std::string& text = board.config_lines[i];
    const uint32_t n = static_cast<uint32_t>(i + 1);
    // Applied before any check can skip the line, so the configuration ends up as the board's own
    // table leaves it, whatever findings the line gets.
    ApplyConfigurationLine(board.config, text);
    const ConfigLine line = SplitConfigurationLine(text);
    // A line of nothing but blanks passes silently; one with other characters but no key is
    // reported.
    if (line.key.empty()) {
      if (text.find_first_not_of(' ') != std::string::npos) {
        report.Add(AtLine(std::string(kConfigFile), n, "",
                          Quoted(text) + " is too short to hold a key; the board ignores it"));
      }
      continue;
    }
    LineFindings at{report, n, std::string(line.key)};
    if (!line.known) {
      std::string words = Quoted(line.key) + " is not a key the board knows";
      const std::string capitals = platform::DosCapitals(line.key);
      if (FindConfigKey(capitals)) words += " (keys are written in capitals: " + capitals + ")";
      // The key is already quoted in the text, so it is cleared to keep it from appearing a second
      // time as the field.
      at.key.clear();
      at.Add(words + "; the board ignores the line");
      continue;
    }
    // Exactly 255 characters pass. The line is not skipped, so its value is still checked below.
    if (text.size() > kLineLimit) {
      at.Add("the line is " + std::to_string(text.size()) +
             " characters long; the board reads the first 255");
    }
    // The dereference relies on line.known being set for no key but those the table holds.
    const ConfigKeyInfo info = *FindConfigKey(line.key);
    if (info.kind == ConfigValue::kList) {
      // Takes the count before raising it, which makes it the entry's index: the first line of a
      // key is entry 0, the 22nd is entry 21 and is refused. Each list key has its own count.
      const int entry = entries[at.key]++;
      if (entry >= static_cast<int>(kConfigListEntries)) {
        at.Add("entry " + std::to_string(entry) +
               " is beyond the 21 the board keeps (0 to 20); the board ignores it");
        continue;
      }
      // key_lines has room for one line per key, so the line of each SECDESC entry is kept apart.
      // The limit check above keeps the index in range.
      if (at.key == "SECDESC") board.secdesc_lines[static_cast<size_t>(entry)] = n;
    } else if (const auto first = first_line.find(at.key); first != first_line.end()) {
      // first_line is not updated here, so a third setting still points to the first.
      at.Add("set again (first on line " + std::to_string(first->second) +
             "); the board uses the last one");
    } else {
      first_line.emplace(at.key, n);
    }
    // Overwritten by each later setting, so that findings about the value in force point to the
    // line that set it.
    board.key_lines[at.key] = n;
    CheckValue(at, info, line.value);
  }

  const SystemConfig& c = board.config;
  // Waits until every line is applied, because the two keys may come in either order. With TOTMESS
  // 4, PMSAREA may be 1 to 5, so 0 and 6 are reported.
  if (c.TOTMESS > 0 && (c.PMSAREA < 1 || c.PMSAREA > c.TOTMESS + 1)) {
    const std::string text = "PMSAREA " + std::to_string(c.PMSAREA) + " is outside 1 to " +
                             std::to_string(c.TOTMESS + 1) +
                             " (TOTMESS + 1), the sections where private ones can begin";
    const auto line = board.key_lines.find("PMSAREA");
    // With no line that sets PMSAREA, the default is what fails, and the finding names the file
    // alone.
    if (line == board.key_lines.end()) {
      report.Add(InFile(std::string(kConfigFile), "PMSAREA", text));
    } else {
      report.Add(AtLine(std::string(kConfigFile), line->second, "PMSAREA", text));
    }
  }
}

void CheckConfiguredDirectories(const CheckedBoard& board, CheckReport& report) {
  const auto add = [&](uint32_t line, const std::string& key, std::string text) {
    // Lines count from 1, so 0 is free to mean that no line set the value.
    if (line == 0) {
      report.Add(InFile(std::string(kConfigFile), key, std::move(text)));
    } else {
      report.Add(AtLine(std::string(kConfigFile), line, key, std::move(text)));
    }
  };
  for (const ConfiguredPath& path : ConfiguredPaths(board.config)) {
    if (path.key == "PRINTER") continue;  // a device or a file, made when missing
    const auto key_line = board.key_lines.find(path.key);
    // A path from the SECDESC list has an entry number of 0 or more and its own line; any other
    // path takes the line of its key.
    const uint32_t line = path.entry >= 0 ? board.secdesc_lines[static_cast<size_t>(path.entry)]
                          : key_line != board.key_lines.end() ? key_line->second
                                                              : 0;
    const std::string name = path.Name();
    const platform::DosPath prefix =
        platform::ResolveDosPath(path.value, board.directory, board.config.Drives);
    if (!prefix.mapped) {
      add(line, name, Quoted(path.value) + ": " + UnmappedDriveText(prefix.drive));
      continue;
    }
    // The value is a prefix put straight in front of the file names, so the
    // directory is what stands up to its last separator.
    const size_t last = path.value.find_last_of("\\/:");
    if (last + 1 != path.value.size() && !path.value.empty() &&
        platform::DirectoryExists(board.Host(path.value))) {
      add(line, name,
          Quoted(path.value) +
              " names a directory but does not end with \\ or /, so the board's file names are "
              "joined straight onto it (" +
              Shown(path.value) + "FILE.BBS)");
      continue;
    }
    // Keeps the separator: C:\BBS\AB gives C:\BBS\, and AB is left as the start of the file names.
    const std::string dir = last == std::string::npos ? "" : path.value.substr(0, last + 1);
    const std::string host = board.Host(dir);
    if (!platform::DirectoryExists(host)) {
      add(line, name, "the directory " + Quoted(dir) + " does not exist (looked for " + host + ")");
    }
  }
  for (size_t i = 0; i < platform::kDriveCount; ++i) {
    const std::string& mapped = board.config.Drives[i];
    if (mapped.empty()) continue;
    const std::string key = DriveKey(static_cast<char>('A' + i));
    // A mapping that starts with / is taken as it stands, any other from the board's directory.
    // Empty ones were skipped above, so front() has a character to read.
    const std::string host = mapped.front() == '/' ? mapped : board.directory + "/" + mapped;
    if (!platform::DirectoryExists(host)) {
      const auto line = board.key_lines.find(key);
      add(line == board.key_lines.end() ? 0 : line->second, key,
          "the directory " + host + " does not exist");
    }
  }
}
