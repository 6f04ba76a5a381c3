/*
 * Queues keys under a lock and hands them out byte by byte through ReadKey or whole through
 * TakeKey. Changes to the queue or to a half-read extended key refresh an atomic count, which
 * KeyWaiting and Waiting read without the lock.
 */
#include "platform/pc/keyboard.h"

#include "platform/pc/wake_event.h"

namespace platform {

void Keyboard::SetSource(KeySource* source) {
  source_.store(source);
}

void Keyboard::Push(uint8_t character, uint8_t scan_code) {
  std::lock_guard lock(mutex_);
  if (keys_.size() < kCapacity) keys_.push_back({character, scan_code});
  CountLocked();
}

void Keyboard::CountLocked() {
  // A half-read extended key has left the queue but still counts: F1 alone gives 1, still 1 after
  // its 0 is read, and 0 after 0x3B.
  waiting_.store(keys_.size() + (scan_pending_ ? 1 : 0));
}

void Keyboard::Poll() {
  if (KeySource* source = source_.load()) source->PollKeys();
}

bool Keyboard::KeyWaiting() {
  Poll();
  return waiting_.load() != 0;
}

uint8_t Keyboard::ReadKey() {
  // Polled before the lock is taken, since a source that calls Push needs the same non-recursive
  // mutex.
  Poll();
  std::lock_guard lock(mutex_);
  if (scan_pending_) {
    scan_pending_ = false;
    CountLocked();
    return pending_scan_;
  }
  if (keys_.empty()) return 0;
  const Entry e = keys_.front();
  keys_.pop_front();
  if (e.character == 0) {
    scan_pending_ = true;
    pending_scan_ = e.scan_code;
  }
  CountLocked();
  TellRoomLocked();
  return e.character;
}

void Keyboard::Flush() {
  std::lock_guard lock(mutex_);
  keys_.clear();
  scan_pending_ = false;
  CountLocked();
  TellRoomLocked();
}

bool Keyboard::PushWhenRoom(uint8_t character, uint8_t scan_code) {
  std::lock_guard lock(mutex_);
  if (keys_.size() >= kCapacity) {
    room_wanted_ = room_fd_ >= 0;
    return false;
  }
  keys_.push_back({character, scan_code});
  CountLocked();
  return true;
}

void Keyboard::SetRoomWatch(int event_fd) {
  std::lock_guard lock(mutex_);
  room_fd_ = event_fd;
  room_wanted_ = false;
}

void Keyboard::TellRoomLocked() {
  if (!room_wanted_) return;
  // One signal answers a refused push; later removals stay silent until PushWhenRoom is refused
  // again.
  room_wanted_ = false;
  SignalWake(room_fd_);
}

bool Keyboard::TakeKey(uint8_t& character, uint8_t& scan_code) {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return false;
  character = keys_.front().character;
  scan_code = keys_.front().scan_code;
  keys_.pop_front();
  CountLocked();
  TellRoomLocked();
  return true;
}

size_t Keyboard::Waiting() {
  return waiting_.load();
}

size_t Keyboard::Room() {
  std::lock_guard lock(mutex_);
  return kCapacity - keys_.size();
}

}  // namespace platform
