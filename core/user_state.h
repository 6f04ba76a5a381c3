// The user file of the call: opened by the first search, closed by FinishCall,
// used through one record buffer.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/user_index.h"
#include "platform/dos/dos_file.h"

inline constexpr size_t kUserRecordSize = 152;
inline constexpr std::string_view kUserFileName = "USERIDS.BBS";  // in USERDRV
// User numbers are 16 bits: the file holds at most this many usable records.
inline constexpr uint32_t kMaxUserNumber = 0xFFFF;

// Wrong passwords in this run of the board, against guessing: each costs a
// growing pause, and the address that gave many of them in a short time is
// refused for a while (see app/logon.cpp). A caller on a line that cannot
// tell where it comes from counts under the name it gave. Entries older than
// the refusal are let go, so the table holds only recent guessers.
struct WrongPasswords {
  uint32_t count = 0;  // since first_ms
  uint64_t first_ms = 0;
  uint64_t last_ms = 0;
};
struct LogonGuard {
  // By address ("127.0.0.1"), or by "name:" and the name where the address
  // is not known.
  std::map<std::string, WrongPasswords> guessers;
};

struct UserFileState {
  std::string path;  // USERDRV + "USERIDS.BBS", named by ResetCall
  platform::DosFile file;
  std::array<uint8_t, kUserRecordSize> buffer{};  // the record last read or about to be written
  bool buffer_read = false;                       // the buffer holds a record read from the file
  UserIndex index;           // kept over the calls of the run (core/user_index.h)
  bool EmptyAnswer = false;  // flags of AskUserName
  bool QuestionAnswer = false;
};
