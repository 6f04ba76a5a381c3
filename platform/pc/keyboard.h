// The PC BIOS keyboard buffer: (character, scan code) pairs in arrival order.
// Reading works as the DOS console read does: a key with character 0 (a
// function or Alt key) is read as two bytes, 0 and then its scan code.
// Keys are put in by the console terminal or by a test; both may run on
// another thread than the board, so every change takes the lock. The board
// asks whether a key waits far more often than one comes (before every block
// of a screen), so that question reads a count the changes keep, without the
// lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

namespace platform {

// PC scan codes of the keys the board acts on.
namespace scan {
inline constexpr uint8_t kAltT = 0x14;
inline constexpr uint8_t kAltD = 0x20;
inline constexpr uint8_t kAltX = 0x2D;
inline constexpr uint8_t kAltC = 0x2E;
inline constexpr uint8_t kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kBackspace = 0x0E;
}  // namespace scan

// Something that feeds the buffer when the board looks at it (the console
// terminal reads the real keyboard then, on the board's own thread).
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual void PollKeys() = 0;
};

class Keyboard {
 public:
  // The BIOS buffer holds 15 keys; more are dropped, as the BIOS beeps and drops them.
  static constexpr size_t kCapacity = 15;

  void SetSource(KeySource* source);
  void Push(uint8_t character, uint8_t scan_code);
  // A function or Alt key: character 0 and its scan code.
  void PushExtended(uint8_t scan_code) { Push(0, scan_code); }
  bool KeyWaiting();
  // The next byte: the character, or 0 and then the scan code for an extended
  // key. 0 when nothing waits (callers test KeyWaiting first).
  uint8_t ReadKey();
  // FlushLocalKeys: the buffer's tail set to its head.
  void Flush();
  // A key from another keyboard (an attached console), put in only when the
  // buffer has room: false when it is full, and then the room watch's eventfd
  // is signalled once the board has taken a key, so the key can wait where
  // it came from instead of being dropped.
  bool PushWhenRoom(uint8_t character, uint8_t scan_code);
  // The eventfd the room watch signals; -1 for none.
  void SetRoomWatch(int event_fd);
  // The next whole key, character and scan code, as it was put in; false when
  // none waits (an attached console hands its keys on this way).
  bool TakeKey(uint8_t& character, uint8_t& scan_code);
  size_t Waiting();
  // How many more keys the buffer holds.
  size_t Room();
  // The source is gone for good (the console terminal hung up): no key will
  // come again, and whatever waits for one at the console stops waiting.
  void SetSourceLost() { source_lost_.store(true); }
  bool SourceLost() const { return source_lost_.load(); }

 private:
  struct Entry {
    uint8_t character;
    uint8_t scan_code;
  };
  void Poll();
  // Sets the count of waiting bytes from the buffer; under the lock.
  void CountLocked();
  // Signals the room watch, when it waits, now that a key has gone.
  void TellRoomLocked();

  std::mutex mutex_;
  std::deque<Entry> keys_;
  bool scan_pending_ = false;  // the 0 of an extended key was read, its scan code is next
  uint8_t pending_scan_ = 0;
  int room_fd_ = -1;
  bool room_wanted_ = false;
  std::atomic<size_t> waiting_{0};
  std::atomic<KeySource*> source_{nullptr};
  std::atomic<bool> source_lost_{false};
};

}  // namespace platform
