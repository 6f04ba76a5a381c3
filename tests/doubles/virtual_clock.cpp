/*
 * Derives both the calendar time and the monotonic time from one millisecond counter, which only a
 * Delay moves. A Delay waits until time runs, asks the settle hook, advances the counter and then
 * calls the listeners; the hook and listeners run without the lock, so they may use the clock.
 */
#include "tests/doubles/virtual_clock.h"

namespace platform {

namespace {

constexpr uint64_t kMsPerDay = 24ull * 60 * 60 * 1000;

}  // namespace

VirtualClock::VirtualClock(DosDateTime start) {
  Set(start);
}

void VirtualClock::Set(DosDateTime when) {
  std::lock_guard lock(mutex_);
  year_ = when.year;
  month_ = when.month;
  day_ = when.day;
  // Elapsed time counts from here, so milliseconds that passed before Set are not added to the new
  // time of day.
  day_base_ms_ = now_ms_;
  time_of_day_ms_ =
      ((when.hour * 60ull + when.minute) * 60 + when.second) * 1000 + when.hundredths * 10ull;
}

DosDateTime VirtualClock::Now() {
  std::lock_guard lock(mutex_);
  uint64_t tod = time_of_day_ms_ + (now_ms_ - day_base_ms_);
  unsigned y = year_, m = month_, d = day_;
  // Carries whole days into the date: 31 December 1999 23:59:59.50 plus 1000 ms gives 86400500,
  // leaving 500 ms on 1 January 2000. The stored date stays as Set left it.
  while (tod >= kMsPerDay) {
    tod -= kMsPerDay;
    if (++d > DaysInMonth(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  DosDateTime out;
  out.year = static_cast<uint16_t>(y);
  out.month = static_cast<uint8_t>(m);
  out.day = static_cast<uint8_t>(d);
  out.day_of_week = DayOfWeek(out.year, out.month, out.day);
  out.hour = static_cast<uint8_t>(tod / 3600000);
  out.minute = static_cast<uint8_t>(tod / 60000 % 60);
  out.second = static_cast<uint8_t>(tod / 1000 % 60);
  out.hundredths = static_cast<uint8_t>(tod / 10 % 100);
  return out;
}

void VirtualClock::Delay(uint32_t delay_ms) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!running_ && !released_) {
      blocked_delays_.fetch_add(1);
      waiting_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return running_ || released_; });
      waiting_ = false;
    }
    if (released_) return;
    std::function<bool()> settle = settle_;
    lock.unlock();
    const bool may_move = settle ? settle() : true;
    lock.lock();
    if (may_move || released_) break;
    // The hook refused, so the loop blocks again and asks it anew once time is let run.
    running_ = false;
  }
  // A Release during the hook ends the Delay without moving time or calling listeners.
  if (released_) return;
  AdvanceLocked(delay_ms);
  const uint64_t now = now_ms_;
  std::vector<std::function<void(uint64_t)>> listeners = listeners_;
  lock.unlock();
  for (auto& l : listeners)
    l(now);
}

bool VirtualClock::WaitUntilHeld(uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  // Release also ends this wait with true, though no Delay may be held.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [this] { return (waiting_ && !running_) || released_; });
}

void VirtualClock::AdvanceLocked(uint32_t ms) {
  now_ms_ += ms;
}

uint32_t VirtualClock::BiosTicks() {
  const DosDateTime d = Now();
  const uint64_t ms = ((d.hour * 60ull + d.minute) * 60 + d.second) * 1000 + d.hundredths * 10ull;
  // Multiplying first in 64 bits keeps the fraction until the end: 01:00:00 is 3600000 ms and
  // gives 65543 ticks.
  return static_cast<uint32_t>(ms * 1193180 / 65536 / 1000);
}

uint64_t VirtualClock::MonotonicMs() {
  std::lock_guard lock(mutex_);
  return now_ms_;
}

void VirtualClock::SetRunning(bool running) {
  {
    std::lock_guard lock(mutex_);
    running_ = running;
    if (running) waiting_ = false;
  }
  cv_.notify_all();
}

bool VirtualClock::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void VirtualClock::Release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  cv_.notify_all();
}

void VirtualClock::SetSettleHook(std::function<bool()> hook) {
  std::lock_guard lock(mutex_);
  settle_ = std::move(hook);
}

void VirtualClock::AddAdvanceListener(std::function<void(uint64_t)> listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

}  // namespace platform
