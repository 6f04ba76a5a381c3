// CallState: the one record of the call in progress, reset field by field at
// every call start (StartCall, ResetCall). Strings hold at most the capacity
// noted beside them; the code that sets a field cuts the text to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CallState {
  bool CommandLineCall = false;
  // When the log-on began, for LOGTIME's limit.
  uint64_t LogOnStartMs = 0;
  bool LocalCall = false;
  bool MaintenanceLogon = false;
  uint16_t ConnectSpeed = 0;
  bool NeedLogon = true;
  bool LoggedOn = false;
  // The log-on is registering the caller: a UserNumber is the record the
  // registration made, not one the caller merely named.
  bool NewUser = false;
  std::string CallerName = " ";  // 26
  // Where a remote caller connected from, as the line tells it (an IP
  // address); empty when it cannot tell. Set at the start of the log-on.
  std::string CallerAddress;
  // The caller's keys are characters of eight bits (a virtual modem's caller):
  // a CP437 character above 127 is a key as it is, where a real modem's line
  // has the eighth bit cleared (it may be a parity bit).
  bool EightBitKeys = false;
  uint16_t UserNumber = 0;
  uint8_t AccessLevel = 1;  // 0 refused, 9 the sysop (kSysopAccessLevel)
  uint8_t ScreenType = 1;
  bool HotKeys = true;
  bool ExpertMode = false;
  bool PromptBell = false;
  uint8_t BackspaceChar = 8;
  uint8_t LineFeedChar = 10;
  std::string ClearScreenChars = "\n";  // 14 (4 when stored)
  std::string Password;                 // 14
  std::string Telephone;                // 14
  std::string Street;                   // 25
  std::string CityStateZip;             // 25
  int16_t UploadCount = 0;
  int16_t DownloadCount = 0;
  int16_t MinutesToday = 0;
  uint16_t LastCallDay = 0;
  uint16_t LastReadMessage = 1;
  uint16_t CallStartMinute = 0;
  uint16_t MinutesThisCall = 0;
  uint16_t SysopAddedMinutes = 0;
  int16_t MinutesLeft = 0;
  std::string LogonStamp;  // 14
  bool PrinterEcho = false;
  bool ChatColours = false;
  bool WordWrap = false;
};

// Console flags: set at program start, toggled by the sysop's keys. The
// serial driver's CTS, DSR and XONXOFF switches live with the driver.
struct ConsoleFlags {
  bool HowdyScreen = true;
  bool SysopAvailable = false;
  bool StatusWindow = true;
};

// CurrentDate: the DOS date and time as last read by UpdateCallClock.
struct CurrentDate {
  uint16_t Year = 1980;
  uint8_t Month = 1;
  uint8_t Day = 1;
  uint8_t DayOfWeek = 0;
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  uint8_t Second = 0;
};

// The name of the sysop's maintenance log-on at the console.
inline constexpr std::string_view kMaintenanceName = "SYSOP";

// The sysop's access level. The sysop's powers (the sysop menus, deleted
// messages in scans, the reader's sysop line and its C, P and U keys,
// managing every message, the user listing's page size and private fields)
// belong to this level exactly: a stored level above it is no sysop.
inline constexpr uint8_t kSysopAccessLevel = 9;
inline bool CallerIsSysop(const CallState& call) {
  return call.AccessLevel == kSysopAccessLevel;
}
