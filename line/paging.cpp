// The page: each signal is "* " and a bell, to the caller and to the local
// screen, whose bell rings the sysop's terminal and every attached console.
// Any key but Ctrl-A typed meanwhile, on either side, is read and dropped.
// The sysop's page command (PAGECMD), if any, is started as the signals
// begin, so a sysop far from every console can be told.
#include "line/paging.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "line/activity_log.h"
#include "line/sysop_console.h"
#include "platform/ascii.h"
#include "platform/console/cp437.h"
#include "platform/process/child_process.h"

namespace {

using ascii::kCtrlA;

constexpr int kSignals = 11;
constexpr uint32_t kSignalIntervalMs = 750;

// PAGECMD's words are the program and its arguments, run in the board
// directory with the caller's name in ORBINEX_CALLER (UTF-8), never through
// a shell; the board does not wait for it.
void StartPageCommand(Board& board) {
  std::vector<std::string> words = BlankSeparatedWords(board.config.PAGECMD);
  if (words.empty() || board.platform.programs == nullptr) return;
  platform::ChildRequest request;
  request.command = words.front();
  request.arguments.assign(words.begin() + 1, words.end());
  request.directory = board.directory;
  request.environment = {"ORBINEX_CALLER=" + platform::Cp437ToUtf8(board.call.CallerName)};
  const int error = board.platform.programs->Spawn(request);
  if (error != 0) LocalLine(board, "PAGECMD NOT STARTED: DOSERROR = " + std::to_string(error));
}

// The signals; true when Ctrl-A answered them.
bool RingTheSysop(Board& board) {
  uint8_t last_key = 0;
  for (int signal = 0; signal < kSignals && last_key != kCtrlA && CarrierPresent(board); ++signal) {
    SendText(board, "* \a");
    Pause(board, kSignalIntervalMs);
    last_key = TakeWaitingKey(board);
  }
  return last_key == kCtrlA;
}

}  // namespace

void PageSysop(Board& board) {
  if (board.sysop.BreakIn) {
    Chat(board);
    return;
  }
  board.sysop.Paged = true;
  StartPageCommand(board);
  board.call.ChatColours = false;
  CallerColour(board, 'Y');
  const bool answered = RingTheSysop(board);
  // A caller who hung up while the bells rang hears no more.
  if (!CarrierPresent(board)) return;
  if (answered) {
    ClearScreen(board, false);
    SendLine(board, board.call.CallerName + ", this is the sysop.");
    LocalLine(board, "Sysop, press ^Q to exit.");
    SendBlankLines(board, 2);
    Chat(board);
    return;
  }
  ShowScreen(board, "NOCHAT", 'G', false);
  SendBlankLines(board, 1);
  CallerColour(board, 'P');
  if (AskKey(board, "Leave a comment (Y/N)? ") == 'Y') {
    TakeComment(board);
    WriteLog(board, 11, "");
  }
}
