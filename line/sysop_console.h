// The sysop console: function keys, status window, boxes and chat.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/console_state.h"

struct Board;

void PollSysopKeys(Board& board);
void ShowStatusWindow(Board& board);
void ShowKeyHelp(Board& board);
void PutScreenText(Board& board, int column, int row, uint8_t attribute, std::string_view text);
void OpenBox(Board& board, int left, int top, int right, int bottom, BoxSaveArea& save);
void CloseBox(Board& board, int left, int top, int right, int bottom, const BoxSaveArea& save);
std::vector<uint8_t> ReadScreenCells(Board& board, int column, int row, int width);
void LocalLogon(Board& board);
void Chat(Board& board);
void AddSysopTime(Board& board);
void ChangeAccessLevel(Board& board);
void ThrowCallerOff(Board& board);
