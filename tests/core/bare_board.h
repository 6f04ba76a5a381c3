// A board without a call cycle for the terminal layer's tests: the virtual
// clock running freely, a local call (so the carrier is up), and a console
// keyboard fed from a script one key at a time, as a sysop types.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "app/board_layers.h"
#include "core/board.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/harness/temp_dir.h"

// Hands the keyboard the script's next key when its buffer is empty and the
// board has waited since the last key (so keys arrive while the board waits
// for them, not while it writes); a key may be held back until the virtual
// clock reaches a given time.
class ScriptedKeys final : public platform::KeySource {
 public:
  ScriptedKeys(platform::Keyboard& keyboard, platform::VirtualClock& clock)
      : keyboard_(keyboard), clock_(clock) {}
  void Type(std::string_view text, uint64_t not_before_ms = 0) {
    for (char c : text)
      keys_.push_back({static_cast<uint8_t>(c), 0, not_before_ms});
  }
  void FunctionKey(uint8_t scan_code) { keys_.push_back({0, scan_code, 0}); }
  size_t Left() const { return keys_.size(); }
  void PollKeys() override {
    if (keys_.empty() || keyboard_.Waiting() > 0) return;
    const uint64_t now = clock_.MonotonicMs();
    if (now <= last_key_ms_ || now < keys_.front().not_before_ms) return;
    last_key_ms_ = now;
    keyboard_.Push(keys_.front().character, keys_.front().scan_code);
    keys_.pop_front();
  }

 private:
  struct Key {
    uint8_t character;
    uint8_t scan_code;
    uint64_t not_before_ms;
  };
  platform::Keyboard& keyboard_;
  platform::VirtualClock& clock_;
  std::deque<Key> keys_;
  uint64_t last_key_ms_ = 0;
};

struct BareBoard {
  explicit BareBoard(platform::DosDateTime start = {1993, 3, 5, 5, 9, 7, 0, 0})
      : clock(start), board({clock, screen, keyboard, machine, printer}, dir.path()) {
    clock.SetRunning(true);
    keyboard.SetSource(&keys);
    board.call.LocalCall = true;
    ConnectBoardLayers(board);
  }
  ~BareBoard() { keyboard.SetSource(nullptr); }

  // The characters of a row of the local screen, trailing blanks dropped.
  std::string Row(int row) const {
    std::string text = screen.RowText(row);
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    return text;
  }

  TempDir dir;
  platform::VirtualClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  ScriptedKeys keys{keyboard, clock};
  Board board;
};
