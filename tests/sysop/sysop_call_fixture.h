// Call scripts for the sysop's maintenance: the message base's call fixture
// (a line open to a caller, one operation run on the board's thread) with
// user records of any shape, read back field by field afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/user_records.h"
#include "tests/messages/message_call_fixture.h"

// The prompt that ends every pass of the user editor and of the sysop menu.
inline const std::string kSelect = " Select Option or Press (ENTER) To Exit: ";

// An active user stored at its position, with every text field filled.
inline UserRecord StoredUser(std::string name, uint8_t level, uint16_t position) {
  UserRecord r;
  r.Name = std::move(name);
  r.AccessLevel = level;
  r.LastCallDay = 7700;  // 26 January 1993
  r.UserNumber = position;
  r.Active = 1;
  r.HotKeys = 1;
  r.Novice = 255;
  r.LastCallText = "1-26-93 10:5";
  r.LastReadMessage = 4;
  r.Password = "SECRET";
  r.ClearScreenChars = "\x1b[2J";
  r.Uploads = 3;
  r.Downloads = 7;
  r.MinutesToday = 20;
  r.Telephone = "555-222-3333";
  r.Street = "2 ELM ST";
  r.CityStateZip = "OAKTOWN, CA 94601";
  r.ScreenType = 2;
  return r;
}

inline std::string RecordBytes(const UserRecord& r) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  EncodeUserRecord(r, bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct SysopCall : MessageCall {
  // USERIDS.BBS holds these records, in order.
  void Records(const std::vector<UserRecord>& records) {
    std::string bytes;
    for (const UserRecord& r : records)
      bytes += RecordBytes(r);
    h.dir().Write("USERIDS.BBS", bytes);
  }
  std::string UserFile() { return h.dir().Read("USERIDS.BBS"); }
  // The stored record at a position (1-based).
  UserRecord Stored(uint16_t position) {
    const std::string file = UserFile();
    std::array<uint8_t, kUserRecordSize> bytes{};
    const size_t at = (position - 1u) * kUserRecordSize;
    if (file.size() >= at + kUserRecordSize) {
      for (size_t i = 0; i < kUserRecordSize; ++i)
        bytes[i] = static_cast<uint8_t>(file[at + i]);
    }
    return DecodeUserRecord(bytes);
  }
  // Answers each prompt in turn with its keys (what was shown is taken as
  // Since takes it).
  void Play(const std::vector<std::pair<std::string, std::string>>& steps) {
    for (const auto& [prompt, keys] : steps) {
      Since(prompt);
      Type(keys);
    }
  }
  // What the caller got since the last call of Since (or the start), once
  // the text has come.
  std::string Since(std::string_view until) {
    h.Expect(until);
    const std::string all = h.AllOutput();
    const size_t end = all.find(until, mark_) + until.size();
    const std::string got = all.substr(mark_, end - mark_);
    mark_ = end;
    return got;
  }

 private:
  size_t mark_ = 0;
};
