// USERIDS.BBS, read one 152-byte record at a time through the board's own
// field table: texts longer than their fields, levels and screen types the
// board cannot use, and active users of one name (only the first can log on).
#include <cerrno>
#include <string>

#include "check/board_check.h"
#include "core/record_codec.h"
#include "core/user_records.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr std::string_view kFreeSlotName = "***";

}  // namespace

// The field checks are independent, so one record can give several reports. The name check comes
// last because it can return early. It relies on first_of_name, which is kept between calls, so
// records must be passed in file order for the first holder of a name to be the one remembered.
void UserCheck::Record(uint32_t position, std::span<const uint8_t, kUserRecordSize> bytes,
                       CheckReport& report) {
  const UserRecord user = DecodeUserRecord(bytes);
  const std::string about = Shown(user.Name);
  const auto add = [&](std::string_view field, std::string text) {
    report.Add(AtRecord(file, position, about, std::string(field), std::move(text)));
  };
  for (const UserStringField& f : kUserStringFields) {
    // The length comes from the raw bytes, not from the decoded user. A length equal to the
    // capacity passes: for a field of 25, 25 is accepted and 26 is reported.
    const uint8_t length = codec::GetU8(bytes, f.at);
    if (length > f.capacity) {
      add(f.field, "the length byte says " + std::to_string(length) +
                       ", but the field holds at most " + std::to_string(f.capacity) +
                       " characters");
    }
  }
  if (user.AccessLevel > 9) {
    add("access level", std::to_string(user.AccessLevel) + " is outside 0 to 9");
  }
  if (user.ScreenType < 1 || user.ScreenType > 3) {
    add("screen type", std::to_string(user.ScreenType) + " is outside 1 to 3");
  }
  // Inactive and free records have had their fields checked by now, but they never enter the name
  // map, so they cannot make a later active user look like a duplicate.
  if (user.Active == 0 || user.Name == kFreeSlotName) return;
  // emplace leaves an existing entry alone, so the lowest position stays: if records 3, 7 and 12
  // share a name, 7 and 12 are both reported against 3.
  const auto [first, is_first] = first_of_name.emplace(user.Name, position);
  if (!is_first) {
    add("name", "record " + std::to_string(first->second) +
                    " is an active user of the same name, so this one can never log on");
  }
}

void UserCheck::Size(uint64_t size_bytes, CheckReport& report) const {
  // A file of 400 bytes holds two records (304 bytes) and leaves a tail of 96. An empty file
  // leaves 0 and is not reported.
  const uint64_t tail = size_bytes % kUserRecordSize;
  if (tail == 0) return;
  report.Add(InFile(file, "",
                    "the file is " + std::to_string(size_bytes) +
                        " bytes, not a whole number of 152-byte records: the last " +
                        std::to_string(tail) +
                        " bytes are no record, and the next new user is written over them"));
}

void CheckUsers(CheckedBoard& board, CheckReport& report) {
  UserCheck check;
  check.file = board.config.USERDRV + std::string(kUserFileName);
  const std::string path = board.Host(check.file);
  if (!platform::PathExists(path)) {  // the board creates it empty
    board.user_records = 0;
    return;
  }
  platform::DosFile file;
  // A failure here leaves board.user_records unset by this check, unlike a missing file, which
  // counts as 0 records.
  if (!platform::FileExists(path) || !file.Open(path, platform::DosFile::Mode::kRead)) {
    report.Unreadable(InFile(check.file, "", CannotRead(path, errno)));
    return;
  }
  check.Size(file.Size(), report);
  // One record after the other from the start: a short tail is no record.
  std::array<uint8_t, kUserRecordSize> bytes{};
  uint32_t position = 0;
  while (file.Read(bytes) == kUserRecordSize) {
    // Counted before the call, so the first record is number 1; after the loop the same variable
    // is the number of whole records.
    ++position;
    check.Record(position, bytes, report);
  }
  board.user_records = position;
  if (position > kMaxUserNumber) {
    report.Add(InFile(check.file, "",
                      "the file holds " + std::to_string(position) +
                          " records, but user numbers stop at 65535: the board never reaches the " +
                          std::to_string(position - kMaxUserNumber) + " past them"));
  }
}
