#include "core/user_records.h"

#include "core/board.h"

// Stand-ins until the user records land.
uint16_t FindUser(Board&, std::string_view) { return 0; }
uint16_t FindInactiveSlot(Board&) { return 0; }
uint16_t FindFreeUserSlot(Board&) { return 1; }
void SaveUser(Board&) {}
uint16_t AskUserName(Board&, std::string_view) { return 0; }
std::string ReadUserName(Board&, uint16_t) { return {}; }
uint8_t ReadUserLevel(Board&, uint16_t) { return 0; }
void CloseUserFile(Board& board) { board.users.file.Close(); }
