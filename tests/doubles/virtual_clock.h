// The tests' clock: time that moves only when the test lets it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/pc/clock.h"

namespace platform {

// A clock whose time moves only inside Delay, and only while the test that
// owns it lets time run (SetRunning). A Delay made while time is held blocks
// until the test lets it go on, so a call script is deterministic however
// slow the machine is: the board can only get ahead of the script where the
// script waits for it.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(DosDateTime start = {});

  DosDateTime Now() override;
  void Delay(uint32_t delay_ms) override;
  uint32_t BiosTicks() override;
  uint64_t MonotonicMs() override;

  // Sets the date and time of day; the monotonic count is not changed.
  void Set(DosDateTime when);
  void SetRunning(bool running);
  // Ends every present and future Delay at once (the board is being torn down).
  void Release();
  // Called before time moves on, with the clock's lock not held: the harness
  // lets the line deliver what is in flight, then decides whether time may
  // move on. When the hook says no, the clock stops running there and the
  // Delay waits for the next SetRunning(true), as if the test had held time.
  void SetSettleHook(std::function<bool()> hook);
  // Waits (in real time, up to timeout_ms) until the board is blocked in a
  // Delay with time held; false on time-out.
  bool WaitUntilHeld(uint32_t timeout_ms);
  // Called after time has moved on, with the new monotonic time.
  void AddAdvanceListener(std::function<void(uint64_t now_ms)> listener);
  // How many Delay calls have waited for time to be let run; tests use it to
  // tell that the board has reached a wait.
  uint64_t BlockedDelays() const { return blocked_delays_.load(); }
  bool Running() const;

 private:
  void AdvanceLocked(uint32_t ms);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool running_ = false;
  bool released_ = false;
  uint64_t now_ms_ = 0;          // monotonic
  uint64_t day_base_ms_ = 0;     // monotonic time at which time_of_day_ms_ was set
  uint64_t time_of_day_ms_ = 0;  // milliseconds since midnight at day_base_ms_
  uint16_t year_ = 1980;
  uint8_t month_ = 1;
  uint8_t day_ = 1;
  std::function<bool()> settle_;
  bool waiting_ = false;  // a Delay is blocked with time held
  std::vector<std::function<void(uint64_t)>> listeners_;
  std::atomic<uint64_t> blocked_delays_{0};
};

}  // namespace platform
