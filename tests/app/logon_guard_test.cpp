// Against a caller guessing passwords or holding the line before log-on: a
// wrong password costs a growing pause and a console line, a name given too
// many wrong passwords is refused for a while, and a connection that has not
// logged on within LOGTIME minutes is hung up however busily it types.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/board_harness.h"
#include "tests/harness/whole_calls.h"

namespace {

bool ScreenShows(BoardHarness& h, const std::string& text) {
  for (int row = 1; row <= platform::TextScreen::kRows; ++row)
    if (h.ScreenRow(row).find(text) != std::string::npos) return true;
  return false;
}

void Type(BoardHarness& h, const std::string& keys) {
  for (char c : keys) {
    h.Send(std::string(1, c));
    h.Settle(20);
  }
}

TEST(PasswordGuessing, EachWrongPasswordCostsAGrowingPauseAndAConsoleLine) {
  BoardHarness h(FixtureOptions());
  LayFixtureBoard(h.dir());
  h.Start();
  ASSERT_TRUE(h.Call());
  ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
  Type(h, "ann lee\r");
  ASSERT_TRUE(h.Expect("Password    ? "));
  for (const uint64_t pause_ms : {2000u, 4000u, 8000u}) {
    Type(h, "guess\r");
    const uint64_t answered = h.clock().MonotonicMs();
    ASSERT_TRUE(h.Expect("Password    ? "));
    const uint64_t waited = h.clock().MonotonicMs() - answered;
    EXPECT_GE(waited + 200, pause_ms);
    EXPECT_LT(waited, pause_ms + 1000);
  }
  EXPECT_TRUE(ScreenShows(h, "WRONG PASSWORD FOR ANN LEE (3 IN "));
  Type(h, "pass\r");
  EXPECT_TRUE(h.Expect("Press Enter To Continue "));
}

TEST(PasswordGuessing, ANameWithTenWrongPasswordsIsRefusedEvenTheRightOne) {
  BoardHarness h(FixtureOptions());
  LayFixtureBoard(h.dir());
  h.Start();
  // Four wrong passwords end a call; the tenth comes in the third call.
  for (int call = 0; call < 3; ++call) {
    ASSERT_TRUE(h.Call());
    ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
    Type(h, "ann lee\r");
    for (int tries = 0; tries < 4 && h.Await("Password    ? ", 60'000); ++tries)
      Type(h, call == 2 && tries == 2 ? "pass\r" : "guess\r");
    h.DropCarrier();
  }
  ASSERT_TRUE(h.Call());
  ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
  Type(h, "ann lee\r");
  EXPECT_TRUE(h.Expect("Too many wrong passwords for this name: please call again later.\r\n"));
  EXPECT_FALSE(h.AllOutput().ends_with("Password    ? "));
  EXPECT_TRUE(h.ExpectScreen("LOG-ON REFUSED: ANN LEE HAS 10 WRONG PASSWORDS"));
  // Another name is not refused.
  h.DropCarrier();
  ASSERT_TRUE(h.Call());
  ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
  Type(h, "sysop\r");
  EXPECT_TRUE(h.Expect("Password    ? "));
}

TEST(LogOnTime, ACallerNotLoggedOnWithinLogtimeIsHungUpHoweverBusy) {
  BoardHarness h(HarnessOptions{.config = HarnessOptions::ConfigWith({"LOGTIME 1"})});
  LayFixtureBoard(h.dir());
  h.Start();
  ASSERT_TRUE(h.Call());
  const uint64_t connected = h.clock().MonotonicMs();
  ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
  const size_t prompted = h.AllOutput().size();
  // A key and a backspace every five seconds: never six minutes of silence.
  // The hang-up shows as the modem's reset command after it.
  auto hung_up = [&] { return h.AllOutput().find("ATZ\r", prompted) != std::string::npos; };
  for (int i = 0; i < 16 && !hung_up(); ++i) {
    Type(h, "a\b");
    h.RunFor(5'000);
  }
  ASSERT_TRUE(hung_up());
  const uint64_t held = h.clock().MonotonicMs() - connected;
  EXPECT_GE(held, 60'000u);
  EXPECT_LT(held, 70'000u);
}

TEST(LogOnTime, ALoggedOnCallerIsNotHungUpByIt) {
  BoardHarness h(HarnessOptions{.config = HarnessOptions::ConfigWith({"LOGTIME 1"})});
  LayFixtureBoard(h.dir());
  h.Start();
  ASSERT_TRUE(h.Call());
  ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
  Type(h, "ann lee\r");
  ASSERT_TRUE(h.Expect("Password    ? "));
  Type(h, "pass\r");
  ASSERT_TRUE(h.Expect("Press Enter To Continue "));
  h.RunFor(90'000);
  Type(h, "\r");
  EXPECT_TRUE(h.Expect("Press Enter To Continue "));
  EXPECT_FALSE(ScreenShows(h, "LINE HUNG UP"));
}

}  // namespace
