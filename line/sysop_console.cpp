#include "line/sysop_console.h"

#include "core/board.h"

// Stand-ins until the sysop console lands: console keys are read and dropped.
void PollSysopKeys(Board& board) {
  if (board.platform.keyboard.KeyWaiting()) board.platform.keyboard.ReadKey();
}
void ShowStatusWindow(Board&) {}
void ShowKeyHelp(Board&) {}
void PutScreenText(Board&, int, int, uint8_t, std::string_view) {}
void OpenBox(Board&, int, int, int, int, BoxSaveArea&) {}
void CloseBox(Board&, int, int, int, int, const BoxSaveArea&) {}
std::vector<uint8_t> ReadScreenCells(Board&, int, int, int) { return {}; }
void LocalLogon(Board& board) { board.call.LocalCall = true; }
void Chat(Board&) {}
void AddSysopTime(Board&) {}
void ChangeAccessLevel(Board&) {}
void ThrowCallerOff(Board&) {}
