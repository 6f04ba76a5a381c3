// A board in a local call on the virtual clock for the benchmarks of the
// sysop's work over big files: pauses cost no time, every text goes to the
// local screen, and the sysop's keys come from a script, then Enter for ever.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/board.h"
#include "core/user_records.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/harness/temp_dir.h"

namespace bench {

// Types the script's keys, then Enter for ever, one key each time the board
// has waited (virtual time has moved) since the last one, as a sysop types.
class SysopKeys final : public platform::KeySource {
 public:
  SysopKeys(platform::Keyboard& keyboard, platform::VirtualClock& clock)
      : keyboard_(keyboard), clock_(clock) {}
  void Script(std::string keys) {
    script_ = std::move(keys);
    next_ = 0;
  }
  void PollKeys() override {
    if (keyboard_.Waiting() > 0) return;
    const uint64_t now = clock_.MonotonicMs();
    if (now <= last_ms_) return;
    last_ms_ = now;
    keyboard_.Push(next_ < script_.size() ? static_cast<uint8_t>(script_[next_++]) : '\r', 0);
  }

 private:
  platform::Keyboard& keyboard_;
  platform::VirtualClock& clock_;
  std::string script_;
  size_t next_ = 0;
  uint64_t last_ms_ = 0;
};

struct LocalBoard {
  LocalBoard() : board({clock, screen, keyboard, machine, printer}, dir.path()) {
    clock.SetRunning(true);
    keyboard.SetSource(&keys);
    board.call.LocalCall = true;
    board.call.HotKeys = true;
    board.console.StatusWindow = false;
    board.users.path = dir.File("USERIDS.BBS");
  }
  ~LocalBoard() {
    CloseUserFile(board);
    keyboard.SetSource(nullptr);
  }
  TempDir dir;
  platform::VirtualClock clock{{1993, 3, 5, 5, 9, 7, 0, 0}};
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  SysopKeys keys{keyboard, clock};
  Board board;
};

// USERIDS.BBS of this many active callers named "CALLER n", the even-numbered
// of level 1 and the others of level 5.
inline std::string UserFile(int records) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(records) * kUserRecordSize);
  std::array<uint8_t, kUserRecordSize> record{};
  for (int n = 1; n <= records; ++n) {
    UserRecord r;
    r.Name = "CALLER NUMBER " + std::to_string(n);
    r.AccessLevel = n % 2 == 0 ? 1 : 5;
    r.LastCallDay = 7700;
    r.UserNumber = static_cast<uint16_t>(n);
    r.Active = 1;
    r.Password = "SECRET";
    r.Telephone = "555-000-0000";
    r.ScreenType = 1;
    EncodeUserRecord(r, record);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

}  // namespace bench
