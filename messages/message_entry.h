// Composing and storing a new message: the header questions, the text entry
// with its word wrap, the line editor and the storing of text and record.
#pragma once

#include <array>
#include <string>

#include "core/message_state.h"

struct Board;

inline constexpr int kMessageLines = 40;
inline constexpr size_t kMessageLineWidth = 80;

// The text being composed: lines 1..count (slot 0 unused).
struct MessageText {
  std::array<std::string, kMessageLines + 1> lines{};
  int count = 0;
};

enum class LineQuestion { kWhichLine, kStartAt };

// The upload flag only adds the long-message warning to the entry screen.
void EnterMessage(Board& board, bool upload);
void AskMessageHeader(Board& board, MessageRecord& work);
// Appends lines after the existing ones; typed and uploaded text alike.
void TypeText(Board& board, MessageText& text, bool upload);
void ListLines(Board& board, const MessageText& text, int from, int to);
// The line chosen, or 0 for none.
int AskLineNumber(Board& board, int count, LineQuestion kind);
void DeleteLine(Board& board, MessageText& text, int n);
void ReplaceString(Board& board, MessageText& text, int n);
void ReplaceLine(Board& board, MessageText& text, int n);
// Writes the text file and makes the work record live.
void StoreMessage(Board& board, const MessageText& text);
