#include "platform/pc/keyboard.h"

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
  return e.character;
}

void Keyboard::Flush() {
  std::lock_guard lock(mutex_);
  keys_.clear();
  scan_pending_ = false;
  CountLocked();
}

size_t Keyboard::Waiting() {
  return waiting_.load();
}

size_t Keyboard::Room() {
  std::lock_guard lock(mutex_);
  return kCapacity - keys_.size();
}

}  // namespace platform
