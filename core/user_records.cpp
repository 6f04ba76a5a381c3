// USERIDS.BBS: opened (created empty, owner-only, when missing) by the first
// search of a call and kept open until FinishCall closes it. Every read and
// write goes through whole 152-byte records at (n - 1) x 152.
//
// A damaged file whose size is not a multiple of 152 is used up to its last
// whole record: the tail is not a record, so searches stop before it and the
// record count leaves it out. A new user appended to such a file is written
// at the position after the last whole record, over the tail, so the file is
// whole records again and every stored record keeps its position; appending
// after the tail instead would shift every later record off its boundary.
#include "core/user_records.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <vector>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/record_codec.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "platform/dos/dos_file.h"

namespace {

namespace at = user_field;

static_assert(at::kScreenType + 1 == kUserRecordSize, "UserRecord is 152 bytes");
static_assert(at::kCityStateZip + 26 == at::kScreenType);
static_assert(at::kStreet + 26 == at::kCityStateZip);
static_assert(at::kTelephone + 15 == at::kStreet);
static_assert(at::kPassword + 15 == at::kClearScreenChars);
static_assert(at::kLastCallText + 15 == at::kLastReadMessage);

constexpr std::string_view kFreeSlotName = "***";

// The file holds the callers' passwords in clear, as its format has them:
// one that others may read (copied in, or made by another program) is made
// owner-only when it is opened, and the console says so.
void KeepPrivate(Board& board, platform::DosFile& file) {
  using Privacy = platform::DosFile::Privacy;
  const std::string name = board.config.USERDRV + "USERIDS.BBS";
  switch (file.RestrictToOwner()) {
    case Privacy::kOwnerOnly:
      break;
    case Privacy::kMadeOwnerOnly:
      LocalLine(board, name + " was open to other users: made owner-only");
      break;
    case Privacy::kOpenToOthers:
      LocalLine(board, name + " is open to other users and cannot be made owner-only");
      break;
  }
}

// USERIDS.BBS, opened for the call by OpenUserFile; a file that cannot be
// made at all here (LogOn has made sure it can) is the file-error stop.
platform::DosFile& UserFile(Board& board) {
  if (!OpenUserFile(board)) platform::FileErrorStop(board.users.path, "create");
  return board.users.file;
}

// Reads record n (1-based) into the bytes; false past the last whole record.
bool ReadRecordAt(Board& board, uint32_t position, UserRecordBytes bytes) {
  if (position == 0) return false;
  return UserFile(board).ReadRecord(position - 1u, bytes);
}

// The records the index is read in, and a batch of changes copied in.
constexpr uint32_t kBlockRecords = 256;

bool IsActive(ConstUserRecordBytes record) {
  return codec::GetU8(record, at::kActive) != 0;
}

// The index read from the open user file whole: every record up to the last
// a user number can name.
void BuildIndex(platform::DosFile& file, UserIndex& index, const platform::FileIdentity& now) {
  ForgetUserIndex(index);
  index.built = true;
  const uint32_t records =
      static_cast<uint32_t>(std::min<uint64_t>(now.size / kUserRecordSize, kMaxUserNumber));
  index.name_hash.reserve(records);
  index.next.reserve(records);
  index.inactive.reserve((records + 63) / 64);
  index.heads.assign(std::max<size_t>(64, std::bit_ceil(records)), 0);
  std::vector<uint8_t> block(kBlockRecords * kUserRecordSize);
  for (uint32_t done = 0; done < records;) {
    const uint32_t n = std::min(kBlockRecords, records - done);
    const size_t got = file.ReadAt(uint64_t{done} * kUserRecordSize,
                                   std::span<uint8_t>(block.data(), n * kUserRecordSize));
    const uint32_t whole = static_cast<uint32_t>(got / kUserRecordSize);
    for (uint32_t k = 0; k < whole; ++k) {
      NoteUserRecord(index, done + k + 1,
                     std::span<const uint8_t>(block.data() + k * kUserRecordSize, kUserRecordSize));
    }
    if (whole < n) break;
    done += n;
  }
  index.seen = now;
}

// The index of the open user file, read again whenever the file is not the
// one it knew.
UserIndex& SearchIndex(Board& board) {
  platform::DosFile& file = UserFile(board);
  UserIndex& index = board.users.index;
  const platform::FileIdentity now = file.Identity();
  if (!index.built || index.seen != now) BuildIndex(file, index, now);
  return index;
}

// A search through the index: `search` gives the position found (0 for
// none), or nothing when a record it read disagreed with the index; the index
// is then read from the file again and the search made once more.
template <typename Search>
uint16_t SearchIndexed(Board& board, Search search) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const std::optional<uint32_t> found = search(SearchIndex(board)))
      return static_cast<uint16_t>(*found);
    ForgetUserIndex(board.users.index);
  }
  return 0;
}

// Writes a record's bytes at its position, flushed to disk, and tells the
// index. An index that no longer knew the file before the write is dropped:
// the write must not make it look current. False when the disk is full: a
// record that was to lengthen the file is cut off again, so no part of it
// stays, and the console says so, with what is left undone.
bool StoreRecordAt(Board& board, uint32_t position, ConstUserRecordBytes bytes,
                   std::string_view undone) {
  platform::DosFile& file = UserFile(board);
  UserIndex& index = board.users.index;
  const platform::FileIdentity before = file.Identity();
  const bool current = index.built && before == index.seen;
  file.WriteRecord(position - 1u, bytes);
  // On the disk before the board goes on: a power cut keeps the record.
  file.Sync();
  if (file.DiskFull()) {
    if (uint64_t{position} * kUserRecordSize > before.size) file.Truncate(before.size);
    // Opened again by the next write, which may find room again.
    file.Close();
    ForgetUserIndex(index);
    ReportDiskFull(board, board.config.USERDRV + std::string(kUserFileName), undone);
    return false;
  }
  if (!current) {
    ForgetUserIndex(index);
    return true;
  }
  NoteUserRecord(index, position, bytes);
  index.seen = file.Identity();
  return true;
}

// An unchanged text is not written again, so a stored length byte above the
// field's capacity (a damaged record) stays as it was.
void PutChangedString(UserRecordBytes bytes, size_t at, size_t capacity, std::string_view text) {
  if (codec::GetString(bytes, at, capacity) != text) codec::PutString(bytes, at, capacity, text);
}

// A change of many records the disk had no room for: the file is as it was.
bool UsersNotChanged(Board& board) {
  ReportDiskFull(board, board.config.USERDRV + std::string(kUserFileName), "USERS NOT CHANGED");
  return false;
}

}  // namespace

bool OpenUserFile(Board& board) {
  UserFileState& users = board.users;
  if (users.file.IsOpen()) return true;
  if (users.path.empty())
    users.path = board.Path(board.config.USERDRV + std::string(kUserFileName));
  // Created only when it is missing, so an open of the file there never
  // needs room on the disk.
  if (!users.file.Open(users.path, platform::DosFile::Mode::kReadWrite) &&
      (errno != ENOENT || !users.file.Open(users.path, platform::DosFile::Mode::kUpdate))) {
    if (!platform::IsDiskFull(errno)) platform::FileErrorStop(users.path, "open");
    ReportDiskFull(board, board.config.USERDRV + std::string(kUserFileName),
                   "NO CALLER CAN LOG ON");
    return false;
  }
  KeepPrivate(board, users.file);
  return true;
}

UserRecord DecodeUserRecord(ConstUserRecordBytes bytes) {
  UserRecord r;
  r.Name = codec::GetString(bytes, at::kName, 26);
  r.AccessLevel = codec::GetU8(bytes, at::kAccessLevel);
  r.LastCallDay = codec::GetU32(bytes, at::kLastCallDay);
  r.UserNumber = codec::GetU16(bytes, at::kUserNumber);
  r.Active = codec::GetU8(bytes, at::kActive);
  r.HotKeys = codec::GetU8(bytes, at::kHotKeys);
  r.Novice = codec::GetU8(bytes, at::kNovice);
  r.LastCallText = codec::GetString(bytes, at::kLastCallText, 14);
  r.LastReadMessage = codec::GetU16(bytes, at::kLastReadMessage);
  r.Password = codec::GetString(bytes, at::kPassword, 14);
  r.ClearScreenChars = codec::GetString(bytes, at::kClearScreenChars, 4);
  r.BackspaceChar = codec::GetU8(bytes, at::kBackspaceChar);
  r.LineFeedChar = codec::GetU8(bytes, at::kLineFeedChar);
  r.Uploads = codec::GetS16(bytes, at::kUploads);
  r.Downloads = codec::GetS16(bytes, at::kDownloads);
  r.MinutesToday = codec::GetS16(bytes, at::kMinutesToday);
  r.Reserved = codec::GetU8(bytes, at::kReserved);
  r.PromptBell = codec::GetU8(bytes, at::kPromptBell);
  r.Telephone = codec::GetString(bytes, at::kTelephone, 14);
  r.Street = codec::GetString(bytes, at::kStreet, 25);
  r.CityStateZip = codec::GetString(bytes, at::kCityStateZip, 25);
  r.ScreenType = codec::GetU8(bytes, at::kScreenType);
  return r;
}

void EncodeUserRecord(const UserRecord& r, UserRecordBytes bytes) {
  PutChangedString(bytes, at::kName, 26, r.Name);
  codec::PutU8(bytes, at::kAccessLevel, r.AccessLevel);
  codec::PutU32(bytes, at::kLastCallDay, r.LastCallDay);
  codec::PutU16(bytes, at::kUserNumber, r.UserNumber);
  codec::PutU8(bytes, at::kActive, r.Active);
  codec::PutU8(bytes, at::kHotKeys, r.HotKeys);
  codec::PutU8(bytes, at::kNovice, r.Novice);
  PutChangedString(bytes, at::kLastCallText, 14, r.LastCallText);
  codec::PutU16(bytes, at::kLastReadMessage, r.LastReadMessage);
  PutChangedString(bytes, at::kPassword, 14, r.Password);
  PutChangedString(bytes, at::kClearScreenChars, 4, r.ClearScreenChars);
  codec::PutU8(bytes, at::kBackspaceChar, r.BackspaceChar);
  codec::PutU8(bytes, at::kLineFeedChar, r.LineFeedChar);
  codec::PutS16(bytes, at::kUploads, r.Uploads);
  codec::PutS16(bytes, at::kDownloads, r.Downloads);
  codec::PutS16(bytes, at::kMinutesToday, r.MinutesToday);
  codec::PutU8(bytes, at::kReserved, r.Reserved);
  codec::PutU8(bytes, at::kPromptBell, r.PromptBell);
  PutChangedString(bytes, at::kTelephone, 14, r.Telephone);
  PutChangedString(bytes, at::kStreet, 25, r.Street);
  PutChangedString(bytes, at::kCityStateZip, 25, r.CityStateZip);
  codec::PutU8(bytes, at::kScreenType, r.ScreenType);
}

uint16_t FindUser(Board& board, std::string_view name) {
  UserFileState& users = board.users;
  return SearchIndexed(board, [&](const UserIndex& index) -> std::optional<uint32_t> {
    for (uint32_t p = NextPositionNamed(index, name, 0); p != 0;
         p = NextPositionNamed(index, name, p)) {
      if (!ReadRecordAt(board, p, users.buffer)) return std::nullopt;
      users.buffer_read = true;
      if (IsActive(users.buffer) && codec::GetString(users.buffer, at::kName, 26) == name) return p;
      // Another name of the same hash, or an index that is out of date.
      if (!IndexAgrees(index, p, users.buffer)) return std::nullopt;
    }
    return 0;
  });
}

uint16_t FindInactiveSlot(Board& board) {
  UserFileState& users = board.users;
  return SearchIndexed(board, [&](const UserIndex& index) -> std::optional<uint32_t> {
    const uint32_t p = FirstInactivePosition(index);
    if (p == 0) return 0;
    if (!ReadRecordAt(board, p, users.buffer) || IsActive(users.buffer)) return std::nullopt;
    users.buffer_read = true;
    return p;
  });
}

uint16_t FindFreeUserSlot(Board& board) {
  const uint16_t slot = FindUser(board, kFreeSlotName);
  if (slot != 0) return slot;
  // A user number is 16 bits: past record 65,535 there is no position a
  // record could be written at and found by again.
  const uint32_t records = UserFile(board).RecordCount(kUserRecordSize);
  return records < kMaxUserNumber ? static_cast<uint16_t>(records + 1) : 0;
}

bool UserFileFull(Board& board) {
  return FindInactiveSlot(board) == 0 && FindFreeUserSlot(board) == 0;
}

UserRecord WithCallSettings(const CallState& call, UserRecord r) {
  r.Name = CutTo(call.CallerName, 26);
  r.AccessLevel = call.AccessLevel;
  r.HotKeys = call.HotKeys ? 1 : 0;
  r.Novice = call.ExpertMode ? 0 : 255;
  r.LastReadMessage = call.LastReadMessage;
  r.Password = CutTo(call.Password, 14);
  r.ClearScreenChars = CutTo(call.ClearScreenChars, 4);
  r.BackspaceChar = call.BackspaceChar;
  r.LineFeedChar = call.LineFeedChar;
  r.Uploads = call.UploadCount;
  r.Downloads = call.DownloadCount;
  r.PromptBell = call.PromptBell ? 1 : 0;
  r.Telephone = CutTo(call.Telephone, 14);
  r.Street = CutTo(call.Street, 25);
  r.CityStateZip = CutTo(call.CityStateZip, 25);
  r.ScreenType = call.ScreenType;
  return r;
}

bool SaveUser(Board& board) {
  CallState& call = board.call;
  // After the exit key the caller's record is not saved.
  if (board.Ending) return false;
  UpdateCallClock(board, 2);
  CallerColour(board, 'Y');
  if (call.UserNumber == 0) call.UserNumber = FindInactiveSlot(board);
  if (call.UserNumber == 0) call.UserNumber = FindFreeUserSlot(board);
  if (call.UserNumber == 0) return false;
  call.LastCallDay = DayNumber(board.date.Month, board.date.Day, board.date.Year);

  // The stored record at the position is the base, so that its reserved
  // byte and the bytes after its texts stay; a new position starts from 0.
  UserFileState& users = board.users;
  if (!ReadRecordAt(board, call.UserNumber, users.buffer)) users.buffer.fill(0);
  users.buffer_read = true;
  UserRecord r = WithCallSettings(call, DecodeUserRecord(users.buffer));
  r.LastCallDay = call.LastCallDay;
  r.UserNumber = call.UserNumber;
  r.Active = 1;
  r.LastCallText = CutTo(DateTimeText(board), 14);
  r.MinutesToday = static_cast<int16_t>(static_cast<uint16_t>(call.MinutesToday) +
                                        static_cast<uint16_t>(call.MinutesThisCall));
  EncodeUserRecord(r, users.buffer);
  // A record the disk has no room for stays with the call: the next save, at
  // the latest the call's end, tries again.
  return StoreRecordAt(board, call.UserNumber, users.buffer,
                       CutTo(call.CallerName, 26) + " NOT SAVED");
}

void LoadUserIntoCall(Board& board) {
  const UserRecord r = DecodeUserRecord(board.users.buffer);
  CallState& call = board.call;
  call.Password = r.Password;
  call.Telephone = r.Telephone;
  call.Street = r.Street;
  call.CityStateZip = r.CityStateZip;
  call.ExpertMode = r.Novice == 0;
  call.AccessLevel = r.AccessLevel;
  call.ClearScreenChars = r.ClearScreenChars;
  call.LastCallDay = static_cast<uint16_t>(r.LastCallDay & 0xFFFF);
  call.DownloadCount = r.Downloads;
  call.UploadCount = r.Uploads;
  call.MinutesToday = r.MinutesToday;
  call.BackspaceChar = r.BackspaceChar;
  call.LineFeedChar = r.LineFeedChar;
  call.PromptBell = r.PromptBell != 0;
  call.HotKeys = r.HotKeys != 0;
  call.ScreenType = r.ScreenType;
  call.LastReadMessage = r.LastReadMessage;
}

std::string NameOf(std::string_view answer) {
  const size_t first = answer.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  answer = answer.substr(first, answer.find_last_not_of(' ') - first + 1);
  std::string name = CutTo(UpperCase(answer), 26);
  while (!name.empty() && name.back() == ' ')
    name.pop_back();
  return name;
}

uint16_t AskUserName(Board& board, std::string_view prompt) {
  UserFileState& users = board.users;
  users.EmptyAnswer = false;
  users.QuestionAnswer = false;
  const std::string answer = NameOf(PromptLine(board, prompt, kLongestLine, true));
  if (answer.empty()) users.EmptyAnswer = true;
  if (answer == "?") users.QuestionAnswer = true;
  if (answer.empty() || answer == "?") return 0;
  return FindUser(board, answer);
}

std::string ReadUserName(Board& board, uint16_t user_number) {
  std::array<uint8_t, kUserRecordSize> own{};
  if (!ReadRecordAt(board, user_number, own)) return {};
  return codec::GetString(own, at::kName, 26);
}

uint8_t ReadUserLevel(Board& board, uint16_t user_number) {
  std::array<uint8_t, kUserRecordSize> own{};
  if (!ReadRecordAt(board, user_number, own)) return 0;
  return codec::GetU8(own, at::kAccessLevel);
}

bool ReadUserRecord(Board& board, uint32_t position, UserRecord& record) {
  std::array<uint8_t, kUserRecordSize> own{};
  if (!ReadRecordAt(board, position, own)) return false;
  record = DecodeUserRecord(own);
  return true;
}

bool WriteUserRecord(Board& board, uint32_t position, const UserRecord& record) {
  if (position == 0 || board.Ending) return true;
  std::array<uint8_t, kUserRecordSize> own{};
  ReadRecordAt(board, position, own);
  EncodeUserRecord(record, own);
  return StoreRecordAt(board, position, own, CutTo(record.Name, 26) + " NOT SAVED");
}

bool ChangeUserRecords(Board& board,
                       const std::function<bool(uint32_t position, UserRecord& record)>& change) {
  UserFileState& users = board.users;
  platform::DosFile& source = UserFile(board);
  const uint64_t size = source.Size();
  const uint64_t whole = size / kUserRecordSize * kUserRecordSize;
  const std::string temp = users.path + ".NEW";
  platform::DosFile copy;
  // Bytes of the user file from `from` to `to` into the copy, as they are.
  std::vector<uint8_t> block(kBlockRecords * kUserRecordSize);
  const auto copy_as_stored = [&](uint64_t from, uint64_t to) {
    while (from < to) {
      const size_t n = source.ReadAt(
          from, std::span<uint8_t>(block.data(), std::min<uint64_t>(block.size(), to - from)));
      if (n == 0) break;
      copy.Write({reinterpret_cast<const char*>(block.data()), n});
      from += n;
    }
  };
  std::vector<uint8_t> records(kBlockRecords * kUserRecordSize);
  for (uint64_t at = 0; at < whole;) {
    const size_t n = source.ReadAt(
        at, std::span<uint8_t>(records.data(), std::min<uint64_t>(records.size(), whole - at)));
    if (n < kUserRecordSize) break;
    const size_t count = n / kUserRecordSize;
    bool changed = false;
    for (size_t k = 0; k < count; ++k) {
      const UserRecordBytes bytes(records.data() + k * kUserRecordSize, kUserRecordSize);
      UserRecord record = DecodeUserRecord(bytes);
      const uint32_t position = static_cast<uint32_t>(at / kUserRecordSize + k + 1);
      if (!change(position, record)) continue;
      EncodeUserRecord(record, bytes);
      changed = true;
    }
    if (changed && !copy.IsOpen()) {
      // The first change: the copy begins with the records before it.
      if (!copy.Open(temp, platform::DosFile::Mode::kCreate)) {
        if (!platform::IsDiskFull(errno)) platform::FileErrorStop(temp, "create");
        return UsersNotChanged(board);
      }
      copy.RestrictToOwner();
      copy_as_stored(0, at);
    }
    if (copy.IsOpen())
      copy.Write({reinterpret_cast<const char*>(records.data()), count * kUserRecordSize});
    at += count * kUserRecordSize;
  }
  if (!copy.IsOpen()) return true;
  copy_as_stored(whole, size);
  if (board.Ending) {
    copy.Close();
    platform::TryEraseFile(temp);
    return true;
  }
  copy.Sync();
  copy.Close();
  if (copy.DiskFull()) {
    platform::TryEraseFile(temp);
    return UsersNotChanged(board);
  }
  source.Close();
  // Read from the new file at the next search.
  ForgetUserIndex(users.index);
  if (!platform::ReplaceFileWith(temp, users.path)) return UsersNotChanged(board);
  return true;
}

uint32_t UserRecordCount(Board& board) {
  return UserFile(board).RecordCount(kUserRecordSize);
}

void CloseUserFile(Board& board) {
  board.users.file.Close();
}
