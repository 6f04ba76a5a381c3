// The clock and time accounting: day numbers both ways, the date texts, the
// call clock across midnight and the daily allowance with its expiry.
#include "core/clock_time.h"

#include <gtest/gtest.h>

#include <string>

#include "core/board.h"
#include "core/modem.h"
#include "platform/dos/dos_file.h"
#include "tests/core/bare_board.h"
#include "tests/core/line_board.h"

namespace {

// A date with the number it must convert to. Both table tests below read the same rows, one in
// each direction, so a new row is checked both ways.
struct DayCase {
  int month, day, year;
  uint16_t number;
};

// Day 0 is 1 January 1972; the leap days of the years before count at once.
constexpr DayCase kDays[] = {
    {1, 1, 1972, 0},       {2, 29, 1972, 59},    {3, 1, 1972, 60},    {12, 31, 1972, 365},
    {1, 1, 1973, 366},     {12, 31, 1975, 1460}, {1, 1, 1976, 1461},  {2, 29, 1976, 1520},
    {3, 1, 1976, 1521},    {3, 5, 1993, 7734},   {1, 1, 2000, 10227}, {2, 29, 2000, 10286},
    {12, 31, 2099, 46751},
};

// The rows sit on both sides of leap days and year ends. For 5 March 1993 the sum is 21 x 365 =
// 7665, plus 6 leap days (1972 to 1992), plus 63 days since 1 January, which makes 7734.
TEST(DayNumber, CountsDaysFromTheFirstOfJanuary1972) {
  for (const DayCase& c : kDays) {
    EXPECT_EQ(DayNumber(c.month, c.day, c.year), c.number)
        << c.month << "/" << c.day << "/" << c.year;
  }
}

TEST(DayNumber, ConvertsBackToTheSameDates) {
  for (const DayCase& c : kDays) {
    const CalendarDate d = DateOfDayNumber(c.number);
    EXPECT_EQ(d.month, c.month) << c.number;
    EXPECT_EQ(d.day, c.day) << c.number;
    EXPECT_EQ(d.year, c.year) << c.number;
  }
}

// A year below 100 gets 1900 added, so 76 gives the same 1521 as the row for 1 March 1976.
TEST(DayNumber, ReadsATwoDigitYearAsNineteenHundredAndSomething) {
  EXPECT_EQ(DayNumber(3, 1, 76), 1521);
  EXPECT_EQ(DayNumber(3, 5, 93), 7734);
}

// 46752 is 128 years x 365 plus 32 leap days, 1972 through 2099, and still fits the 16-bit day
// number. The first mismatch ends the test instead of reporting thousands.
TEST(DayNumber, EveryDayOfTheRangeRoundTrips) {
  for (uint32_t n = 0; n < 46752; ++n) {
    const CalendarDate d = DateOfDayNumber(static_cast<uint16_t>(n));
    ASSERT_EQ(DayNumber(d.month, d.day, d.year), n);
  }
}

// The long form pads the day to two digits but not the hour or the minute, so 9:07 reads 9:7. The
// short form pads month, day and year.
TEST(FileDateText, LongAndShortForms) {
  struct Case {
    int year, month, day, hour, minute;
    const char* long_text;
    const char* short_text;
  };
  const Case cases[] = {
      {1993, 3, 5, 9, 7, "MAR 05, 1993 (9:7)", "03-05-93"},
      {1980, 1, 1, 0, 0, "JAN 01, 1980 (0:0)", "01-01-80"},
      {2001, 12, 31, 23, 59, "DEC 31, 2001 (23:59)", "12-31-01"},
      {1999, 10, 10, 12, 30, "OCT 10, 1999 (12:30)", "10-10-99"},
  };
  for (const Case& c : cases) {
    const platform::DosStamp stamp =
        platform::PackDosStamp(c.year, c.month, c.day, c.hour, c.minute, 0);
    EXPECT_EQ(FileDateText(stamp, true), c.long_text);
    EXPECT_EQ(FileDateText(stamp, false), c.short_text);
  }
}

TEST(FileDateText, ADamagedStampWithoutAMonthNameShowsQuestionMarks) {
  // Month 13 in the date word: 1993 (13 << 9), month 13 (<< 5), day 5.
  const platform::DosStamp stamp{static_cast<uint16_t>(13 << 9 | 13 << 5 | 5), 0};
  // The long form needs a name for the month and falls back to question marks, while the short
  // form prints the number 13 as it is.
  EXPECT_EQ(FileDateText(stamp, true), "??? 05, 1993 (0:0)");
  EXPECT_EQ(FileDateText(stamp, false), "13-05-93");
}

TEST(DateTimeText, HasNoLeadingZerosButTheYearsTwoDigits) {
  BareBoard b;  // 5 March 1993, 9:07
  EXPECT_EQ(DateTimeText(b.board), "3-5-93 9:7");
  b.clock.Set({2005, 11, 24, 4, 23, 45, 0, 0});
  EXPECT_EQ(DateTimeText(b.board), "11-24-05 23:45");
}

// The second argument picks the work: 1 starts the call's clock, 0 refreshes the date alone, 2
// also counts the minutes gone by.
TEST(UpdateCallClock, ReadsTheDateAndStartsOrAdvancesTheCallClock) {
  BareBoard b({1993, 3, 5, 5, 9, 7, 31, 0});
  // A leftover count, to show that starting a call sets it back to 0.
  b.board.call.MinutesThisCall = 99;
  UpdateCallClock(b.board, 1);
  EXPECT_EQ(b.board.date.Year, 1993);
  EXPECT_EQ(b.board.date.Month, 3);
  EXPECT_EQ(b.board.date.Day, 5);
  EXPECT_EQ(b.board.date.DayOfWeek, 5);
  EXPECT_EQ(b.board.date.Hour, 9);
  EXPECT_EQ(b.board.date.Minute, 7);
  EXPECT_EQ(b.board.date.Second, 31);
  EXPECT_EQ(b.board.call.CallStartMinute, 9 * 60 + 7);
  EXPECT_EQ(b.board.call.MinutesThisCall, 0);

  b.clock.Set({1993, 3, 5, 5, 9, 19, 0, 0});
  UpdateCallClock(b.board, 0);  // the date only
  EXPECT_EQ(b.board.date.Minute, 19);
  EXPECT_EQ(b.board.call.CallStartMinute, 9 * 60 + 7);
  EXPECT_EQ(b.board.call.MinutesThisCall, 0);

  // From 9:07 to 9:19 gives 12 minutes, and the start moves up to the present minute, 559.
  UpdateCallClock(b.board, 2);
  EXPECT_EQ(b.board.call.CallStartMinute, 9 * 60 + 19);
  EXPECT_EQ(b.board.call.MinutesThisCall, 12);
}

// The start is kept as a minute of the day. Begun at 1430 (23:50) and read at 10 (0:10), the call
// is charged 10 minutes, not the 20 that passed.
TEST(UpdateCallClock, ACallAcrossMidnightCountsOnlyTheMinutesAfterIt) {
  BareBoard b({1993, 3, 5, 5, 23, 50, 0, 0});
  UpdateCallClock(b.board, 1);
  // Twenty minutes of the virtual clock's own time: the date moves on too.
  b.clock.Delay(20 * 60 * 1000);
  UpdateCallClock(b.board, 2);
  EXPECT_EQ(b.board.date.Day, 6);
  EXPECT_EQ(b.board.date.Hour, 0);
  EXPECT_EQ(b.board.date.Minute, 10);
  EXPECT_EQ(b.board.call.MinutesThisCall, 10);
  EXPECT_EQ(b.board.call.CallStartMinute, 10);
}

// The allowance: level x TFACTOR, less the minutes used earlier today below
// level 9, plus the sysop's additions, less this call's minutes.
struct AllowanceCase {
  const char* name;
  uint8_t level;
  uint16_t tfactor;
  int16_t minutes_today;
  uint16_t added;
  int minutes_into_call;
  // May be negative, when more was used than the level allows.
  int16_t left;
};

// The first row works out as 2 x 30 - 20 - 5 = 35. At level 9 the 200 minutes used today are not
// taken off, so 9 x 30 = 270 stays whole.
TEST(ShowTimeRemaining, ComputesTheMinutesLeft) {
  const AllowanceCase cases[] = {
      {"level 2, 20 used, 5 into the call", 2, 30, 20, 0, 5, 35},
      {"the same caller the next day", 2, 30, 0, 0, 5, 55},
      {"level 9 gets the full allowance", 9, 30, 200, 0, 0, 270},
      {"a sysop addition of 15", 2, 30, 20, 15, 5, 50},
      {"TFACTOR 0", 5, 0, 0, 0, 0, 0},
      {"used more than allowed", 1, 30, 45, 0, 0, -15},
  };
  for (const AllowanceCase& c : cases) {
    BareBoard b;
    b.board.config.TFACTOR = c.tfactor;
    b.board.call.AccessLevel = c.level;
    b.board.call.MinutesToday = c.minutes_today;
    b.board.call.SysopAddedMinutes = c.added;
    // The call must start before the clock is moved, or the delay would not count as time in the
    // call.
    UpdateCallClock(b.board, 1);
    b.clock.Delay(static_cast<uint32_t>(c.minutes_into_call) * 60 * 1000);
    // No update with 2 comes before this, so ShowTimeRemaining itself brings the call's minutes up
    // to date.
    ShowTimeRemaining(b.board);
    EXPECT_EQ(b.board.call.MinutesLeft, c.left) << c.name;
    // Zero already counts as expired: the carrier stays up only with at least one minute left.
    EXPECT_EQ(CarrierPresent(b.board), c.left > 0) << c.name;
  }
}

TEST(ShowTimeRemaining, NoMinutesLeftHangsUpAfterThreeSeconds) {
  BareBoard b;
  b.board.config.TFACTOR = 10;
  b.board.call.AccessLevel = 1;
  b.board.call.MinutesToday = 10;
  UpdateCallClock(b.board, 1);
  // The virtual clock moves when the board waits, so the difference is the exact length of the
  // pause.
  const uint64_t before = b.clock.MonotonicMs();
  ShowTimeRemaining(b.board);
  EXPECT_EQ(b.board.call.MinutesLeft, 0);
  EXPECT_FALSE(CarrierPresent(b.board));
  EXPECT_EQ(b.clock.MonotonicMs() - before, 3000u);
}

// Unlike an expired allowance, a refusal leaves the caller connected.
TEST(DenyAccess, PausesThreeSeconds) {
  BareBoard b;
  DenyAccess(b.board);
  EXPECT_EQ(b.clock.MonotonicMs(), 3000u);
  EXPECT_TRUE(CarrierPresent(b.board));
}

// With Ending set the pause takes no time at all, so shutting down is not held up.
TEST(Pause, EndsAtOnceWhenTheBoardIsEnding) {
  BareBoard b;
  b.board.Ending = true;
  Pause(b.board, 3000);
  EXPECT_EQ(b.clock.MonotonicMs(), 0u);
}

}  // namespace

// ---- call scripts: exactly what the caller gets ----

namespace {

TEST(ShowTimeRemainingCall, ShowsTheMinutesLeftRightAligned) {
  struct Case {
    uint8_t screen_type;
    uint8_t level;
    int16_t minutes_today;
    std::string received;
  };
  const Case cases[] = {
      {1, 2, 20, "Time Remaining:  40 Minutes\r\n"},
      {2, 2, 20, "\x1B[0;1;33;40mTime Remaining:  40 Minutes\r\n"},
      {1, 9, 0, "Time Remaining: 270 Minutes\r\n"},
      {1, 50, 0, "Time Remaining: 150 Minutes\r\n"},  // 1500: the first three digits
      {1, 1, 25, "Time Remaining:   5 Minutes\r\n"},
  };
  for (const Case& c : cases) {
    LineBoard b;
    b.board.config.TFACTOR = 30;
    b.board.call.ScreenType = c.screen_type;
    b.board.call.AccessLevel = c.level;
    b.board.call.MinutesToday = c.minutes_today;
    // The call has just begun, so nothing is taken off for it: the first row shows 2 x 30 - 20 =
    // 40, padded to three places.
    UpdateCallClock(b.board, 1);
    ShowTimeRemaining(b.board);
    EXPECT_EQ(b.Received(), c.received) << int(c.level);
  }
}

TEST(ShowTimeRemainingCall, NoMinutesLeftSaysGoodbyeAndHangsUp) {
  LineBoard b;
  b.board.config.TFACTOR = 0;
  b.board.call.AccessLevel = 3;
  UpdateCallClock(b.board, 1);
  ShowTimeRemaining(b.board);
  const std::string said =
      "Time Remaining:   0 Minutes\r\nYour time has expired.  Thanks for calling!\r\n";
  // Only the beginning is compared, which leaves open what else is sent while hanging up.
  EXPECT_EQ(b.Received().substr(0, said.size()), said);
  EXPECT_FALSE(CarrierPresent(b.board));
}

TEST(DenyAccessCall, RingsThreeTimesAndSaysWhy) {
  LineBoard b;
  DenyAccess(b.board);
  EXPECT_EQ(b.Received(), "\a\a\aUnauthorized Action Requested - Restricted Access.\r\n");
}

}  // namespace
