#include "core/clock_time.h"

#include "core/board.h"

// Stand-ins until the clock and time accounting land.
void UpdateCallClock(Board&, int) {}
void ShowTimeRemaining(Board&) {}
uint16_t DayNumber(int, int, int) { return 0; }
CalendarDate DateOfDayNumber(uint16_t) { return {1, 1, 1972}; }
std::string DateTimeText(Board&) { return {}; }
std::string FileDateText(platform::DosStamp, bool) { return {}; }
void DenyAccess(Board&) {}
void Pause(Board& board, uint32_t delay_ms) { board.platform.clock.Delay(delay_ms); }
