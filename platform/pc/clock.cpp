/*
 * Fills DOS date and time fields and BIOS ticks from the host's system clock, and carries out the
 * board's waits. With a sleeper set, Delay and WaitUntil fix one deadline and nap towards it; a
 * nap may end early, so both loop and check again. Without one, WaitUntil falls back to the base
 * class's counted steps, whose Delay calls end in SleepInSlices. Deadlines use the steady clock,
 * so a change of system time does not stretch or cut a wait.
 */
#include "platform/pc/clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace platform {

namespace {

bool IsLeap(unsigned y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

uint8_t DayOfWeek(uint16_t year, uint8_t month, uint8_t day) {
  // Sakamoto's rule.
  static constexpr int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = year;
  // January and February count towards the year before, which puts the leap day at the end of the
  // counted year. For 1 March 2024: 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a
  // Friday.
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
    // Without a timeout left never shrinks, so only ready() ends the loop. A timeout of 50 in
    // steps of 20 delays 20, 20 and 10, with four tests.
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
    // Checked after ready(), so a timeout of 0 still gets one test.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Nap(seen, deadline);
  }
}

void RealClock::Nap(uint64_t seen, std::chrono::steady_clock::time_point deadline) {
  watched_.clear();
  if (idle_work_ != nullptr) {
    idle_work_->WatchedFds(watched_);
    // Idle work due sooner shortens only this nap; the caller's own deadline stands.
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
    // Runs before the end is checked, so even a delay of 0 gives the idle work one turn.
    idle_work_->Run(false);
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
  }
}

uint32_t RealClock::BiosTicks() {
  const DosDateTime d = Now();
  // Kept in 64 bits because the product below passes 32 bits within four seconds of midnight.
  // 01:00:00 is 3600000 ms, which gives 65543 ticks.
  const uint64_t ms = ((d.hour * 60ull + d.minute) * 60 + d.second) * 1000 + d.hundredths * 10ull;
  return static_cast<uint32_t>(ms * 1193180 / 65536 / 1000);
}

uint64_t RealClock::MonotonicMs() {
  static const uint64_t start = SteadyMs();
  return SteadyMs() - start;
}

}  // namespace platform
