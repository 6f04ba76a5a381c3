#include "core/terminal_input.h"

#include "core/board.h"

// Stand-ins until the terminal input lands.
bool KeyWaiting(Board&) { return false; }
bool WaitKeyWindow(Board&) { return false; }
uint8_t GetKey(Board&, bool) { return 13; }
std::string ReadLine(Board&, bool) { return {}; }
std::string PromptLine(Board&, std::string_view, int, bool) { return {}; }
char AskKey(Board&, std::string_view) { return 13; }
int16_t AskNumber(Board&, std::string_view, int16_t, int16_t) { return 0; }
std::string UpperCase(std::string_view text) { return std::string(text); }
