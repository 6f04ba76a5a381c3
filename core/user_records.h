// User records: USERIDS.BBS, 152-byte records, and the caller's record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/user_state.h"

struct Board;

uint16_t FindUser(Board& board, std::string_view name);
uint16_t FindInactiveSlot(Board& board);
uint16_t FindFreeUserSlot(Board& board);
void SaveUser(Board& board);
uint16_t AskUserName(Board& board, std::string_view prompt);
std::string ReadUserName(Board& board, uint16_t user_number);
uint8_t ReadUserLevel(Board& board, uint16_t user_number);
// Closes USERIDS.BBS (FinishCall).
void CloseUserFile(Board& board);
