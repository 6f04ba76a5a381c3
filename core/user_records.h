// User records: USERIDS.BBS, a plain sequence of 152-byte records without a
// header, and the caller's record. A user is identified by the record's
// 1-based position, the user number.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/user_state.h"

struct Board;

// One record of USERIDS.BBS as its fields. Flags and single bytes keep the
// stored byte, so that a record read and written again is unchanged.
struct UserRecord {
  std::string Name;          // 26, upper case
  uint8_t AccessLevel = 0;   // 0 refused at log-on, 9 the sysop level
  uint32_t LastCallDay = 0;  // DayNumber of the last call (upper 16 bits 0)
  uint16_t UserNumber = 0;   // the record's own position
  uint8_t Active = 0;        // 1 active, 0 a deleted user
  uint8_t HotKeys = 0;       // 1 on
  uint8_t Novice = 0;        // 0 expert mode, 255 not expert
  std::string LastCallText;  // 14, DateTimeText of the last save
  uint16_t LastReadMessage = 0;
  std::string Password;          // 14, upper case
  std::string ClearScreenChars;  // 4
  uint8_t BackspaceChar = 8;
  uint8_t LineFeedChar = 10;
  int16_t Uploads = 0;
  int16_t Downloads = 0;
  int16_t MinutesToday = 0;
  uint8_t Reserved = 0;  // neither read nor set
  uint8_t PromptBell = 0;
  std::string Telephone;     // 14
  std::string Street;        // 25
  std::string CityStateZip;  // 25
  uint8_t ScreenType = 1;
};

using UserRecordBytes = std::span<uint8_t, kUserRecordSize>;
using ConstUserRecordBytes = std::span<const uint8_t, kUserRecordSize>;

UserRecord DecodeUserRecord(ConstUserRecordBytes bytes);
// Writes every field into the bytes; the bytes after a string's text are left
// as they are (they may hold older text).
void EncodeUserRecord(const UserRecord& record, UserRecordBytes bytes);

uint16_t FindUser(Board& board, std::string_view name);
uint16_t FindInactiveSlot(Board& board);
// The first active record named "***", else the position after the last
// record; 0 when the file already holds the most records a user number can
// name (65,535).
uint16_t FindFreeUserSlot(Board& board);
// No inactive record, no "***" record and no room to append: a new user
// cannot be given a position.
bool UserFileFull(Board& board);
// Writes the caller's record at UserNumber, giving the caller a position
// first when it is 0; false (nothing written) when the file is full.
bool SaveUser(Board& board);
// Loads the caller's fields from the record in the record buffer (the one
// FindUser found); MinutesToday is taken as stored.
void LoadUserIntoCall(Board& board);
uint16_t AskUserName(Board& board, std::string_view prompt);
std::string ReadUserName(Board& board, uint16_t user_number);
uint8_t ReadUserLevel(Board& board, uint16_t user_number);
// Record n of the user file in a buffer of its own (false past the last whole
// record), and written back in place over the stored bytes, whole, in one
// write. Positions run past the 16-bit user numbers, so that the sysop's
// purge and restore reach every record of a file of any size.
bool ReadUserRecord(Board& board, uint32_t position, UserRecord& record);
void WriteUserRecord(Board& board, uint32_t position, const UserRecord& record);
// The number of whole records in the user file.
uint32_t UserRecordCount(Board& board);
// Closes USERIDS.BBS (FinishCall).
void CloseUserFile(Board& board);
