// The clock and the caller's time allowance.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos_file.h"

struct Board;

void UpdateCallClock(Board& board, int mode);
void ShowTimeRemaining(Board& board);
// The minutes the caller has left at a minute of the day, as the next update
// of the call clock would count them; the call clock is left as it is.
int16_t MinutesLeftAt(const Board& board, uint16_t minute_of_day);
// Days since 1 January 1972 (day 0).
uint16_t DayNumber(int month, int day, int year);
struct CalendarDate {
  int month, day, year;
};
CalendarDate DateOfDayNumber(uint16_t day_number);
std::string DateTimeText(Board& board);
std::string FileDateText(platform::DosStamp stamp, bool long_form);
void DenyAccess(Board& board);
// A pause of the board's clock.
void Pause(Board& board, uint32_t delay_ms);
