// The PC's clock: DOS date and time, millisecond delays, the waits of the
// board's polling rules and the BIOS tick count. The board only ever waits
// through Delay and WaitUntil, so a virtual clock (the tests' VirtualClock) can run a six-minute
// silence in no wall time at all, and the real clock can sleep until something has happened instead
// of stepping.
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

// Days in a month (1-12) of a Gregorian year.
unsigned DaysInMonth(unsigned year, unsigned month);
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

}  // namespace platform
