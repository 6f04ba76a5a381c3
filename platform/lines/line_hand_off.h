// The hand-off between the board and a line device's own thread, both ways:
// the one piece every threaded line device (the virtual modem, the serial
// device, and the listeners to come) uses for its bytes.
//
//   board to line  The UART's transmitted bytes go into a ring that the
//                  board's side only fills and the device only empties
//                  (Collect), so a byte costs two atomic operations and no
//                  lock. The device thread is woken only when it sleeps in
//                  Poll, and only by the first byte of a burst: it then holds
//                  the bytes until the board stops to wait (BoardWaits, from
//                  the machine's halt), a block has collected, or
//                  kOutputHoldMs have passed, and takes them all in one go.
//                  So an echo goes the moment the board goes quiet, and a busy
//                  board's output goes in blocks.
//   line to board  What the device read from its line waits here (Deliver)
//                  and is handed to the UART in batches as its ReceiveRoom
//                  allows (Pump, and at once when the UART reports room
//                  again). While bytes wait the device leaves its line unread
//                  (HoldsInput), so nothing grows without bound.
//
// The board end. Bytes reach the board and leave it at few places only:
// PumpLocked (into the UART), Collect (out of the transmit ring), and
// OutputDue and the wake-up test in Poll (is there output). A door or transfer whose child
// program drives the line itself takes the UART's place there while it runs
// (the ChildLine side, called by the program runner): what the device
// delivers is written to the child's input (after the device's own decoding:
// telnet's CR NUL is already a CR), what Collect gives is read from the
// child's output (and goes through the device's encoding: 0xFF doubled), and
// the child's descriptors join the device thread's poll; the child's output
// is read only while the device has room for it (SetOutputRoom). Modem
// status always goes to the UART, so the board sees the carrier throughout,
// and the runner is told when it changes.
//
// Threads: Transmit comes from the one thread at a time that runs the UART's
// interrupt handler (the machine never runs two). Collect is called by one
// thread at a time: the device's thread, or another holding the device's lock.
// Deliver, Pump and Poll belong to the device's thread; the rest may be called
// from any thread.
#pragma once

#include <poll.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lines/line_device.h"
#include "platform/process/child_process.h"

namespace platform {

class LineHandOff final : public ChildLine {
 public:
  // Bytes the board may send before the device thread has taken any; past
  // that, Transmit says no and the device takes them on the board's thread.
  static constexpr size_t kTransmitRing = 16 * 1024;
  // What the board sends while it is busy goes in blocks of this size, or
  // after this long at the latest.
  static constexpr size_t kOutputBlock = 4096;
  static constexpr int kOutputHoldMs = 1;
  // Bytes for the board beyond which more are dropped (a board that holds RTS
  // down while it keeps sending commands loses the replies past this, as it
  // would with a real modem's buffer).
  static constexpr size_t kDeliverLimit = 64 * 1024;

  LineHandOff();
  ~LineHandOff();
  LineHandOff(const LineHandOff&) = delete;
  LineHandOff& operator=(const LineHandOff&) = delete;

  // False when the wake-up descriptor could not be made (WakeError says why).
  bool Ready() const { return wake_fd_ >= 0; }
  int WakeError() const { return wake_error_; }

  // The board's side.
  void Attach(LinePort* port);
  // Queues a byte the UART sent; false when the ring is full.
  bool Transmit(uint8_t byte);
  // Queues as many of the bytes as the ring has room for, in one go; how many.
  size_t TransmitBytes(std::span<const uint8_t> bytes);
  // The UART has room again: waiting bytes go over at once.
  void ReceiveRoomAvailable();
  // The board has stopped to wait: what it sent goes now.
  void BoardWaits();
  // Nothing the board sent is untaken and nothing waits for the UART.
  bool Idle() const;
  // Tells the UART the modem status, when it differs from what it was told.
  void SetModemStatus(ModemStatus status);

  // The device's side.
  // Bytes for the board, handed over as the UART has room.
  void Deliver(std::string_view bytes);
  // Hands over what the UART has room for.
  void Pump();
  // While paused (the board holds RTS down) nothing is handed over.
  void SetPaused(bool paused);
  // Bytes wait for the UART: the device does not read its line meanwhile.
  bool HoldsInput() const { return holding_.load(); }
  // Appends what the board has sent since the last Collect (while a child
  // has the line: what the child wrote, once what the board sent before it
  // has been taken, and from_child says so); how many bytes.
  size_t Collect(std::string& out, bool* from_child = nullptr);
  // A child program has the line (its bytes cross untouched by the board's
  // translations).
  bool ChildHasLine() const { return child_active_.load(); }
  // Whether what the board has sent is to be taken now (see above; while a
  // child has the line, always); while it is held, Poll sleeps at most until
  // the hold ends.
  bool OutputDue();
  // Whether the device's queue toward its line has room for more of a
  // child's output (it is read no further meanwhile). Room unless told.
  void SetOutputRoom(bool room);

  // The device thread's wait: poll() on fds, whose first entry must be
  // WakePollFd(), until one is ready, the board has sent something, Wake is
  // called or the timeout (ms, -1 for none) passes. Returns poll's result (0
  // without sleeping when there was something to do already).
  int Poll(std::vector<pollfd>& fds, int timeout_ms);
  pollfd WakePollFd() const { return {wake_fd_, POLLIN, 0}; }
  // Makes the device thread look again (from any thread).
  void Wake();

  // ChildLine: the program runner's side.
  void Lend(const LentStreams& streams) override;
  void Reclaim() override;
  int ChildWakeDescriptor() override { return child_wake_fd_; }
  bool Carrier() override;
  bool ChildOutputEnded() override;
  uint64_t ChildOutputTaken() override { return child_taken_.load(); }

 private:
  size_t TransmitPending() const;
  void WakeIfSleeping();
  void PumpLocked();
  void PumpToChildLocked();
  size_t CollectFromChild(std::string& out);
  void CloseRetiredLocked();

  int wake_fd_ = -1;
  int wake_error_ = 0;
  std::atomic<bool> sleeping_{false};
  std::atomic<bool> sleep_holds_{false};  // it sleeps holding bytes short of a block
  std::atomic<bool> wake_requested_{false};

  // The transmit ring: head written by Transmit, tail by Collect.
  std::array<uint8_t, kTransmitRing> ring_{};
  std::atomic<size_t> head_{0};
  std::atomic<size_t> tail_{0};
  std::atomic<bool> board_waiting_{false};
  // When the device thread began to hold the bytes now in the ring (its own).
  std::chrono::steady_clock::time_point held_since_{};

  mutable std::mutex mutex_;  // the port, the status and the bytes for the board
  LinePort* port_ = nullptr;
  ModemStatus told_{};
  bool told_valid_ = false;
  bool paused_ = false;
  std::string to_board_;
  size_t to_board_sent_ = 0;
  std::atomic<bool> holding_{false};

  // A child program that has the line: the hand-off's own copies of its
  // descriptors (under mutex_). Copies given back are closed by the device
  // thread before its next poll, never while it may be polling them.
  std::atomic<bool> child_active_{false};
  LentStreams child_{};
  bool child_output_ended_ = false;
  std::vector<int> retired_;
  std::atomic<bool> output_room_{true};
  std::atomic<uint64_t> child_taken_{0};
  int child_wake_fd_ = -1;
};

}  // namespace platform
