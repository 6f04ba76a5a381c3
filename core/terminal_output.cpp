#include "core/terminal_output.h"

#include "core/board.h"

// Stand-ins until the terminal output lands.
void SendText(Board&, std::string_view) {}
void SendLine(Board&, std::string_view) {}
void SendBlankLines(Board&, int) {}
void SetColour(Board&, char) {}
void ClearScreen(Board&, bool) {}
void SendRemoteChar(Board&, uint8_t) {}
void LocalPutChar(Board& board, uint8_t c) { board.platform.screen.PutChar(c); }
void SendRawText(Board&, std::string_view) {}
void SendRawLine(Board&, std::string_view) {}
void FlushLocalKeys(Board& board) { board.platform.keyboard.Flush(); }
void LocalLine(Board& board, std::string_view text) {
  board.platform.screen.PutText(text);
  board.platform.screen.PutText("\r\n");
}
void ClearLocalScreen(Board& board) { board.platform.screen.Clear(); }
