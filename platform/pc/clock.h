// The PC's clock: DOS date and time, millisecond delays, the waits of the
// board's polling rules and the BIOS tick count. The board only ever waits
// through Delay and WaitUntil, so a virtual clock can run a six-minute silence
// in no wall time at all, and the real clock can sleep until something has
// happened instead of stepping.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

struct DosDateTime {
  uint16_t year = 1980;
  uint8_t month = 1;        // 1-12
  uint8_t day = 1;          // 1-31
  uint8_t day_of_week = 2;  // 0 = Sunday
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

// Day of week (0 = Sunday) of a Gregorian date.
uint8_t DayOfWeek(uint16_t year, uint8_t month, uint8_t day);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DosDateTime Now() = 0;
  virtual void Delay(uint32_t delay_ms) = 0;
  // A polling rule's wait: tests ready() and, while it is false, waits a step
  // of step_ms (the last one shorter, so the whole is timeout_ms; kNoTimeout
  // waits for ever) and tests it again; returns its last value. This is the
  // rule as it counts; the real clock keeps its meaning but sleeps until
  // something can have changed.
  static constexpr uint32_t kNoTimeout = 0xFFFFFFFF;
  virtual bool WaitUntil(uint32_t timeout_ms, uint32_t step_ms, const std::function<bool()>& ready);
  // The BIOS timer count at 0040:006C: about 18.2 ticks a second since midnight.
  virtual uint32_t BiosTicks() = 0;
  // Milliseconds since the clock was made; never goes backwards.
  virtual uint64_t MonotonicMs() = 0;
};

// What the real clock sleeps on while the board waits: the machine's halt.
// Events is a count that moves whenever something the board may be waiting
// for has happened (an interrupt handled, a byte or a modem-status change from
// a line device, a Wake); Sleep returns once it has moved past seen, one of
// the descriptors is readable, or the deadline has come, and says whether a
// descriptor is readable.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual uint64_t Events() = 0;
  virtual bool Sleep(uint64_t seen, std::span<const int> fds,
                     std::chrono::steady_clock::time_point deadline) = 0;
};

// Work done on the board's thread while it waits on the real clock, as the
// PC's keyboard and timer interrupts went on during a wait: the console
// terminal takes the terminal's keys and draws the changed screen.
class IdleWork {
 public:
  virtual ~IdleWork() = default;
  // The descriptors whose readability calls for Run (the terminal's input).
  virtual void WatchedFds(std::vector<int>& fds) = 0;
  // When Run is due at the latest (time_point::max() when it is not).
  virtual std::chrono::steady_clock::time_point Due() = 0;
  // readable: one of the watched descriptors is readable.
  virtual void Run(bool readable) = 0;
};

class RealClock final : public Clock {
 public:
  DosDateTime Now() override;
  void Delay(uint32_t delay_ms) override;
  // Tests ready() whenever the sleeper wakes, so a wait ends as soon as what
  // it waits for has happened, and sleeps until the deadline otherwise.
  bool WaitUntil(uint32_t timeout_ms, uint32_t step_ms,
                 const std::function<bool()>& ready) override;
  uint32_t BiosTicks() override;
  uint64_t MonotonicMs() override;
  // Set before the board runs. Without a sleeper the clock sleeps in plain
  // steps (the polling rule as it stands), running the idle work every 20 ms.
  void SetSleeper(Sleeper* sleeper) { sleeper_ = sleeper; }
  void SetIdleWork(IdleWork* work) { idle_work_ = work; }

 private:
  // Sleeps until the sleeper wakes or the deadline, doing the idle work.
  void Nap(uint64_t seen, std::chrono::steady_clock::time_point deadline);
  void SleepInSlices(uint32_t delay_ms);

  Sleeper* sleeper_ = nullptr;
  IdleWork* idle_work_ = nullptr;
  std::vector<int> watched_;
};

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
