#include "platform/lines/line_hand_off.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/console/text_screen.h"
#include "platform/pc/wake_event.h"

namespace platform {

namespace {

constexpr size_t kRingMask = LineHandOff::kTransmitRing - 1;
static_assert((LineHandOff::kTransmitRing & kRingMask) == 0, "the ring's size is a power of two");

// How much of a child's output one Collect reads.
constexpr size_t kChildChunk = 16 * 1024;

// A caller's backspace (BS) reaches a child that reads whole lines as the
// erase character its terminal has, whichever of BS and DEL that is; a child
// that reads the terminal raw gets the bytes as they are.
void MatchErase(int terminal, char* bytes, size_t count) {
  struct termios modes {};
  if (tcgetattr(terminal, &modes) != 0 || (modes.c_lflag & ICANON) == 0) return;
  const char erase = static_cast<char>(modes.c_cc[VERASE]);
  if (erase == '\x08' || modes.c_cc[VERASE] == _POSIX_VDISABLE) return;
  std::replace(bytes, bytes + count, '\x08', erase);
}

}  // namespace

LineHandOff::LineHandOff()
    : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      child_wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wake_fd_ < 0 || child_wake_fd_ < 0) wake_error_ = errno;
  if (child_wake_fd_ < 0 && wake_fd_ >= 0) {
    close(wake_fd_);
    wake_fd_ = -1;
  }
}

LineHandOff::~LineHandOff() {
  if (wake_fd_ >= 0) close(wake_fd_);
  if (child_wake_fd_ >= 0) close(child_wake_fd_);
  for (const int fd : {child_.input, child_.output})
    if (fd >= 0) close(fd);
  for (const int fd : retired_)
    close(fd);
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
  return TransmitBytes(std::span<const uint8_t>(&byte, 1)) == 1;
}

size_t LineHandOff::TransmitBytes(std::span<const uint8_t> bytes) {
  const size_t head = head_.load(std::memory_order_relaxed);
  const size_t pending = head - tail_.load(std::memory_order_acquire);
  const size_t count = std::min(bytes.size(), kTransmitRing - std::min(pending, kTransmitRing));
  if (count == 0) return 0;
  // The first byte of a burst says the board is busy again (a stale tail can
  // only hide a first byte, which costs a block sent early, never a wake-up).
  if (pending == 0) board_waiting_.store(false, std::memory_order_relaxed);
  const size_t start = head & kRingMask;
  const size_t first = std::min(count, kTransmitRing - start);
  std::copy_n(bytes.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(start));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(first), count - first, ring_.begin());
  head_.store(head + count, std::memory_order_seq_cst);
  // A thread that sleeps holding bytes is woken only for a whole block.
  if (sleeping_.load(std::memory_order_seq_cst) &&
      (!sleep_holds_.load(std::memory_order_seq_cst) || pending + count >= kOutputBlock)) {
    WakeIfSleeping();
  }
  return count;
}

void LineHandOff::BoardWaits() {
  board_waiting_.store(true);
  if (TransmitPending() > 0) Wake();
}

size_t LineHandOff::TransmitPending() const {
  return head_.load(std::memory_order_seq_cst) - tail_.load(std::memory_order_relaxed);
}

bool LineHandOff::OutputDue() {
  // A child's output is read whenever the device looks.
  if (child_active_.load()) return true;
  const size_t pending = TransmitPending();
  const auto now = std::chrono::steady_clock::now();
  if (pending > 0 && !board_waiting_.load() && pending < kOutputBlock) {
    if (held_since_ == std::chrono::steady_clock::time_point{}) held_since_ = now;
    if (now - held_since_ < std::chrono::milliseconds(kOutputHoldMs)) return false;
  }
  held_since_ = {};
  return pending > 0;
}

size_t LineHandOff::Collect(std::string& out, bool* from_child) {
  // What the board sent before a child took the line goes first.
  const bool child = child_active_.load(std::memory_order_acquire) && TransmitPending() == 0;
  if (from_child != nullptr) *from_child = child;
  if (child) return CollectFromChild(out);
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
  const bool carrier_changed = !told_valid_ || told_.dcd != status.dcd;
  told_ = status;
  told_valid_ = true;
  port_->SetModemStatus(status);
  if (carrier_changed && child_active_.load()) SignalWake(child_wake_fd_);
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
  if (child_active_.load()) {
    PumpToChildLocked();
    return;
  }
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
  // A child's descriptors join the device's own for this wait, at the end.
  const size_t own = fds.size();
  size_t child_input = own;
  {
    std::lock_guard lock(mutex_);
    CloseRetiredLocked();
    if (child_active_.load()) {
      if (child_.output >= 0 && !child_output_ended_ && output_room_.load())
        fds.push_back({child_.output, POLLIN, 0});
      if (child_.input >= 0 && to_board_sent_ < to_board_.size()) {
        child_input = fds.size();
        fds.push_back({child_.input, POLLOUT, 0});
      }
    }
  }
  // While a child has the line, bytes the board sent before it are taken by
  // the next Collect before the child's; they are no reason to wake alone.
  const bool board_end = !child_active_.load();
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
  const bool work = board_end && (holds ? pending >= kOutputBlock : pending > 0);
  if (work || wake_requested_.exchange(false, std::memory_order_seq_cst)) {
    sleeping_.store(false);
    fds.resize(own);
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
  // The child takes more of the caller's bytes; its output is read by the
  // device's next Collect.
  if (ready > 0 && child_input < fds.size() && fds[child_input].revents != 0) Pump();
  fds.resize(own);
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

namespace platform {

void LineHandOff::SetOutputRoom(bool room) {
  output_room_.store(room);
}

void LineHandOff::Lend(const LentStreams& streams) {
  std::lock_guard lock(mutex_);
  child_ = streams;
  child_.input = streams.input >= 0 ? fcntl(streams.input, F_DUPFD_CLOEXEC, 0) : -1;
  child_.output = streams.output >= 0 ? fcntl(streams.output, F_DUPFD_CLOEXEC, 0) : -1;
  child_output_ended_ = child_.output < 0;
  child_taken_ = 0;
  child_active_.store(true, std::memory_order_release);
  // What the caller typed before the child started is its first input.
  PumpLocked();
  Wake();
}

void LineHandOff::Reclaim() {
  {
    std::lock_guard lock(mutex_);
    child_active_.store(false, std::memory_order_release);
    for (const int fd : {child_.input, child_.output})
      if (fd >= 0) retired_.push_back(fd);
    child_ = LentStreams{};
    // What the child did not read goes to the board, as bytes a door left
    // in the UART did.
    PumpLocked();
  }
  Wake();
}

bool LineHandOff::Carrier() {
  std::lock_guard lock(mutex_);
  return told_valid_ && told_.dcd;
}

bool LineHandOff::ChildOutputEnded() {
  std::lock_guard lock(mutex_);
  return child_output_ended_;
}

void LineHandOff::CloseRetiredLocked() {
  for (const int fd : retired_)
    close(fd);
  retired_.clear();
}

void LineHandOff::PumpToChildLocked() {
  while (child_.input >= 0 && to_board_sent_ < to_board_.size()) {
    char* pending = to_board_.data() + to_board_sent_;
    const size_t count = to_board_.size() - to_board_sent_;
    if (child_.terminal) MatchErase(child_.input, pending, count);
    const ssize_t n = WriteToChild(child_.input, pending, count);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    if (n <= 0) {
      // The child no longer reads (its input closed, its terminal gone):
      // what the caller types goes nowhere, as on a line nobody listens to.
      to_board_sent_ = to_board_.size();
      break;
    }
    to_board_sent_ += static_cast<size_t>(n);
  }
  if (to_board_sent_ == to_board_.size()) {
    to_board_.clear();
    to_board_sent_ = 0;
    holding_ = false;
  }
}

// Collect calls come one at a time and the descriptor copies are closed
// only between the device thread's polls, so the read and the mirror need no
// lock: a Reclaim meanwhile only makes this the child's last Collect.
size_t LineHandOff::CollectFromChild(std::string& out) {
  LentStreams child;
  {
    std::lock_guard lock(mutex_);
    if (!child_active_.load() || child_.output < 0 || child_output_ended_ || !output_room_.load())
      return 0;
    child = child_;
  }
  char buffer[kChildChunk];
  const ssize_t n = read(child.output, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  if (n <= 0) {
    // A pipe at its end gives 0; a terminal whose every other end has
    // closed gives EIO once its last byte has been read.
    std::lock_guard lock(mutex_);
    child_output_ended_ = true;
    SignalWake(child_wake_fd_);
    return 0;
  }
  const size_t count = static_cast<size_t>(n);
  out.append(buffer, count);
  if (child.mirror != nullptr) child.mirror->PutText(std::string_view(buffer, count));
  child_taken_ += count;
  return count;
}

}  // namespace platform
