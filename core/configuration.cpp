// ORBI.CNF: one key per line in columns 1-7, column 8 skipped, the value from
// column 9 taken as it stands. Each key is a row of a table naming how its
// value is stored; a line whose first seven characters match no row is
// ignored without a word.
#include "core/configuration.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr size_t kLineLimit = 255;  // characters of a line that are read
constexpr size_t kKeyLength = 7;
constexpr size_t kValueColumn = 8;  // 0-based: column 9
constexpr uint8_t kEndOfFile = 26;  // Ctrl-Z

using Store = void (*)(SystemConfig& config, std::string_view value);

struct ConfigKey {
  const char* key;
  Store store;
  ConfigValue kind;
  size_t capacity;  // characters of a text or list entry; 0 for other kinds
};

template <std::string SystemConfig::*field, size_t capacity>
void StoreText(SystemConfig& config, std::string_view value) {
  config.*field = CutTo(value, capacity);
}

template <uint16_t SystemConfig::*field>
void StoreWord(SystemConfig& config, std::string_view value) {
  config.*field = static_cast<uint16_t>(ConfigNumber(value) & 0xFFFF);
}

template <uint8_t SystemConfig::*field>
void StoreByte(SystemConfig& config, std::string_view value) {
  config.*field = static_cast<uint8_t>(ConfigNumber(value) & 0xFF);
}

template <bool SystemConfig::*field>
void StoreSwitch(SystemConfig& config, std::string_view value) {
  config.*field = value == "TRUE";
}

constexpr size_t kListEntryCapacity = 25;

// Each occurrence fills the next entry; one beyond the last entry is dropped.
template <std::array<std::string, kConfigListEntries> SystemConfig::*list,
          uint8_t SystemConfig::*count>
void StoreListEntry(SystemConfig& config, std::string_view value) {
  uint8_t& next = config.*count;
  if (next >= kConfigListEntries) return;
  (config.*list)[next] = CutTo(value, kListEntryCapacity);
  ++next;
}

// The switch goes off again for 0 or above 8; the caller with a screen says so.
void StoreAutoValidate(SystemConfig& c, std::string_view value) {
  c.AUTOVAL = static_cast<uint8_t>(ConfigNumber(value) & 0xFF);
  c.AutoValidate = true;
  if (c.AUTOVAL == 0 || c.AUTOVAL > 8) c.AutoValidate = false;
}

// The rows of the table, one helper per kind of value.
template <std::string SystemConfig::*field, size_t capacity>
constexpr ConfigKey Text(const char* key) {
  return {key, StoreText<field, capacity>, ConfigValue::kText, capacity};
}
template <uint16_t SystemConfig::*field>
constexpr ConfigKey Word(const char* key) {
  return {key, StoreWord<field>, ConfigValue::kWord, 0};
}
template <uint8_t SystemConfig::*field>
constexpr ConfigKey Byte(const char* key) {
  return {key, StoreByte<field>, ConfigValue::kByte, 0};
}
template <bool SystemConfig::*field>
constexpr ConfigKey Switch(const char* key) {
  return {key, StoreSwitch<field>, ConfigValue::kSwitch, 0};
}
template <std::array<std::string, kConfigListEntries> SystemConfig::*list,
          uint8_t SystemConfig::*count>
constexpr ConfigKey List(const char* key) {
  return {key, StoreListEntry<list, count>, ConfigValue::kList, kListEntryCapacity};
}

// "host:port" with a port of 0 to 65535 (0: any free port, which the board
// names as it starts); the host is what stands before the last colon.
bool SplitHostPort(std::string_view text, ListenerConfig& listener) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view port = text.substr(colon + 1);
  const std::optional<uint32_t> number = port.size() <= 5 ? DigitsValue(port) : std::nullopt;
  if (!number || *number > 0xFFFF) return false;
  listener.host = std::string(text.substr(0, colon));
  listener.port = static_cast<uint16_t>(*number);
  return true;
}

template <size_t index>
void StoreLineDevice(SystemConfig& config, std::string_view value) {
  config.LineDevices[index] = ParseLineDevice(value);
}

const ConfigKey kKeys[] = {
    List<&SystemConfig::MSDESCR, &SystemConfig::MsDescrCount>("MSDESCR"),
    List<&SystemConfig::FLDESCR, &SystemConfig::FlDescrCount>("FLDESCR"),
    List<&SystemConfig::SECDESC, &SystemConfig::SecDescCount>("SECDESC"),
    Word<&SystemConfig::COMPORT>("COMPORT"),
    Switch<&SystemConfig::OPEN_BD>("OPEN_BD"),
    Text<&SystemConfig::BBSNAME, 40>("BBSNAME"),
    Text<&SystemConfig::MAINDRV, 52>("MAINDRV"),
    Text<&SystemConfig::MENUDRV, 52>("MENUDRV"),
    Text<&SystemConfig::MESSDRV, 52>("MESSDRV"),
    Text<&SystemConfig::BULLDRV, 52>("BULLDRV"),
    Text<&SystemConfig::USERDRV, 52>("USERDRV"),
    Switch<&SystemConfig::ANSISCR>("ANSISCR"),
    Word<&SystemConfig::TOPBAUD>("TOPBAUD"),
    Word<&SystemConfig::MINBAUD>("MINBAUD"),
    Text<&SystemConfig::MODMSTR, 80>("MODMSTR"),
    Text<&SystemConfig::MODMHNG, 80>("MODMHNG"),
    Text<&SystemConfig::MODMRES, 80>("MODMRES"),
    Text<&SystemConfig::MODMOFF, 80>("MODMOFF"),
    Text<&SystemConfig::MODMANS, 80>("MODMANS"),
    Word<&SystemConfig::MDMDELY>("MDMDELY"),
    {"AUTOVAL", StoreAutoValidate, ConfigValue::kByte, 0},
    Word<&SystemConfig::TFACTOR>("TFACTOR"),
    Byte<&SystemConfig::MESS_OK>("MESS_OK"),
    Byte<&SystemConfig::FILE_OK>("FILE_OK"),
    Byte<&SystemConfig::DOOR_OK>("DOOR_OK"),
    Byte<&SystemConfig::UPLOADS>("UPLOADS"),
    Byte<&SystemConfig::PRIVATE>("PRIVATE"),
    Byte<&SystemConfig::TOTFILE>("TOTFILE"),
    Byte<&SystemConfig::MESSPRV>("MESSPRV"),
    Byte<&SystemConfig::TOTMESS>("TOTMESS"),
    Byte<&SystemConfig::PMSAREA>("PMSAREA"),
    Word<&SystemConfig::DFACTOR>("DFACTOR"),
    // This system's own keys: the printer channel, the device behind each
    // serial port, the speed the built-in modem reports, the log-on's time
    // limit, the disk space kept for the board's own files and the DOS
    // emulator.
    Text<&SystemConfig::PRINTER, 80>("PRINTER"),
    {"COM1DEV", StoreLineDevice<0>, ConfigValue::kDevice, 0},
    {"COM2DEV", StoreLineDevice<1>, ConfigValue::kDevice, 0},
    Word<&SystemConfig::CONNECT>("CONNECT"),
    Word<&SystemConfig::LOGTIME>("LOGTIME"),
    Word<&SystemConfig::RESERVE>("RESERVE"),
    Text<&SystemConfig::DOSEMUL, 80>("DOSEMUL"),
    // Who besides the board's own user and root may attach a console, and
    // what runs when a caller pages the sysop.
    Text<&SystemConfig::CONSGRP, 32>("CONSGRP"),
    Text<&SystemConfig::PAGECMD, 80>("PAGECMD"),
};

// DRIVE_A to DRIVE_Z, one key per DOS drive: its host directory, taken as
// written.
constexpr std::string_view kDriveKeyStart = "DRIVE_";

std::optional<size_t> DriveKeyIndex(std::string_view key) {
  if (key.size() != kKeyLength || !key.starts_with(kDriveKeyStart)) return std::nullopt;
  const char letter = key.back();
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return static_cast<size_t>(letter - 'A');
}

void RecomputeDerived(SystemConfig& c) {
  c.UploadsSection = static_cast<uint8_t>(c.TOTFILE - 1);
  c.PrivateSection = c.TOTFILE;
  c.PortBase = c.COMPORT == 1 ? 0x3F8 : 0x2F8;
}

std::optional<uint32_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  return std::nullopt;
}

}  // namespace

// "SERIAL /dev/path", "NONE", or the built-in modem's listeners: one or more
// of "TELNET host:port", "RAW host:port", "SSH host:port" and "WEB host:port",
// separated by blanks, each of the first three optionally followed by the
// character set its callers are sent, "CP437" or "UTF8" (otherwise it is
// chosen for each caller; the web page always shows the PC's). A value that
// is none of these leaves the port without a device, so a mistyped line
// never listens anywhere the sysop did not ask for.
LineDeviceConfig ParseLineDevice(std::string_view value) {
  LineDeviceConfig none;
  none.kind = LineDeviceKind::kNone;
  none.listeners.clear();
  if (value.starts_with("SERIAL ")) {
    const std::string_view path = value.substr(7);
    if (path.empty()) return none;
    LineDeviceConfig serial = none;
    serial.kind = LineDeviceKind::kSerial;
    serial.device = std::string(path);
    return serial;
  }
  struct Word {
    std::string_view word;
    ListenerKind kind;
  };
  static constexpr Word kListenerWords[] = {{"TELNET", ListenerKind::kTelnet},
                                            {"RAW", ListenerKind::kRawTcp},
                                            {"SSH", ListenerKind::kSsh},
                                            {"WEB", ListenerKind::kWeb}};
  LineDeviceConfig modem = none;
  modem.kind = LineDeviceKind::kModem;
  // Words separated by single or repeated blanks: a kind, then its address.
  std::vector<std::string_view> words;
  for (size_t at = 0; at < value.size();) {
    const size_t start = value.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(value.find(' ', start), value.size());
    words.push_back(value.substr(start, end - start));
    at = end;
  }
  if (words.empty() || value.front() == ' ') return none;
  for (size_t i = 0; i < words.size();) {
    const Word* kind = nullptr;
    for (const Word& w : kListenerWords) {
      if (w.word == words[i]) kind = &w;
    }
    ListenerConfig listener;
    listener.kind = kind != nullptr ? kind->kind : ListenerKind::kTelnet;
    if (kind == nullptr || i + 1 == words.size() || !SplitHostPort(words[i + 1], listener))
      return none;
    i += 2;
    if (i < words.size() && (words[i] == "CP437" || words[i] == "UTF8")) {
      if (listener.kind == ListenerKind::kWeb) return none;
      listener.charset = words[i] == "CP437" ? ListenerCharset::kCp437 : ListenerCharset::kUtf8;
      ++i;
    }
    modem.listeners.push_back(listener);
  }
  return modem;
}

std::string DriveKey(char drive) {
  return std::string(kDriveKeyStart) + drive;
}

std::optional<uint32_t> ParseConfigNumber(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && value[i] == ' ')
    ++i;
  if (i == value.size()) return std::nullopt;
  // Arithmetic wraps in 32 bits, so the low 8 and 16 bits stay right for any length.
  uint32_t number = 0;
  if (value[i] == '$') {
    if (++i == value.size()) return std::nullopt;
    for (; i < value.size(); ++i) {
      const std::optional<uint32_t> digit = HexDigit(value[i]);
      if (!digit) return std::nullopt;
      number = number * 16 + *digit;
    }
    return number;
  }
  bool negative = false;
  if (value[i] == '+' || value[i] == '-') {
    negative = value[i] == '-';
    if (++i == value.size()) return std::nullopt;
  }
  for (; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') return std::nullopt;
    number = number * 10 + static_cast<uint32_t>(value[i] - '0');
  }
  return negative ? 0u - number : number;
}

uint32_t ConfigNumber(std::string_view value) {
  return ParseConfigNumber(value).value_or(0);
}

std::optional<ConfigKeyInfo> FindConfigKey(std::string_view key) {
  for (const ConfigKey& k : kKeys) {
    if (key == k.key) return ConfigKeyInfo{k.kind, k.capacity};
  }
  if (DriveKeyIndex(key)) return ConfigKeyInfo{ConfigValue::kDrive, 0};
  return std::nullopt;
}

ConfigLine SplitConfigurationLine(std::string_view line) {
  line = line.substr(0, kLineLimit);
  ConfigLine split;
  if (line.size() < kKeyLength) return split;
  split.key = line.substr(0, kKeyLength);
  split.value = line.size() > kValueColumn ? line.substr(kValueColumn) : std::string_view();
  split.known = FindConfigKey(split.key).has_value();
  return split;
}

void ApplyConfigurationLine(SystemConfig& config, std::string_view line) {
  const ConfigLine split = SplitConfigurationLine(line);
  if (split.known) {
    for (const ConfigKey& k : kKeys) {
      if (split.key == k.key) {
        k.store(config, split.value);
        break;
      }
    }
    if (const std::optional<size_t> drive = DriveKeyIndex(split.key))
      config.Drives[*drive] = std::string(split.value);
  }
  RecomputeDerived(config);
}

void ApplyConfigurationLine(Board& board, std::string_view line) {
  ApplyConfigurationLine(board.config, line);
  if (SplitConfigurationLine(line).key == "AUTOVAL" && !board.config.AutoValidate)
    LocalLine(board, "ERROR IN AUTO_VALIDATE VALUE");
}

// ORBI.CNF is read as DOS reads a text file: it ends at a Ctrl-Z, and a line
// ends at CR LF, at a bare LF (a file written on Linux) or at a bare CR (an
// editor that writes old Macintosh line ends), so such a file is not one long
// line that loses every setting.
std::optional<std::vector<std::string>> ReadConfigurationLines(const std::string& path) {
  std::optional<std::string> content = platform::ReadWholeFile(path);
  if (!content) return std::nullopt;
  std::string_view text = *content;
  text = text.substr(0, text.find(static_cast<char>(kEndOfFile)));
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    text.remove_prefix(next);
  }
  return lines;
}

bool ReadConfiguration(Board& board) {
  SystemConfig& c = board.config;
  c.MODMANS.clear();
  c.MDMDELY = c.TFACTOR = c.DFACTOR = 0;
  c.MESS_OK = c.FILE_OK = c.DOOR_OK = c.TOTMESS = c.TOTFILE = 0;
  c.UPLOADS = c.PRIVATE = c.MESSPRV = c.PMSAREA = 0;
  c.UploadsSection = c.PrivateSection = 0;
  c.MsDescrCount = c.FlDescrCount = c.SecDescCount = 0;

  const std::optional<std::vector<std::string>> lines =
      ReadConfigurationLines(board.Path("ORBI.CNF"));
  if (!lines) {
    board.EndMessage = "YOU MUST RUN THE CONFIG.EXE PROGRAM FIRST!";
    LocalText(board, board.EndMessage);
    return false;
  }
  for (const std::string& line : *lines)
    ApplyConfigurationLine(board, line);
  c.Parity = 'N';
  c.DataBits = 8;
  c.StopBits = 1;
  return true;
}
