// The sysop console: function keys, status window, boxes and chat.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/console_state.h"

// Declares the sysop's side of the board: function keys, screen drawing, chat and actions on the
// call. OpenBox fills a BoxSaveArea that CloseBox only reads, so the two calls share one save area
// and the same corners.
struct Board;

void PollSysopKeys(Board& board);
// The sysop's keys while an outside program has the caller's line (a door,
// the remote shell), called over and over as it runs: each function or Alt
// key acts at once, as at any time, after the boxes of the key before have
// gone from the program's screen; plain keys are dropped. The keys that need
// the line (throw-off, break-in, exit) are kept for the program's end: true
// asks that the program be ended for them.
bool SysopKeysDuringProgram(Board& board);
// Once the program is over and the line set up again: its screen's boxes go,
// the caller hears of time added during it, and a kept key acts.
void SysopKeysAfterProgram(Board& board);
void ShowStatusWindow(Board& board);
void ShowKeyHelp(Board& board);
void PutScreenText(Board& board, int column, int row, uint8_t attribute, std::string_view text);
void OpenBox(Board& board, int left, int top, int right, int bottom, BoxSaveArea& save);
void CloseBox(Board& board, int left, int top, int right, int bottom, const BoxSaveArea& save);
std::vector<uint8_t> ReadScreenCells(Board& board, int column, int row, int width);
void LocalLogon(Board& board);
void Chat(Board& board);
// False (the added minutes as they were, the box gone) when it was left
// without an Enter: the caller gone, a stop, the console lost.
bool AddSysopTime(Board& board);
void ChangeAccessLevel(Board& board);
void ThrowCallerOff(Board& board);
