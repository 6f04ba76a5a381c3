// The user file of the call: opened by the first search, closed by FinishCall,
// used through one record buffer.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"

inline constexpr size_t kUserRecordSize = 152;
inline constexpr std::string_view kUserFileName = "USERIDS.BBS";  // in USERDRV
// User numbers are 16 bits: the file holds at most this many usable records.
inline constexpr uint32_t kMaxUserNumber = 0xFFFF;

// Wrong passwords by user name in this run of the board, against guessing:
// each costs a growing pause, and a name with many of them in a short time
// is refused for a while (see app/logon.cpp). Only names of stored users are
// asked for a password, so the table grows no larger than the user file.
struct WrongPasswords {
  uint32_t count = 0;  // since first_ms
  uint64_t first_ms = 0;
  uint64_t last_ms = 0;
};
struct LogonGuard {
  std::map<std::string, WrongPasswords> names;
};

struct UserFileState {
  std::string path;  // USERDRV + "USERIDS.BBS", named by ResetCall
  platform::DosFile file;
  std::array<uint8_t, kUserRecordSize> buffer{};  // the record last read or about to be written
  bool buffer_read = false;                       // the buffer holds a record read from the file
  bool EmptyAnswer = false;                       // flags of AskUserName
  bool QuestionAnswer = false;
};
