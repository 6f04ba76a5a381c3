#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace {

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

TEST(VirtualClock, DelayAdvancesOnlyWhileRunningAndCrossesMidnight) {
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
  while (clock.BlockedDelays() == 0)
    std::this_thread::yield();
  EXPECT_EQ(clock.MonotonicMs(), 60'000u);  // held until the test lets time run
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
  clock.Set({2000, 2, 28, 0, 23, 0, 0, 0});
  clock.Delay(3'600'000);
  EXPECT_EQ(clock.Now().day, 29);
}

}  // namespace
