// The call-script harness itself: what a script sees when the board does not
// do what it waits for, and how virtual time moves.
#include "tests/harness/board_harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::string_view kNamePrompt = "What Is Your First & Last Name? ";

// EXPECT_NONFATAL_FAILURE swallows the failure Expect reports and passes when its text holds
// "NEVER SENT". Because met starts out true, the false checked afterwards must have come from
// Expect itself.
TEST(BoardHarness, AnExpectThatIsNeverMetFailsAtItsVirtualDeadline) {
  BoardHarness h;
  h.Start();
  ASSERT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  const uint64_t before = h.clock().MonotonicMs();
  bool met = true;
  EXPECT_NONFATAL_FAILURE(met = h.Expect("NEVER SENT", 30'000), "NEVER SENT");
  EXPECT_FALSE(met);
  EXPECT_GE(h.clock().MonotonicMs() - before, 30'000u);
  EXPECT_FALSE(h.Exited());
}

// The doubled backslashes are deliberate: the failure message spells a carriage return as a
// backslash and an r, so control characters the caller got stay readable.
TEST(BoardHarness, AFailedExpectShowsWhatTheCallerGot) {
  BoardHarness h;
  h.Start();
  EXPECT_NONFATAL_FAILURE(h.Expect("NEVER SENT", 10'000), "ATZ\\rATE0V0S0=0\\r");
}

TEST(BoardHarness, AScreenThatNeverShowsTheTextFailsShowingTheRows) {
  BoardHarness h;
  h.Start();
  EXPECT_NONFATAL_FAILURE(h.ExpectScreen("NOT ON SCREEN", 10'000),
                          "2: Awaiting Caller: CTS ON - DSR ON - XONXOFF ON");
}

TEST(BoardHarness, TimeRunsForTheTimeGivenAndTheBoardStaysWhereItWaits) {
  BoardHarness h;
  h.Start();
  ASSERT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  const uint64_t before = h.clock().MonotonicMs();
  h.RunFor(5'000);
  const uint64_t after = h.clock().MonotonicMs();
  EXPECT_GE(after - before, 5'000u);
  // RunFor may overshoot, but by less than 100 ms here; WaitForExit then gives -1 because the
  // program is still running.
  EXPECT_LT(after - before, 5'100u);
  EXPECT_EQ(h.WaitForExit(1'000), -1);
}

TEST(BoardHarness, PendingHoldsWhatNoExpectTook) {
  BoardHarness h;
  h.Start();
  ASSERT_TRUE(h.Call(2400));
  ASSERT_TRUE(h.Expect(kNamePrompt));
  EXPECT_EQ(h.Pending(), "");
  h.Send("Jo");
  EXPECT_EQ(h.Pending(), "Jo");
  // A match also takes whatever stood before it: expecting "o" removes the "J" too, which leaves
  // Pending empty.
  EXPECT_TRUE(h.Expect("o"));
  EXPECT_EQ(h.Pending(), "");
}

TEST(BoardHarness, ACallToABoardThatNeverWaitsForOneFails) {
  BoardHarness h;
  // This has to be set before Start, since the port is opened during start-up.
  h.board().ConnectLines = nullptr;  // the port cannot be opened: the program ends
  h.Start();
  bool answered = true;
  EXPECT_NONFATAL_FAILURE(answered = h.Call(2400), "CANNOT OPEN SERIAL PORT");
  EXPECT_FALSE(answered);
  EXPECT_EQ(h.WaitForExit(), 0);
}

}  // namespace
