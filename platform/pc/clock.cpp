#include "platform/pc/clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace platform {

namespace {

constexpr uint64_t kMsPerDay = 24ull * 60 * 60 * 1000;

bool IsLeap(unsigned y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

uint8_t DayOfWeek(uint16_t year, uint8_t month, uint8_t day) {
  // Sakamoto's rule.
  static constexpr int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = year;
  if (month < 3) y -= 1;
  return static_cast<uint8_t>((y + y / 4 - y / 100 + y / 400 + kOffsets[month - 1] + day) % 7);
}

DosDateTime RealClock::Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  DosDateTime d;
  d.year = static_cast<uint16_t>(tm.tm_year + 1900);
  d.month = static_cast<uint8_t>(tm.tm_mon + 1);
  d.day = static_cast<uint8_t>(tm.tm_mday);
  d.day_of_week = static_cast<uint8_t>(tm.tm_wday);
  d.hour = static_cast<uint8_t>(tm.tm_hour);
  d.minute = static_cast<uint8_t>(tm.tm_min);
  d.second = static_cast<uint8_t>(tm.tm_sec);
  d.hundredths = static_cast<uint8_t>(ms / 10);
  return d;
}

bool Clock::WaitUntil(uint32_t timeout_ms, uint32_t step_ms, const std::function<bool()>& ready) {
  if (step_ms == 0) step_ms = 1;
  for (uint32_t left = timeout_ms;;) {
    if (ready()) return true;
    if (left == 0) return false;
    const uint32_t step = std::min(step_ms, left);
    Delay(step);
    if (timeout_ms != kNoTimeout) left -= step;
  }
}

void RealClock::Delay(uint32_t delay_ms) {
  if (sleeper_ == nullptr) {
    SleepInSlices(delay_ms);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
  while (std::chrono::steady_clock::now() < deadline)
    Nap(sleeper_->Events(), deadline);
}

bool RealClock::WaitUntil(uint32_t timeout_ms, uint32_t step_ms,
                          const std::function<bool()>& ready) {
  if (sleeper_ == nullptr) return Clock::WaitUntil(timeout_ms, step_ms, ready);
  const auto deadline = timeout_ms == kNoTimeout ? std::chrono::steady_clock::time_point::max()
                                                 : std::chrono::steady_clock::now() +
                                                       std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The count is read before the test: whatever happens after it wakes the nap.
    const uint64_t seen = sleeper_->Events();
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Nap(seen, deadline);
  }
}

void RealClock::Nap(uint64_t seen, std::chrono::steady_clock::time_point deadline) {
  watched_.clear();
  if (idle_work_ != nullptr) {
    idle_work_->WatchedFds(watched_);
    deadline = std::min(deadline, idle_work_->Due());
  }
  const bool readable = sleeper_->Sleep(seen, watched_, deadline);
  if (idle_work_ != nullptr) idle_work_->Run(readable);
}

void RealClock::SleepInSlices(uint32_t delay_ms) {
  if (idle_work_ == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    return;
  }
  constexpr auto kSlice = std::chrono::milliseconds(20);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
  for (;;) {
    idle_work_->Run(false);
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
  }
}

uint32_t RealClock::BiosTicks() {
  const DosDateTime d = Now();
  const uint64_t ms = ((d.hour * 60ull + d.minute) * 60 + d.second) * 1000 + d.hundredths * 10ull;
  return static_cast<uint32_t>(ms * 1193180 / 65536 / 1000);
}

uint64_t RealClock::MonotonicMs() {
  static const uint64_t start = SteadyMs();
  return SteadyMs() - start;
}

VirtualClock::VirtualClock(DosDateTime start) {
  Set(start);
}

void VirtualClock::Set(DosDateTime when) {
  std::lock_guard lock(mutex_);
  year_ = when.year;
  month_ = when.month;
  day_ = when.day;
  day_base_ms_ = now_ms_;
  time_of_day_ms_ =
      ((when.hour * 60ull + when.minute) * 60 + when.second) * 1000 + when.hundredths * 10ull;
}

DosDateTime VirtualClock::Now() {
  std::lock_guard lock(mutex_);
  uint64_t tod = time_of_day_ms_ + (now_ms_ - day_base_ms_);
  unsigned y = year_, m = month_, d = day_;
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
    running_ = false;
  }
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
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [this] { return (waiting_ && !running_) || released_; });
}

void VirtualClock::AdvanceLocked(uint32_t ms) {
  now_ms_ += ms;
}

uint32_t VirtualClock::BiosTicks() {
  const DosDateTime d = Now();
  const uint64_t ms = ((d.hour * 60ull + d.minute) * 60 + d.second) * 1000 + d.hundredths * 10ull;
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
