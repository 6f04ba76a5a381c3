// ReadConfiguration: fills SystemConfig from ORBI.CNF in the board's directory.
// The pieces it is made of are open to the board checker, which reads the
// file line by line the way the board does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/system_config.h"

struct Board;

// False when ORBI.CNF cannot be opened: the message has been written to the
// local screen and the program is to end with exit code 0.
bool ReadConfiguration(Board& board);

// The lines of ORBI.CNF as the board reads them, or nullopt when the file
// cannot be opened.
std::optional<std::vector<std::string>> ReadConfigurationLines(const std::string& path);

// One line of the file applied to a configuration. The board's form also
// writes the AUTOVAL error on the local screen.
void ApplyConfigurationLine(SystemConfig& config, std::string_view line);
void ApplyConfigurationLine(Board& board, std::string_view line);

// How a key's value is stored.
enum class ConfigValue {
  kText,    // cut to its capacity
  kByte,    // a number, the low 8 bits kept
  kWord,    // a number, the low 16 bits kept
  kSwitch,  // on only for TRUE
  kList,    // one more entry of up to 21, each cut to its capacity
  kDevice,  // COM1DEV, COM2DEV
  kDrive,   // DRIVE_A to DRIVE_Z: a host directory, as written
};
struct ConfigKeyInfo {
  ConfigValue kind;
  size_t capacity;  // characters of a text or list entry; 0 for the other kinds
};
// The key's row, or nullopt for seven characters that are no key (the board
// ignores such a line).
std::optional<ConfigKeyInfo> FindConfigKey(std::string_view key);

// A line cut to the 255 characters the board reads and split into its key
// (columns 1-7) and value (column 9 on); a line shorter than seven characters
// has no key.
struct ConfigLine {
  std::string_view key;
  std::string_view value;
  bool known = false;  // the key is one the board reads
};
ConfigLine SplitConfigurationLine(std::string_view line);

// A number value: leading blanks, then an optional sign and decimal digits or
// "$" and hexadecimal digits; anything else (trailing blanks included) is no
// number and reads as 0. The result keeps the low 32 bits; callers keep the
// low 8 or 16.
std::optional<uint32_t> ParseConfigNumber(std::string_view value);
uint32_t ConfigNumber(std::string_view value);

// The key that maps a DOS drive to a host directory: DRIVE_C for 'C'.
std::string DriveKey(char drive);

// The line device a COM1DEV or COM2DEV value names; kNone for a value that is
// none of TELNET host:port, RAW host:port, SERIAL /dev/path.
LineDeviceConfig ParseLineDevice(std::string_view value);
