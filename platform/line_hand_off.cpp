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
  const size_t pending = head - tail_.load(std::memory_order_acquire);
  if (pending >= kTransmitRing) return false;
  // The first byte of a burst says the board is busy again (a stale tail can
  // only hide a first byte, which costs a block sent early, never a wake-up).
  if (pending == 0) board_waiting_.store(false, std::memory_order_relaxed);
  ring_[head & kRingMask] = byte;
  head_.store(head + 1, std::memory_order_seq_cst);
  // A thread that sleeps holding bytes is woken only for a whole block.
  if (sleeping_.load(std::memory_order_seq_cst) &&
      (!sleep_holds_.load(std::memory_order_seq_cst) || pending + 1 >= kOutputBlock)) {
    WakeIfSleeping();
  }
  return true;
}

void LineHandOff::BoardWaits() {
  board_waiting_.store(true);
  if (TransmitPending() > 0) Wake();
}

size_t LineHandOff::TransmitPending() const {
  return head_.load(std::memory_order_seq_cst) - tail_.load(std::memory_order_relaxed);
}

bool LineHandOff::OutputDue() {
  const size_t pending = TransmitPending();
  const auto now = std::chrono::steady_clock::now();
  if (pending > 0 && !board_waiting_.load() && pending < kOutputBlock) {
    if (held_since_ == std::chrono::steady_clock::time_point{}) held_since_ = now;
    if (now - held_since_ < std::chrono::milliseconds(kOutputHoldMs)) return false;
  }
  held_since_ = {};
  return pending > 0;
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
  return !holding_.load() && TransmitPending() == 0;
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
  const size_t before = TransmitPending();
  const bool holds =
      held_since_ != std::chrono::steady_clock::time_point{} && before > 0 && before < kOutputBlock;
  // Set before the thread says it sleeps, so that Transmit, which sees it
  // asleep, sees whether it holds bytes.
  sleep_holds_.store(holds, std::memory_order_seq_cst);
  sleeping_.store(true, std::memory_order_seq_cst);
  // What Transmit adds from here on wakes the thread; what came before is
  // seen now.
  const size_t pending = TransmitPending();
  const bool work = holds ? pending >= kOutputBlock : pending > 0;
  if (work || wake_requested_.exchange(false, std::memory_order_seq_cst)) {
    sleeping_.store(false);
    for (pollfd& p : fds)
      p.revents = 0;
    return 0;
  }
  if (holds) {
    const auto left =
        held_since_ + std::chrono::milliseconds(kOutputHoldMs) - std::chrono::steady_clock::now();
    const int hold_ms = static_cast<int>(
        std::max<int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    if (timeout_ms < 0 || hold_ms < timeout_ms) timeout_ms = hold_ms;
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
