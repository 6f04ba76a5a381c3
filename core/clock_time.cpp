// The clock and the caller's time allowance: the call clock counts whole
// minutes between updates, the daily allowance is level times TFACTOR, and
// dates compare as day numbers counted from 1 January 1972.
#include "core/clock_time.h"

#include <algorithm>
#include <array>

#include "core/board.h"
#include "core/modem.h"
#include "core/terminal_output.h"
#include "core/text.h"

namespace {

constexpr int kBaseYear = 1972;
constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<std::string_view, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// Pauses are taken in slices so that the board's end cuts them short.
constexpr uint32_t kPauseSliceMs = 100;

int MonthLength(int month, bool leap) {
  return month == 2 && leap ? 29 : kMonthDays[month - 1];
}

std::string TwoDigits(int n) {
  const std::string text = std::to_string(n % 100);
  return n % 100 < 10 ? "0" + text : text;
}

// The minutes the call may last: level times TFACTOR, less what the caller
// had today below the sysop's level, plus what the sysop added. The sums are
// 16-bit, as the record fields that hold them.
uint16_t MinutesAllowed(const Board& board) {
  const CallState& call = board.call;
  uint16_t allowed = static_cast<uint16_t>(call.AccessLevel * board.config.TFACTOR);
  if (call.AccessLevel < 9) allowed = static_cast<uint16_t>(allowed - call.MinutesToday);
  return static_cast<uint16_t>(allowed + call.SysopAddedMinutes);
}

}  // namespace

void UpdateCallClock(Board& board, int mode) {
  const platform::DosDateTime now = board.platform.clock.Now();
  CurrentDate& date = board.date;
  date.Year = now.year;
  date.Month = now.month;
  date.Day = now.day;
  date.DayOfWeek = now.day_of_week;
  date.Hour = now.hour;
  date.Minute = now.minute;
  date.Second = now.second;
  const uint16_t minute_of_day = static_cast<uint16_t>(now.hour * 60 + now.minute);
  CallState& call = board.call;
  if (mode == 1) {
    call.CallStartMinute = minute_of_day;
    call.MinutesThisCall = 0;
  } else if (mode == 2) {
    // Past midnight the count starts again from 0:00; the minutes between
    // the last update and midnight are not counted.
    if (minute_of_day < call.CallStartMinute) call.CallStartMinute = 0;
    call.MinutesThisCall =
        static_cast<uint16_t>(call.MinutesThisCall + (minute_of_day - call.CallStartMinute));
    call.CallStartMinute = minute_of_day;
  }
}

int16_t MinutesLeftAt(const Board& board, uint16_t minute_of_day) {
  const CallState& call = board.call;
  const uint16_t since_update = minute_of_day >= call.CallStartMinute
                                    ? static_cast<uint16_t>(minute_of_day - call.CallStartMinute)
                                    : minute_of_day;
  const auto this_call = static_cast<uint16_t>(call.MinutesThisCall + since_update);
  return static_cast<int16_t>(static_cast<uint16_t>(MinutesAllowed(board) - this_call));
}

void ShowTimeRemaining(Board& board) {
  UpdateCallClock(board, 2);
  CallState& call = board.call;
  call.MinutesLeft =
      static_cast<int16_t>(static_cast<uint16_t>(MinutesAllowed(board) - call.MinutesThisCall));
  CallerColour(board, 'Y');
  SendLine(board, "Time Remaining: " + RightAlign(DecimalCut(call.MinutesLeft, 3), 3) + " Minutes");
  if (call.MinutesLeft <= 0) {
    SendLine(board, "Your time has expired.  Thanks for calling!");
    Pause(board, 3000);
    HangUp(board);
  }
}

uint16_t DayNumber(int month, int day, int year) {
  if (year < 1900) year += 1900;
  const int k = year - kBaseYear;
  int n = k == 0 ? 0 : 365 * k + (k - 1) / 4 + 1;
  for (int m = 1; m < month && m <= 12; ++m)
    n += kMonthDays[m - 1];
  if (k % 4 == 0 && month > 2) n += 1;
  n += day - 1;
  return static_cast<uint16_t>(n);
}

CalendarDate DateOfDayNumber(uint16_t day_number) {
  int n = day_number;
  int year = kBaseYear;
  for (;;) {
    const int length = (year - kBaseYear) % 4 == 0 ? 366 : 365;
    if (n < length) break;
    n -= length;
    ++year;
  }
  const bool leap = (year - kBaseYear) % 4 == 0;
  int month = 1;
  while (n >= MonthLength(month, leap)) {
    n -= MonthLength(month, leap);
    ++month;
  }
  return {month, n + 1, year};
}

std::string DateTimeText(Board& board) {
  UpdateCallClock(board, 2);
  const CurrentDate& d = board.date;
  return std::to_string(d.Month) + "-" + std::to_string(d.Day) + "-" + TwoDigits(d.Year) + " " +
         std::to_string(d.Hour) + ":" + std::to_string(d.Minute);
}

std::string FileDateText(platform::DosStamp stamp, bool long_form) {
  const platform::UnpackedStamp u = platform::UnpackDosStamp(stamp);
  const std::string day = TwoDigits(u.day);
  if (!long_form) return TwoDigits(u.month) + "-" + day + "-" + TwoDigits(u.year);
  // A damaged stamp can hold a month of 0 or 13 to 15, which has no name.
  const std::string_view month =
      u.month >= 1 && u.month <= 12 ? kMonthNames[static_cast<size_t>(u.month - 1)] : "???";
  return std::string(month) + " " + day + ", " + std::to_string(u.year) + " (" +
         std::to_string(u.hour) + ":" + std::to_string(u.minute) + ")";
}

void DenyAccess(Board& board) {
  for (int i = 0; i < 3; ++i)
    SendText(board, "\a");
  SendLine(board, "Unauthorized Action Requested - Restricted Access.");
  Pause(board, 3000);
}

// A pause ends early when the program ends or is told to stop: a stop never
// waits out a message's seconds.
void Pause(Board& board, uint32_t delay_ms) {
  board.platform.clock.WaitUntil(delay_ms, kPauseSliceMs,
                                 [&board] { return board.Ending || board.StopRequested; });
}
