#include "platform/line_hand_off.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

constexpr size_t kRingMask = LineHandOff::kTransmitRing - 1;
static_assert((LineHandOff::kTransmitRing & kRingMask) == 0, "the ring's size is a power of two");

void SignalWake(int fd) {
  const uint64_t one = 1;
  // A full counter already wakes the thread, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

void DrainWake(int fd) {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
}

}  // namespace

LineHandOff::LineHandOff() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wake_fd_ < 0) wake_error_ = errno;
}

LineHandOff::~LineHandOff() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

void LineHandOff::Attach(LinePort* port) {
  std::lock_guard lock(mutex_);
  port_ = port;
  told_valid_ = false;
}

// The sleeping flag and the ring's head are written and read in one order on
// both sides (Dekker's rule): either Transmit sees the thread asleep and wakes
// it, or Poll sees the byte and does not sleep.
bool LineHandOff::Transmit(uint8_t byte) {
  const size_t head = head_.load(std::memory_order_relaxed);
  if (head - tail_.load(std::memory_order_acquire) >= kTransmitRing) return false;
  ring_[head & kRingMask] = byte;
  head_.store(head + 1, std::memory_order_seq_cst);
  WakeIfSleeping();
  return true;
}

bool LineHandOff::TransmitWaiting() const {
  return head_.load(std::memory_order_seq_cst) != tail_.load(std::memory_order_relaxed);
}

size_t LineHandOff::Collect(std::string& out) {
  const size_t tail = tail_.load(std::memory_order_relaxed);
  const size_t head = head_.load(std::memory_order_acquire);
  const size_t count = head - tail;
  if (count == 0) return 0;
  const size_t start = tail & kRingMask;
  const size_t first = std::min(count, kTransmitRing - start);
  out.append(reinterpret_cast<const char*>(ring_.data() + start), first);
  out.append(reinterpret_cast<const char*>(ring_.data()), count - first);
  tail_.store(head, std::memory_order_release);
  return count;
}

void LineHandOff::ReceiveRoomAvailable() {
  std::lock_guard lock(mutex_);
  PumpLocked();
  // The device may read its line again once nothing waits.
  if (!holding_.load()) Wake();
}

bool LineHandOff::Idle() const {
  return !holding_.load() && !TransmitWaiting();
}

void LineHandOff::SetModemStatus(ModemStatus status) {
  std::lock_guard lock(mutex_);
  if (port_ == nullptr) {
    told_valid_ = false;
    return;
  }
  if (told_valid_ && told_ == status) return;
  told_ = status;
  told_valid_ = true;
  port_->SetModemStatus(status);
}

void LineHandOff::Deliver(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (bytes.empty() || to_board_.size() - to_board_sent_ >= kDeliverLimit) return;
  to_board_.append(bytes);
  holding_ = true;
  PumpLocked();
}

void LineHandOff::Pump() {
  std::lock_guard lock(mutex_);
  PumpLocked();
}

void LineHandOff::SetPaused(bool paused) {
  std::lock_guard lock(mutex_);
  paused_ = paused;
  PumpLocked();
}

void LineHandOff::PumpLocked() {
  if (port_ != nullptr && !paused_ && to_board_sent_ < to_board_.size()) {
    to_board_sent_ +=
        port_->ReceiveBytes(reinterpret_cast<const uint8_t*>(to_board_.data()) + to_board_sent_,
                            to_board_.size() - to_board_sent_);
  }
  if (to_board_sent_ == to_board_.size()) {
    to_board_.clear();
    to_board_sent_ = 0;
    holding_ = false;
  } else if (to_board_sent_ >= kDeliverLimit / 4) {
    to_board_.erase(0, to_board_sent_);
    to_board_sent_ = 0;
  }
}

int LineHandOff::Poll(std::vector<pollfd>& fds, int timeout_ms) {
  sleeping_.store(true, std::memory_order_seq_cst);
  if (TransmitWaiting() || wake_requested_.exchange(false, std::memory_order_seq_cst)) {
    sleeping_.store(false);
    for (pollfd& p : fds)
      p.revents = 0;
    return 0;
  }
  const int ready = poll(fds.data(), fds.size(), timeout_ms);
  // A wake request left standing costs one more look, never a missed one.
  sleeping_.store(false);
  if (ready > 0 && fds[0].revents != 0) DrainWake(wake_fd_);
  return ready;
}

void LineHandOff::Wake() {
  wake_requested_.store(true, std::memory_order_seq_cst);
  WakeIfSleeping();
}

void LineHandOff::WakeIfSleeping() {
  if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(false)) {
    SignalWake(wake_fd_);
  }
}

}  // namespace platform
