// A bare board over a temporary directory in a local call (the carrier is up
// and the sysop's keyboard answers): records are put into the index or written
// as MESSAGES.BBS bytes, text files are laid out beside them, and keys are
// typed from a script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "core/user_records.h"
#include "messages/message_base.h"
#include "messages/message_record.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/harness/temp_dir.h"

struct MessageBoard {
  MessageBoard() : board({clock, screen, keyboard, machine, printer}, dir.path()) {
    clock.SetRunning(true);
    board.call.LocalCall = true;
    board.call.HotKeys = false;
    board.console.StatusWindow = false;
    // The BIOS buffer holds 15 keys, and a key waiting while the board writes
    // is swallowed: the script is typed one key at a time, when the buffer is
    // empty and the board polls for a key (its 2 ms steps, not its pauses).
    clock.AddAdvanceListener([this](uint64_t now_ms) {
      const bool polling = now_ms - last_advance_ms == 2;
      last_advance_ms = now_ms;
      if (polling && typed < script.size() && keyboard.Waiting() == 0) {
        keyboard.Push(static_cast<uint8_t>(script[typed++]), 0);
      }
    });
  }
  // Keys answered with Enter, as hot keys are off.
  void Type(std::string_view keys) { script += keys; }
  // Keys of the script not typed yet.
  std::string Untyped() const { return script.substr(typed); }
  std::string script;
  size_t typed = 0;
  uint64_t last_advance_ms = 0;
  TempDir dir;
  platform::VirtualClock clock{{1993, 3, 5, 5, 9, 7, 0, 0}};
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  Board board;

  // Appends a live record to the index.
  MessageRecord& Add(uint16_t number, std::string subject = "HELLO", int16_t sender = 1,
                     int16_t addressee = 0, uint8_t section = 1) {
    MessageIndex& index = board.messages.index;
    ++index.count;
    MessageRecord& m = index.slots[static_cast<size_t>(index.count)];
    m = MessageRecord{};
    m.Number = number;
    m.Sender = sender;
    m.Addressee = addressee;
    m.Subject = std::move(subject);
    m.Section = section;
    index.NextNumber = static_cast<uint16_t>(number + 1);
    return m;
  }

  // Every row of the local screen that holds text, in order.
  std::vector<std::string> ScreenLines() const {
    std::vector<std::string> lines;
    for (int row = 1; row <= 25; ++row) {
      std::string text = screen.RowText(row);
      while (!text.empty() && text.back() == ' ')
        text.pop_back();
      if (!text.empty()) lines.push_back(text);
    }
    return lines;
  }

  std::vector<uint16_t> Numbers() const {
    std::vector<uint16_t> numbers;
    const MessageIndex& index = board.messages.index;
    for (int p = 1; p <= index.count; ++p)
      numbers.push_back(index.slots[static_cast<size_t>(p)].Number);
    return numbers;
  }
  std::vector<std::string> Subjects() const {
    std::vector<std::string> subjects;
    const MessageIndex& index = board.messages.index;
    for (int p = 1; p <= index.count; ++p)
      subjects.push_back(index.slots[static_cast<size_t>(p)].Subject);
    return subjects;
  }
};

// The stored bytes of records, back to back.
inline std::string IndexBytes(const std::vector<MessageRecord>& records) {
  std::string bytes;
  for (const MessageRecord& r : records) {
    const MessageRecordBytes b = EncodeMessageRecord(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

// A caller with a user record, a board with three sections (the third
// private) and users written straight into USERIDS.BBS.
struct LocalCallBoard : MessageBoard {
  LocalCallBoard() {
    board.call.UserNumber = 1;
    board.call.AccessLevel = 5;
    board.config.TOTMESS = 3;
    board.config.PMSAREA = 3;
    board.config.MESSPRV = 5;
    board.config.MSDESCR[1] = "GENERAL";
    board.config.MSDESCR[2] = "TECH";
    board.config.MSDESCR[3] = "PRIVATE";
  }
  // Users 1..n with these names and levels.
  void Users(const std::vector<std::pair<std::string, uint8_t>>& users) {
    std::string bytes;
    uint16_t n = 0;
    for (const auto& [name, level] : users) {
      UserRecord r;
      r.Name = name;
      r.AccessLevel = level;
      r.UserNumber = ++n;
      r.Active = 1;
      std::array<uint8_t, kUserRecordSize> record{};
      EncodeUserRecord(r, record);
      bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    dir.Write("USERIDS.BBS", bytes);
  }
};
