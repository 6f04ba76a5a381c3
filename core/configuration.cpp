// ORBI.CNF: one key per line in columns 1-7, column 8 skipped, the value from
// column 9 taken as it stands. Each key is a row of a table naming how its
// value is stored; a line whose first seven characters match no row is
// ignored without a word.
#include "core/configuration.h"

#include <optional>
#include <string>

#include "core/board.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "platform/dos_file.h"

namespace {

constexpr size_t kLineLimit = 255;  // characters of a line that are read
constexpr size_t kKeyLength = 7;
constexpr size_t kValueColumn = 8;  // 0-based: column 9

using Store = void (*)(Board& board, std::string_view value);

struct ConfigKey {
  const char* key;
  Store store;
};

template <std::string SystemConfig::*field, size_t capacity>
void StoreText(Board& board, std::string_view value) {
  board.config.*field = CutTo(value, capacity);
}

template <uint16_t SystemConfig::*field>
void StoreWord(Board& board, std::string_view value) {
  board.config.*field = static_cast<uint16_t>(ConfigNumber(value) & 0xFFFF);
}

template <uint8_t SystemConfig::*field>
void StoreByte(Board& board, std::string_view value) {
  board.config.*field = static_cast<uint8_t>(ConfigNumber(value) & 0xFF);
}

template <bool SystemConfig::*field>
void StoreSwitch(Board& board, std::string_view value) {
  board.config.*field = value == "TRUE";
}

// Each occurrence fills the next entry; one beyond the last entry is dropped.
template <std::array<std::string, kConfigListEntries> SystemConfig::*list,
          uint8_t SystemConfig::*count>
void StoreListEntry(Board& board, std::string_view value) {
  uint8_t& next = board.config.*count;
  if (next >= kConfigListEntries) return;
  (board.config.*list)[next] = CutTo(value, 25);
  ++next;
}

void StoreAutoValidate(Board& board, std::string_view value) {
  SystemConfig& c = board.config;
  c.AUTOVAL = static_cast<uint8_t>(ConfigNumber(value) & 0xFF);
  c.AutoValidate = true;
  if (c.AUTOVAL == 0 || c.AUTOVAL > 8) {
    c.AutoValidate = false;
    LocalLine(board, "ERROR IN AUTO_VALIDATE VALUE");
  }
}

// "host:port" with a port of 1 to 65535; the host is what stands before the
// last colon.
bool SplitHostPort(std::string_view text, LineDeviceConfig& device) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  uint32_t number = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  if (number == 0 || number > 0xFFFF) return false;
  device.host = std::string(text.substr(0, colon));
  device.port = static_cast<uint16_t>(number);
  return true;
}

// "TELNET host:port", "RAW host:port", "SERIAL /dev/path" or "NONE". A value
// that is none of these leaves the port without a device, so a mistyped line
// never listens anywhere the sysop did not ask for.
LineDeviceConfig ParseLineDevice(std::string_view value) {
  LineDeviceConfig device;
  device.kind = LineDeviceKind::kNone;
  device.host.clear();
  device.port = 0;
  struct Prefix {
    std::string_view word;
    LineDeviceKind kind;
  };
  static constexpr Prefix kPrefixes[] = {{"TELNET ", LineDeviceKind::kTelnet},
                                         {"RAW ", LineDeviceKind::kRawTcp},
                                         {"SERIAL ", LineDeviceKind::kSerial}};
  for (const Prefix& p : kPrefixes) {
    if (!value.starts_with(p.word)) continue;
    const std::string_view rest = value.substr(p.word.size());
    LineDeviceConfig parsed;
    parsed.kind = p.kind;
    if (p.kind == LineDeviceKind::kSerial) {
      if (rest.empty()) return device;
      parsed.host.clear();
      parsed.port = 0;
      parsed.device = std::string(rest);
      return parsed;
    }
    if (!SplitHostPort(rest, parsed)) return device;
    return parsed;
  }
  return device;
}

template <size_t index>
void StoreLineDevice(Board& board, std::string_view value) {
  board.config.LineDevices[index] = ParseLineDevice(value);
}

const ConfigKey kKeys[] = {
    {"MSDESCR", StoreListEntry<&SystemConfig::MSDESCR, &SystemConfig::MsDescrCount>},
    {"FLDESCR", StoreListEntry<&SystemConfig::FLDESCR, &SystemConfig::FlDescrCount>},
    {"SECDESC", StoreListEntry<&SystemConfig::SECDESC, &SystemConfig::SecDescCount>},
    {"COMPORT", StoreWord<&SystemConfig::COMPORT>},
    {"OPEN_BD", StoreSwitch<&SystemConfig::OPEN_BD>},
    {"BBSNAME", StoreText<&SystemConfig::BBSNAME, 40>},
    {"MAINDRV", StoreText<&SystemConfig::MAINDRV, 52>},
    {"MENUDRV", StoreText<&SystemConfig::MENUDRV, 52>},
    {"MESSDRV", StoreText<&SystemConfig::MESSDRV, 52>},
    {"BULLDRV", StoreText<&SystemConfig::BULLDRV, 52>},
    {"USERDRV", StoreText<&SystemConfig::USERDRV, 52>},
    {"ANSISCR", StoreSwitch<&SystemConfig::ANSISCR>},
    {"TOPBAUD", StoreWord<&SystemConfig::TOPBAUD>},
    {"MINBAUD", StoreWord<&SystemConfig::MINBAUD>},
    {"MODMSTR", StoreText<&SystemConfig::MODMSTR, 80>},
    {"MODMHNG", StoreText<&SystemConfig::MODMHNG, 80>},
    {"MODMRES", StoreText<&SystemConfig::MODMRES, 80>},
    {"MODMOFF", StoreText<&SystemConfig::MODMOFF, 80>},
    {"MODMANS", StoreText<&SystemConfig::MODMANS, 80>},
    {"MDMDELY", StoreWord<&SystemConfig::MDMDELY>},
    {"AUTOVAL", StoreAutoValidate},
    {"TFACTOR", StoreWord<&SystemConfig::TFACTOR>},
    {"MESS_OK", StoreByte<&SystemConfig::MESS_OK>},
    {"FILE_OK", StoreByte<&SystemConfig::FILE_OK>},
    {"DOOR_OK", StoreByte<&SystemConfig::DOOR_OK>},
    {"UPLOADS", StoreByte<&SystemConfig::UPLOADS>},
    {"PRIVATE", StoreByte<&SystemConfig::PRIVATE>},
    {"TOTFILE", StoreByte<&SystemConfig::TOTFILE>},
    {"MESSPRV", StoreByte<&SystemConfig::MESSPRV>},
    {"TOTMESS", StoreByte<&SystemConfig::TOTMESS>},
    {"PMSAREA", StoreByte<&SystemConfig::PMSAREA>},
    {"DFACTOR", StoreWord<&SystemConfig::DFACTOR>},
    // This system's own keys: the printer channel, the device behind each
    // serial port and the speed the built-in modem reports.
    {"PRINTER", StoreText<&SystemConfig::PRINTER, 80>},
    {"COM1DEV", StoreLineDevice<0>},
    {"COM2DEV", StoreLineDevice<1>},
    {"CONNECT", StoreWord<&SystemConfig::CONNECT>},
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

std::string DriveKey(char drive) {
  return std::string(kDriveKeyStart) + drive;
}

uint32_t ConfigNumber(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && value[i] == ' ')
    ++i;
  if (i == value.size()) return 0;
  // Arithmetic wraps in 32 bits, so the low 8 and 16 bits stay right for any length.
  uint32_t number = 0;
  if (value[i] == '$') {
    if (++i == value.size()) return 0;
    for (; i < value.size(); ++i) {
      const std::optional<uint32_t> digit = HexDigit(value[i]);
      if (!digit) return 0;
      number = number * 16 + *digit;
    }
    return number;
  }
  bool negative = false;
  if (value[i] == '+' || value[i] == '-') {
    negative = value[i] == '-';
    if (++i == value.size()) return 0;
  }
  for (; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') return 0;
    number = number * 10 + static_cast<uint32_t>(value[i] - '0');
  }
  return negative ? 0u - number : number;
}

void ApplyConfigurationLine(Board& board, std::string_view line) {
  line = line.substr(0, kLineLimit);
  if (line.size() >= kKeyLength) {
    const std::string_view key = line.substr(0, kKeyLength);
    const std::string_view value =
        line.size() > kValueColumn ? line.substr(kValueColumn) : std::string_view();
    for (const ConfigKey& k : kKeys) {
      if (key == k.key) {
        k.store(board, value);
        break;
      }
    }
    if (const std::optional<size_t> drive = DriveKeyIndex(key))
      board.config.Drives[*drive] = std::string(value);
  }
  RecomputeDerived(board.config);
}

bool ReadConfiguration(Board& board) {
  SystemConfig& c = board.config;
  c.MODMANS.clear();
  c.MDMDELY = c.TFACTOR = c.DFACTOR = 0;
  c.MESS_OK = c.FILE_OK = c.DOOR_OK = c.TOTMESS = c.TOTFILE = 0;
  c.UPLOADS = c.PRIVATE = c.MESSPRV = c.PMSAREA = 0;
  c.UploadsSection = c.PrivateSection = 0;
  c.MsDescrCount = c.FlDescrCount = c.SecDescCount = 0;

  platform::DosFile file;
  if (!file.Open(board.Path("ORBI.CNF"), platform::DosFile::Mode::kRead)) {
    board.EndMessage = "YOU MUST RUN THE CONFIG.EXE PROGRAM FIRST!";
    LocalText(board, board.EndMessage);
    return false;
  }
  while (std::optional<std::string> line = file.ReadLine())
    ApplyConfigurationLine(board, *line);
  file.Close();
  c.Parity = 'N';
  c.DataBits = 8;
  c.StopBits = 1;
  return true;
}
