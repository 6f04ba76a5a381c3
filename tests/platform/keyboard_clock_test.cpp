/*
 * Exercises the key buffer and two clocks, one real and one virtual. The keyboard tests push keys
 * and take them back through ReadKey, TakeKey or Flush, checking in between what still waits. The
 * real clock is driven through two fakes: WaitUntil reads the sleeper's event count, tests its
 * condition and, if that fails, sleeps, with the idle work adding a descriptor and a deadline to
 * the sleep. The virtual clock moves only while it is set running, so its tests can state exact
 * times, and one of them needs a second thread to see a delay held.
 */
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "tests/doubles/virtual_clock.h"

namespace {

// A plain key is one read and its scan code is not seen, while an extended key takes two reads, 0
// and then 0x3B. ReadKey also returns 0 when nothing waits, so only KeyWaiting, asked first, tells
// an empty buffer from the first half of an extended key.
TEST(Keyboard, ExtendedKeysReadAsZeroThenScanCode) {
  platform::Keyboard kb;
  kb.Push('a', 0x1E);
  kb.PushExtended(platform::scan::kF1);
  ASSERT_TRUE(kb.KeyWaiting());
  EXPECT_EQ(kb.ReadKey(), 'a');
  EXPECT_EQ(kb.ReadKey(), 0);
  EXPECT_TRUE(kb.KeyWaiting());
  EXPECT_EQ(kb.ReadKey(), 0x3B);
  EXPECT_FALSE(kb.KeyWaiting());
  EXPECT_EQ(kb.ReadKey(), 0);
}

TEST(Keyboard, FlushEmptiesTheBufferAndItHoldsFifteenKeys) {
  platform::Keyboard kb;
  for (int i = 0; i < 20; ++i)
    kb.Push(static_cast<uint8_t>('a' + i), 0);
  EXPECT_EQ(kb.Waiting(), 15u);
  kb.Flush();
  EXPECT_FALSE(kb.KeyWaiting());
}

// Keys from an attached console wait where they came from when the buffer is
// full: PushWhenRoom refuses them, and the room watch is signalled once the
// board has taken a key, however it takes it.
TEST(Keyboard, AKeyThatFindsNoRoomIsRefusedAndTheRoomWatchToldWhenThereIs) {
  const int watch = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Reading an eventfd resets its count, so each call reports only what was signalled since the
  // last one. With a count of zero the nonblocking read fails at once, which gives false instead
  // of a hang.
  auto told = [watch] {
    uint64_t count = 0;
    return read(watch, &count, sizeof count) == sizeof count;
  };
  struct Taking {
    const char* name;
    std::function<void(platform::Keyboard&)> take;
  };
  const std::vector<Taking> takings = {
      {"ReadKey", [](platform::Keyboard& kb) { kb.ReadKey(); }},
      {"TakeKey",
       [](platform::Keyboard& kb) {
         uint8_t c = 0, s = 0;
         kb.TakeKey(c, s);
       }},
      {"Flush", [](platform::Keyboard& kb) { kb.Flush(); }},
  };
  for (const Taking& taking : takings) {
    SCOPED_TRACE(taking.name);
    platform::Keyboard kb;
    kb.SetRoomWatch(watch);
    for (int i = 0; i < 15; ++i)
      ASSERT_TRUE(kb.PushWhenRoom(static_cast<uint8_t>('a' + i), 0));
    EXPECT_FALSE(told());
    // The refusal is what the watch answers: the first take after it signals, and the second take,
    // with no refusal in between, does not.
    EXPECT_FALSE(kb.PushWhenRoom('z', 0));
    EXPECT_EQ(kb.Waiting(), 15u);
    taking.take(kb);
    EXPECT_TRUE(told());
    // Told once: the next key taken says nothing more.
    taking.take(kb);
    EXPECT_FALSE(told());
    EXPECT_TRUE(kb.PushWhenRoom('z', 0));
  }
  close(watch);
}

// Unlike ReadKey, TakeKey hands over character and scan code in one call, so an extended key is a
// single key with character 0.
TEST(Keyboard, TakeKeyGivesWholeKeysAsTheyWerePut) {
  platform::Keyboard kb;
  kb.Push(13, platform::scan::kEnter);
  kb.PushExtended(platform::scan::kF10);
  uint8_t character = 0xFF;
  uint8_t scan_code = 0xFF;
  ASSERT_TRUE(kb.TakeKey(character, scan_code));
  EXPECT_EQ(character, 13);
  EXPECT_EQ(scan_code, platform::scan::kEnter);
  ASSERT_TRUE(kb.TakeKey(character, scan_code));
  EXPECT_EQ(character, 0);
  EXPECT_EQ(scan_code, platform::scan::kF10);
  EXPECT_FALSE(kb.TakeKey(character, scan_code));
}

TEST(VirtualClock, DelayAdvancesOnlyWhileRunningAndCrossesMidnight) {
  // One minute before midnight plus 60,000 ms is exactly 00:00 on the 6th. The weekday is passed
  // as 0 but reads 6 afterwards, so it follows from the date.
  platform::VirtualClock clock({1993, 3, 5, 0, 23, 59, 0, 0});
  clock.SetRunning(true);
  clock.Delay(60'000);
  const platform::DosDateTime t = clock.Now();
  EXPECT_EQ(t.day, 6);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.day_of_week, 6);  // Saturday
  EXPECT_EQ(clock.MonotonicMs(), 60'000u);

  clock.SetRunning(false);
  std::thread board([&] { clock.Delay(10); });
  // Waits until the other thread is held inside Delay; without this the next check could pass
  // before the delay had even begun.
  while (clock.BlockedDelays() == 0)
    std::this_thread::yield();
  EXPECT_EQ(clock.MonotonicMs(), 60'000u);  // held until the test lets time run
  // Time has to run before the join, as the thread stays in Delay while the clock is stopped.
  clock.SetRunning(true);
  board.join();
  EXPECT_EQ(clock.MonotonicMs(), 60'010u);
}

TEST(VirtualClock, YearEndAndLeapDay) {
  platform::VirtualClock clock({1999, 12, 31, 0, 23, 59, 59, 0});
  clock.SetRunning(true);
  clock.Delay(1000);
  EXPECT_EQ(clock.Now().year, 2000);
  EXPECT_EQ(clock.Now().month, 1);
  // One hour after 23:00 on 28 February is the 29th, since 2000 divides by 400 and is a leap year.
  clock.Set({2000, 2, 28, 0, 23, 0, 0, 0});
  clock.Delay(3'600'000);
  EXPECT_EQ(clock.Now().day, 29);
}

namespace real_clock {

using std::chrono::steady_clock;

// A sleeper that records each sleep and moves its count by one per sleep,
// and idle work that records its runs; both on the waiting thread only.
struct FakeSleeper final : platform::Sleeper {
  uint64_t count = 10;
  std::vector<uint64_t> seen;
  std::vector<std::vector<int>> fds;
  std::vector<steady_clock::time_point> deadlines;
  bool readable = false;
  uint64_t Events() override { return count; }
  bool Sleep(uint64_t s, std::span<const int> f, steady_clock::time_point d) override {
    seen.push_back(s);
    // Copied, because the span only borrows the caller's storage, while the test looks at the
    // descriptors after the wait is over.
    fds.emplace_back(f.begin(), f.end());
    deadlines.push_back(d);
    ++count;
    return readable;
  }
};

struct FakeIdle final : platform::IdleWork {
  // The largest time point means nothing is due, so the wait's own deadline stands.
  steady_clock::time_point due = steady_clock::time_point::max();
  std::vector<bool> runs;
  // The number is only passed on to the fake sleeper, which never polls it, so it need not be an
  // open descriptor.
  void WatchedFds(std::vector<int>& fds) override { fds.push_back(7); }
  steady_clock::time_point Due() override { return due; }
  void Run(bool readable) override { runs.push_back(readable); }
};

TEST(RealClock, AWaitTestsAgainAfterEveryWakeAndSleepsUntilItsDeadline) {
  platform::RealClock clock;
  FakeSleeper sleeper;
  FakeIdle idle;
  clock.SetSleeper(&sleeper);
  clock.SetIdleWork(&idle);
  std::vector<uint64_t> tested_at;
  // Taken before the wait starts, so the deadline can be no earlier than this plus sixty seconds.
  const auto before = steady_clock::now();
  EXPECT_TRUE(clock.WaitUntil(60'000, 2, [&] {
    tested_at.push_back(sleeper.count);
    return tested_at.size() == 3;
  }));
  // Each sleep starts from the count read before the test that failed, so
  // nothing that happened during the test is slept through.
  EXPECT_EQ(tested_at, (std::vector<uint64_t>{10, 11, 12}));
  EXPECT_EQ(sleeper.seen, (std::vector<uint64_t>{10, 11}));
  ASSERT_EQ(sleeper.deadlines.size(), 2u);
  EXPECT_GE(sleeper.deadlines[0], before + std::chrono::seconds(60));
  EXPECT_EQ(sleeper.fds[0], std::vector<int>{7}) << "the console's input is watched";
  EXPECT_EQ(idle.runs, (std::vector<bool>{false, false}));

  // The console's next drawing comes first when it is due sooner.
  idle.due = steady_clock::now() + std::chrono::milliseconds(20);
  sleeper.readable = true;
  int tests = 0;
  // The first test fails, one sleep follows and the second test succeeds. The fake returns at
  // once, so the 20 ms never really pass.
  EXPECT_TRUE(clock.WaitUntil(60'000, 2, [&] { return ++tests == 2; }));
  EXPECT_EQ(sleeper.deadlines.back(), idle.due);
  EXPECT_EQ(idle.runs.back(), true) << "told that the terminal is readable";

  // Ready at once: no sleep at all.
  const size_t sleeps = sleeper.seen.size();
  EXPECT_TRUE(clock.WaitUntil(60'000, 2, [] { return true; }));
  EXPECT_EQ(sleeper.seen.size(), sleeps);
  // Both fakes are declared after the clock and destroyed before it, so they are taken out first.
  clock.SetIdleWork(nullptr);
  clock.SetSleeper(nullptr);
}

TEST(RealClock, WithoutASleeperTheWaitGoesInSteps) {
  platform::RealClock clock;
  int tests = 0;
  // With no sleeper set, 30 ms in steps of 10 gives tests at about 0, 10, 20 and 30.
  EXPECT_FALSE(clock.WaitUntil(30, 10, [&] {
    ++tests;
    return false;
  }));
  EXPECT_EQ(tests, 4) << "before the first step and after each of three";
}

TEST(VirtualClock, AWaitStepsAsThePollingRuleCountsAndEndsWhenReady) {
  platform::VirtualClock clock;
  clock.SetRunning(true);
  std::vector<uint64_t> tested_at;
  // The last step is cut to the time left: after 20 only 5 ms remain, so the final test comes at
  // 25, not 30.
  EXPECT_FALSE(clock.WaitUntil(25, 10, [&] {
    tested_at.push_back(clock.MonotonicMs());
    return false;
  }));
  EXPECT_EQ(tested_at, (std::vector<uint64_t>{0, 10, 20, 25}));
  // Carries on from 25 in steps of 2, through 27 and 29, and ends at 31, far short of the 1000 ms
  // allowed.
  EXPECT_TRUE(clock.WaitUntil(1000, 2, [&] { return clock.MonotonicMs() >= 31; }));
  EXPECT_EQ(clock.MonotonicMs(), 31u);
}

}  // namespace real_clock

}  // namespace
