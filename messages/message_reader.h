// Reading the message base: the scans behind the message menu's commands,
// the boxed header, and the reader's prompt after each message.
#pragma once

#include <cstdint>
#include <string_view>

struct Board;

// 0 in a filter means any value; a start position of 0 means 1.
void ScanMessages(Board& board, int start, int16_t sender, int16_t addressee, int section);
void ScanReplies(Board& board, int start, std::string_view tag);
// The position to start from, 0 for none.
int AskStartPosition(Board& board);
void ReadFrom(Board& board);
void ReadTo(Board& board);
void ReadSection(Board& board);
void ReviewHeaders(Board& board);
void ShowMessageHeader(Board& board, int position);
void ReadMessage(Board& board, int position);
