// The searches of the user file by name and for a free position, through the
// index the board keeps of it, against a reading of the whole file as it
// stands on the disk: after every kind of write the board makes (a new user,
// a record saved again, a rename, a level or active change, a batch of
// changes), after writes by another program behind the board's back, and over
// the calls of a run.
#include "core/user_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/user_records.h"
#include "tests/core/bare_board.h"

namespace {

// Two names whose hashes in the index are the same, so one bucket's chain
// holds both and only the record read back tells them apart.
constexpr std::string_view kSameHashA = "CALLER 139599";
constexpr std::string_view kSameHashB = "CALLER 322382";

const std::vector<std::string> kNames = {"ANN LEE",  "BOB",    std::string(kSameHashA),
                                         "***",      "CAT",    std::string(kSameHashB),
                                         "ANN LEE ", "ann lee"};

std::string RecordBytes(const UserRecord& r) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  EncodeUserRecord(r, bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

UserRecord Named(std::string name, uint8_t active, uint8_t level = 5) {
  UserRecord r;
  r.Name = std::move(name);
  r.Active = active;
  r.AccessLevel = level;
  r.Password = "PASS";
  return r;
}

// What the searches must give, read from the file's bytes in order.
struct FromTheFile {
  std::vector<std::string> records;
  explicit FromTheFile(const std::string& bytes) {
    for (size_t at = 0; at + kUserRecordSize <= bytes.size(); at += kUserRecordSize)
      records.push_back(bytes.substr(at, kUserRecordSize));
  }
  UserRecord At(size_t i) const {
    return DecodeUserRecord(
        ConstUserRecordBytes(reinterpret_cast<const uint8_t*>(records[i].data()), kUserRecordSize));
  }
  uint16_t Find(std::string_view name) const {
    for (size_t i = 0; i < records.size() && i < kMaxUserNumber; ++i)
      if (At(i).Active != 0 && At(i).Name == name) return static_cast<uint16_t>(i + 1);
    return 0;
  }
  uint16_t Inactive() const {
    for (size_t i = 0; i < records.size() && i < kMaxUserNumber; ++i)
      if (At(i).Active == 0) return static_cast<uint16_t>(i + 1);
    return 0;
  }
  uint16_t Free() const {
    if (const uint16_t stars = Find("***")) return stars;
    return records.size() < kMaxUserNumber ? static_cast<uint16_t>(records.size() + 1) : 0;
  }
};

struct IndexedBoard : BareBoard {
  IndexedBoard() { board.users.path = dir.File("USERIDS.BBS"); }
  ~IndexedBoard() { CloseUserFile(board); }
  std::string File() const { return dir.Read("USERIDS.BBS"); }

  // Every search gives what the file on the disk gives; a record found is the
  // one in the record buffer.
  void ExpectSearchesAgree(const std::string& step) {
    const FromTheFile file(File());
    for (const std::string& name : kNames) {
      const uint16_t found = FindUser(board, name);
      EXPECT_EQ(found, file.Find(name)) << step << ": FindUser(\"" << name << "\")";
      if (found != 0 && found == file.Find(name)) {
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(board.users.buffer.data()), kUserRecordSize),
            file.records[found - 1u])
            << step << ": the record buffer after FindUser(\"" << name << "\")";
      }
    }
    EXPECT_EQ(FindInactiveSlot(board), file.Inactive()) << step << ": FindInactiveSlot";
    EXPECT_EQ(FindFreeUserSlot(board), file.Free()) << step << ": FindFreeUserSlot";
  }

  // Another program's write of one record, at a later moment than the
  // board's last write (its time stamp moves on).
  void WriteBehindTheBoard(uint32_t position, const UserRecord& r) {
    {
      std::fstream f(dir.File("USERIDS.BBS"), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>((position - 1) * kUserRecordSize));
      f << RecordBytes(r);
    }
    ++stamp;
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    utimensat(AT_FDCWD, dir.File("USERIDS.BBS").c_str(), times, 0);
  }
  time_t stamp = 700'000'000;
};

TEST(UserIndex, SearchesAgreeWithTheFileThroughEveryKindOfWrite) {
  IndexedBoard b;
  b.dir.Write("USERIDS.BBS", RecordBytes(Named("ANN LEE", 0)) + RecordBytes(Named("BOB", 1)) +
                                 RecordBytes(Named("ANN LEE", 1)) +
                                 RecordBytes(Named(std::string(kSameHashA), 1)));
  b.ExpectSearchesAgree("the file as it was laid out");
  std::mt19937 random(33);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int step = 1; step <= 600 && !::testing::Test::HasFailure(); ++step) {
    const uint32_t records = UserRecordCount(b.board);
    const uint32_t position = static_cast<uint32_t>(pick(records + 1) + 1);
    const std::string name = kNames[pick(kNames.size())];
    const uint8_t active = pick(3) == 0 ? 0 : 1;
    std::string what;
    switch (pick(7)) {
      case 0: {  // a new user's record, at the position the board gives
        b.board.call = CallState{};
        b.board.call.LocalCall = true;
        b.board.call.CallerName = name;
        b.board.call.AccessLevel = 1;
        SaveUser(b.board);
        what = "a new user saved at " + std::to_string(b.board.call.UserNumber);
        break;
      }
      case 1: {  // the caller's own record saved again under another name
        if (position > records) continue;
        b.board.call = CallState{};
        b.board.call.LocalCall = true;
        b.board.call.UserNumber = static_cast<uint16_t>(position);
        b.board.call.CallerName = name;
        SaveUser(b.board);
        what = "record " + std::to_string(position) + " saved as " + name;
        break;
      }
      case 2: {  // the user editor's rename, level or active change
        UserRecord r;
        if (!ReadUserRecord(b.board, position, r)) r = Named(name, 1);
        r.Name = pick(2) == 0 ? name : r.Name;
        r.AccessLevel = static_cast<uint8_t>(pick(10));
        r.Active = active;
        WriteUserRecord(b.board, position, r);
        what = "record " + std::to_string(position) + " written as " + r.Name + " active " +
               std::to_string(active);
        break;
      }
      case 3: {  // a purge or restore of some records
        ChangeUserRecords(b.board, [&](uint32_t, UserRecord& r) {
          if (pick(3) != 0) return false;
          r.Active = r.Active == 0 ? 1 : 0;
          return true;
        });
        what = "a batch of active changes";
        break;
      }
      case 4: {  // another program writes a record
        if (position > records) continue;
        b.WriteBehindTheBoard(position, Named(name, active));
        what = "record " + std::to_string(position) + " written behind the board as " + name;
        break;
      }
      case 5:  // the call ends
        CloseUserFile(b.board);
        what = "the user file closed";
        break;
      default: {  // the file put back from a copy between calls
        CloseUserFile(b.board);
        const std::string kept = b.File();
        b.dir.Write("USERIDS.COPY", kept + RecordBytes(Named(name, active)));
        std::rename(b.dir.File("USERIDS.COPY").c_str(), b.dir.File("USERIDS.BBS").c_str());
        what = "the file replaced by a copy with " + name + " appended";
        break;
      }
    }
    b.ExpectSearchesAgree("step " + std::to_string(step) + ", " + what);
  }
}

TEST(UserIndex, NamesOfTheSameHashAreToldApartByTheirRecords) {
  IndexedBoard b;
  b.dir.Write("USERIDS.BBS", RecordBytes(Named(std::string(kSameHashB), 1)) +
                                 RecordBytes(Named(std::string(kSameHashA), 1)) +
                                 RecordBytes(Named(std::string(kSameHashB), 1)));
  EXPECT_EQ(FindUser(b.board, kSameHashA), 2);
  EXPECT_EQ(FindUser(b.board, kSameHashB), 1);
  WriteUserRecord(b.board, 1, Named(std::string(kSameHashB), 0));
  EXPECT_EQ(FindUser(b.board, kSameHashB), 3);
  EXPECT_EQ(FindUser(b.board, kSameHashA), 2);
}

// A file of more records than a user number can name: the searches end at
// the last one a number can name, and writes past it change nothing they
// give.
TEST(UserIndex, RecordsPastTheLastUserNumberAreNeverFound) {
  IndexedBoard b;
  std::string bytes;
  for (uint32_t n = 1; n <= kMaxUserNumber; ++n)
    bytes += RecordBytes(Named("CALLER " + std::to_string(n), 1));
  bytes += RecordBytes(Named("BEYOND", 0)) + RecordBytes(Named("***", 1));
  b.dir.Write("USERIDS.BBS", bytes);
  EXPECT_EQ(FindUser(b.board, "CALLER 65535"), kMaxUserNumber);
  EXPECT_EQ(FindUser(b.board, "***"), 0);
  EXPECT_EQ(FindInactiveSlot(b.board), 0);
  EXPECT_EQ(FindFreeUserSlot(b.board), 0);
  WriteUserRecord(b.board, kMaxUserNumber + 1, Named("BEYOND", 1));
  EXPECT_EQ(FindUser(b.board, "BEYOND"), 0);
  WriteUserRecord(b.board, 40'000, Named("CALLER 40000", 0));
  EXPECT_EQ(FindUser(b.board, "CALLER 40000"), 0);
  EXPECT_EQ(FindInactiveSlot(b.board), 40'000);
}

}  // namespace
