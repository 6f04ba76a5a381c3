// Call scripts for the message base: a board whose line is open to a caller
// on the simulated modem, a fixture of users, index and text files, and one
// message operation run on the board's thread while the test plays the caller.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/board.h"
#include "core/user_records.h"
#include "messages/message_base.h"
#include "messages/message_record.h"
#include "platform/dos/dos_file.h"
#include "tests/harness/board_harness.h"

// What the caller sees of the terminal layer's pieces (a plain-ASCII caller
// whose clear-screen characters are a line feed).
namespace shown {
inline const std::string kClear = "\n\r";
inline const std::string kRule = std::string(78, '\xCD') + "\r\n";
inline std::string Line(std::string_view text) {
  return std::string(text) + "\r\n";
}
inline const std::string kBlank = " \r\n";
// An AskKey answered with a key: the prompt, then the line end.
inline std::string Asked(std::string_view prompt) {
  return std::string(prompt) + "\r\n";
}
// A PromptLine or AskNumber answered with typed text: the prompt, the echo, the line end.
inline std::string Answered(std::string_view prompt, std::string_view typed) {
  return std::string(prompt) + std::string(typed) + "\r\n";
}
inline std::string Header(std::string_view to, std::string_view from, std::string_view subject,
                          int number, std::string_view section, std::string_view date,
                          std::string_view status = "") {
  std::string out = kRule;
  out += Line("  To: " + std::string(to) + "   From: " + std::string(from) +
              "  Subject: " + std::string(subject));
  out += Line("  Message: #" + std::to_string(number) + "   Section: " + std::string(section) +
              "  Date: " + std::string(date));
  if (!status.empty()) out += Line(" " + std::string(status));
  out += kRule;
  return out;
}
inline const std::string kPlainPrompt = "Press Enter To Continue or (Q)uit .. (R)eply  -> ";
inline const std::string kManagePrompt =
    "Press Enter To Continue or (D)elete (M)ove (Q)uit (R)eply (S)ee Replies -> ";
}  // namespace shown

struct MessageCall {
  struct User {
    std::string name;
    uint8_t level;
  };

  MessageCall() { h.modem().SetCarrier(true); }

  // Users 1..n, active.
  void Users(const std::vector<User>& users) {
    std::string bytes;
    uint16_t n = 0;
    for (const User& u : users) {
      UserRecord r;
      r.Name = u.name;
      r.AccessLevel = u.level;
      r.UserNumber = ++n;
      r.Active = 1;
      r.Telephone = "555-000-000" + std::to_string(n);
      r.Street = std::to_string(n) + " MAIN ST";
      r.CityStateZip = "SPRINGFIELD";
      std::array<uint8_t, kUserRecordSize> record{};
      EncodeUserRecord(r, record);
      bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    h.dir().Write("USERIDS.BBS", bytes);
  }

  // A message in MESSAGES.BBS with its text file stamped 5 January 1993,
  // 14:07 (a text of nullptr leaves the file out).
  MessageRecord& Message(uint16_t number, int16_t sender, int16_t addressee, std::string subject,
                         uint8_t section, const char* text = "") {
    MessageRecord r;
    r.Number = number;
    r.Sender = sender;
    r.Addressee = addressee;
    r.Subject = std::move(subject);
    r.Section = section;
    records.push_back(r);
    if (text != nullptr) {
      h.dir().Write(MessageFileName(number), text);
      platform::SetFileStamp(h.dir().File(MessageFileName(number)),
                             platform::PackDosStamp(1993, 1, 5, 14, 7, 0));
    }
    return records.back();
  }

  // The caller on line: user number, level, last-read number.
  void Caller(uint16_t user, uint8_t level, uint16_t last_read = 0) {
    caller_user = user;
    caller_level = level;
    caller_last_read = last_read;
  }

  // Runs the operation on the board's thread once the line is open.
  void Run(std::function<void(Board&)> operation) {
    std::string index;
    for (const MessageRecord& r : records) {
      const MessageRecordBytes b = EncodeMessageRecord(r);
      index.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    if (!records.empty()) h.dir().Write("MESSAGES.BBS", index);
    h.StartWith([this, operation](Board& b) {
      if (!BoardHarness::OpenLine(b)) return 1;
      CallState& call = b.call;
      call.UserNumber = caller_user;
      call.CallerName = ReadUserName(b, caller_user);
      call.AccessLevel = caller_level;
      call.LastReadMessage = caller_last_read;
      call.ScreenType = 1;
      call.HotKeys = true;
      call.ExpertMode = true;
      call.LogonStamp = "3-5-93 9:7";
      b.console.StatusWindow = false;
      LoadMessageIndex(b);
      operation(b);
      return 0;
    });
  }

  // Types keys one at a time, each once the board waits for it: a key that
  // arrives while the board writes is swallowed, as on the real line.
  void Type(std::string_view keys) {
    for (char key : keys) {
      h.Send(std::string_view(&key, 1));
      h.Settle();
    }
  }
  // Answers each prompt in turn with its keys.
  void Play(const std::vector<std::pair<std::string, std::string>>& steps) {
    for (const auto& [prompt, keys] : steps) {
      if (!h.Expect(prompt)) return;
      Type(keys);
    }
  }

  // The message numbers whose headers the caller was shown, in order.
  std::vector<int> ShownNumbers() const {
    std::vector<int> numbers;
    const std::string out = h.AllOutput();
    const std::string mark = "  Message: #";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
      numbers.push_back(std::stoi(out.substr(at + mark.size())));
    }
    return numbers;
  }

  BoardHarness h;
  std::vector<MessageRecord> records;
  uint16_t caller_user = 1;
  uint8_t caller_level = 5;
  uint16_t caller_last_read = 0;
};
