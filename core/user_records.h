// User records: USERIDS.BBS, a plain sequence of 152-byte records without a
// header, and the caller's record. A user is identified by the record's
// 1-based position, the user number.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/user_state.h"

struct Board;
struct CallState;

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

// Field offsets of the 152-byte record.
namespace user_field {
inline constexpr size_t kName = 0;
inline constexpr size_t kAccessLevel = 27;
inline constexpr size_t kLastCallDay = 28;
inline constexpr size_t kUserNumber = 32;
inline constexpr size_t kActive = 34;
inline constexpr size_t kHotKeys = 35;
inline constexpr size_t kNovice = 36;
inline constexpr size_t kLastCallText = 37;
inline constexpr size_t kLastReadMessage = 52;
inline constexpr size_t kPassword = 54;
inline constexpr size_t kClearScreenChars = 69;
inline constexpr size_t kBackspaceChar = 74;
inline constexpr size_t kLineFeedChar = 75;
inline constexpr size_t kUploads = 76;
inline constexpr size_t kDownloads = 78;
inline constexpr size_t kMinutesToday = 80;
inline constexpr size_t kReserved = 82;
inline constexpr size_t kPromptBell = 83;
inline constexpr size_t kTelephone = 84;
inline constexpr size_t kStreet = 99;
inline constexpr size_t kCityStateZip = 125;
inline constexpr size_t kScreenType = 151;
}  // namespace user_field

// The record's string fields, each a length byte and its capacity in
// characters, named as a sysop would name them.
struct UserStringField {
  std::string_view field;
  size_t at;
  size_t capacity;
};
inline constexpr std::array<UserStringField, 7> kUserStringFields = {{
    {"name", user_field::kName, 26},
    {"last-call text", user_field::kLastCallText, 14},
    {"password", user_field::kPassword, 14},
    {"clear-screen characters", user_field::kClearScreenChars, 4},
    {"telephone", user_field::kTelephone, 14},
    {"street", user_field::kStreet, 25},
    {"city, state, zip", user_field::kCityStateZip, 25},
}};
// Each string field ends where the next field begins.
static_assert(kUserStringFields[0].at + 1 + kUserStringFields[0].capacity ==
              user_field::kAccessLevel);
static_assert(kUserStringFields[1].at + 1 + kUserStringFields[1].capacity ==
              user_field::kLastReadMessage);
static_assert(kUserStringFields[2].at + 1 + kUserStringFields[2].capacity ==
              user_field::kClearScreenChars);
static_assert(kUserStringFields[3].at + 1 + kUserStringFields[3].capacity ==
              user_field::kBackspaceChar);
static_assert(kUserStringFields[4].at + 1 + kUserStringFields[4].capacity == user_field::kStreet);
static_assert(kUserStringFields[5].at + 1 + kUserStringFields[5].capacity ==
              user_field::kCityStateZip);
static_assert(kUserStringFields[6].at + 1 + kUserStringFields[6].capacity ==
              user_field::kScreenType);

using UserRecordBytes = std::span<uint8_t, kUserRecordSize>;
using ConstUserRecordBytes = std::span<const uint8_t, kUserRecordSize>;

UserRecord DecodeUserRecord(ConstUserRecordBytes bytes);
// Writes every field into the bytes; the bytes after a string's text are left
// as they are (they may hold older text), and a text equal to the one the
// bytes hold is not written again, so a damaged length byte stays.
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
// The record with the call's settings put in: the name, level, switches,
// password, texts and counts, as SaveUser writes them (it adds the day and
// minutes of the call, the number and the active flag).
UserRecord WithCallSettings(const CallState& call, UserRecord r);
// Writes the caller's record at UserNumber, giving the caller a position
// first when it is 0; false (nothing written) when the file is full, the
// program is ending by the exit key, or the disk is full (the console and a
// caller on line are told; the call keeps the record and its position for
// the next save).
bool SaveUser(Board& board);
// Loads the caller's fields from the record in the record buffer (the one
// FindUser found); MinutesToday is taken as stored.
void LoadUserIntoCall(Board& board);
// A typed name as it is looked up and stored: the blanks around it dropped,
// upper case, at most 26 characters ("  sys op " is "SYS OP"; blanks only are
// an empty name).
std::string NameOf(std::string_view answer);
uint16_t AskUserName(Board& board, std::string_view prompt);
std::string ReadUserName(Board& board, uint16_t user_number);
uint8_t ReadUserLevel(Board& board, uint16_t user_number);
// Record n of the user file in a buffer of its own (false past the last whole
// record), and written back in place over the stored bytes, whole, in one
// write. Positions run past the 16-bit user numbers, so that the sysop's
// purge and restore reach every record of a file of any size.
bool ReadUserRecord(Board& board, uint32_t position, UserRecord& record);
// False when the disk is full: nothing of the record is written (the console
// says so).
bool WriteUserRecord(Board& board, uint32_t position, const UserRecord& record);
// Passes every record of the user file, in the order of the file and past
// the 16-bit user numbers, to `change`, which may change it and says whether
// it did; the changes are made in one step that a crash cannot split. The
// file is copied into USERIDS.BBS.NEW beside it with the changed records (each
// over its stored bytes, so reserved bytes and old text tails stay; a broken
// tail is copied as it is), flushed to disk and renamed over the user file:
// after a crash the file holds every change or none. Nothing is written when
// no record changed or when the program is ending by the exit key. False
// when the disk is full: the file stays as it was (the console says so).
bool ChangeUserRecords(Board& board,
                       const std::function<bool(uint32_t position, UserRecord& record)>& change);
// Opens USERIDS.BBS for the call if it is not open yet, making it when it is
// missing; false when it is missing and the disk has no room to make it (the
// console says so). Any other failure is the file-error stop.
bool OpenUserFile(Board& board);
// The number of whole records in the user file.
uint32_t UserRecordCount(Board& board);
// Closes USERIDS.BBS (FinishCall).
void CloseUserFile(Board& board);
