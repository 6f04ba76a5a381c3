// The board in one line for scripts (orbinex-console --status): who is on,
// since when and with how many minutes left, counted down as the call clock
// counts, or that the board waits.
#include "core/console_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock_time.h"
#include "tests/core/bare_board.h"

namespace {

using Phase = ConsoleStatusFacts::Phase;

// The fourth field stays 5 for each day given, and no expected line shows anything that depends on
// it.
platform::DosDateTime At(uint8_t day, uint8_t hour, uint8_t minute) {
  return {1993, 3, day, 5, hour, minute, 0, 0};
}

// Each case publishes facts at one time and asks for the line at another. A start on the day of
// asking is shown as a bare time, with the hour unpadded (9:07); a start on an earlier day gets
// its date in front.
TEST(ConsoleStatus, TheLineSaysWhoIsOnSinceWhenAndTheMinutesLeft) {
  struct Case {
    const char* name;
    ConsoleStatusFacts facts;
    platform::DosDateTime published;
    platform::DosDateTime asked;
    std::string line;
  };
  // The minutes left are the published minutes less the clock minutes gone by, never below zero:
  // 45 published at 14:02 and asked at 14:40 gives 45 - 38 = 7, while 2 asked seven minutes later
  // gives 0, not -5. Past midnight only the minutes since 0:00 are taken off, so 30 becomes 20 at
  // 0:10, though twenty minutes have really passed.
  const std::vector<Case> cases = {
      {"waiting",
       {Phase::kWaiting, false, "", 0},
       At(5, 9, 7),
       At(5, 9, 30),
       "waiting for a caller since 9:07"},
      {"waiting since yesterday",
       {Phase::kWaiting, false, "", 0},
       At(4, 23, 50),
       At(5, 0, 5),
       "waiting for a caller since 1993-03-04 23:50"},
      {"a caller logging on",
       {Phase::kLoggingOn, false, "", 0},
       At(5, 14, 2),
       At(5, 14, 3),
       "a caller logging on since 14:02"},
      {"a log-on at the console",
       {Phase::kLoggingOn, true, "", 0},
       At(5, 14, 2),
       At(5, 14, 2),
       "a log-on at the console since 14:02"},
      {"on, as published",
       {Phase::kOn, false, "ANN LEE", 45},
       At(5, 14, 2),
       At(5, 14, 2),
       "ANN LEE on since 14:02, 45 minutes left"},
      {"on, minutes later",
       {Phase::kOn, false, "ANN LEE", 45},
       At(5, 14, 2),
       At(5, 14, 40),
       "ANN LEE on since 14:02, 7 minutes left"},
      {"one minute",
       {Phase::kOn, false, "ANN LEE", 2},
       At(5, 14, 2),
       At(5, 14, 3),
       "ANN LEE on since 14:02, 1 minute left"},
      {"time up",
       {Phase::kOn, false, "ANN LEE", 2},
       At(5, 14, 2),
       At(5, 14, 9),
       "ANN LEE on since 14:02, 0 minutes left"},
      // Past midnight the call clock counts again from 0:00.
      {"past midnight",
       {Phase::kOn, false, "ANN LEE", 30},
       At(5, 23, 50),
       At(6, 0, 10),
       "ANN LEE on since 1993-03-05 23:50, 20 minutes left"},
      {"at the console",
       {Phase::kOn, true, "SYSOP", 90},
       At(5, 8, 0),
       At(5, 8, 0),
       "SYSOP on at the console since 8:00, 90 minutes left"},
      {"a name in code page 437",
       {Phase::kOn, false, "J\x81RGEN", 10},
       At(5, 8, 0),
       At(5, 8, 0),
       "J\xC3\xBCRGEN on since 8:00, 10 minutes left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh status for each case, because the start time is kept between publishes of the same
    // state and would leak into the next case.
    ConsoleStatus status;
    status.Publish(c.facts, c.published);
    EXPECT_EQ(status.Line(c.asked), c.line);
  }
}

TEST(ConsoleStatus, SinceIsKeptWhileTheSameCallerIsOn) {
  ConsoleStatus status;
  // Before the first publish there are no facts to show, so the line has its own word for that.
  EXPECT_EQ(status.Line(At(5, 14, 0)), "starting");
  status.Publish({Phase::kOn, false, "ANN LEE", 45}, At(5, 14, 2));
  // The new minutes count from this publish while the start stays at 14:02: 50 - 1 = 49 at 14:21.
  // Counting from 14:02 would give 31.
  status.Publish({Phase::kOn, false, "ANN LEE", 50}, At(5, 14, 20));
  EXPECT_EQ(status.Line(At(5, 14, 21)), "ANN LEE on since 14:02, 49 minutes left");
  status.Publish({Phase::kWaiting, false, "", 0}, At(5, 14, 30));
  // A repeated wait keeps the 14:30 at which the waiting began.
  status.Publish({Phase::kWaiting, false, "", 0}, At(5, 14, 40));
  EXPECT_EQ(status.Line(At(5, 14, 41)), "waiting for a caller since 14:30");
}

// The board publishes the call as it stands: the minutes left are those
// the next update of the call clock would count, and the clock is left
// alone.
TEST(ConsoleStatus, TheBoardPublishesTheCallAsItsClockCountsIt) {
  BareBoard b({1993, 3, 5, 5, 14, 2, 0, 0});
  Board& board = b.board;
  board.config.TFACTOR = 10;
  CallState& call = board.call;
  call.LoggedOn = false;
  PublishConsoleStatus(board);
  EXPECT_EQ(board.console_status.Line(b.clock.Now()), "a log-on at the console since 14:02");
  call.LoggedOn = true;
  call.CallerName = "ANN LEE";
  call.AccessLevel = 5;
  call.MinutesToday = 12;
  call.SysopAddedMinutes = 15;
  // Starts the call clock at 14:02, so the seven minutes up to the next publish are still
  // uncounted in the call itself.
  UpdateCallClock(board, 1);
  b.clock.Set({1993, 3, 5, 5, 14, 9, 0, 0});
  PublishConsoleStatus(board);
  // 5 x 10 - 12 + 15 - 7 minutes of this call.
  EXPECT_EQ(board.console_status.Line(b.clock.Now()),
            "ANN LEE on at the console since 14:09, 46 minutes left");
  // Publishing must not move the call clock on: had it stored the seven minutes, the call's own
  // accounting would depend on how often the status is published.
  EXPECT_EQ(call.MinutesThisCall, 0);
  EXPECT_EQ(call.CallStartMinute, 14 * 60 + 2);
  // LoggedOn is still true here, yet with neither a local call nor a carrier the board counts as
  // waiting.
  call.LocalCall = false;
  PublishConsoleStatus(board);
  EXPECT_EQ(board.console_status.Line(b.clock.Now()), "waiting for a caller since 14:09");
}

}  // namespace
