// The sysop's maintenance menu: the SYSOP1 screen and one key dispatched by a
// table, until Enter or the carrier is gone. The menu keeps no state of its
// own but the printer echo switch it toggles.
#include "sysop/sysop_menu.h"

#include <string>

#include "core/board.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "files/file_menu.h"
#include "line/doors.h"
#include "line/user_listing.h"
#include "messages/message_base.h"
#include "messages/message_maintenance.h"
#include "platform/ascii.h"
#include "sysop/log_thinning.h"
#include "sysop/user_editor.h"
#include "sysop/user_purge.h"

namespace {

using ascii::kEnter;

// The lines of one kind of the activity log, paged, and the offer to take
// them out of it.
void ViewLogLines(Board& board, char filter, char kind) {
  board.screens.NoFinalPause = true;
  ClearScreen(board, board.console.StatusWindow);
  ShowTextFile(board, board.Path(board.config.USERDRV + "BOARDREC.BBS"), false, filter);
  if (AskKey(board, "Delete (Y/N)? ") == 'Y') TrimActivityLog(board, kind);
}

void ActivityLines(Board& board) {
  ViewLogLines(board, 'B', '_');
}
void LogOnLines(Board& board) {
  ViewLogLines(board, 'L', '*');
}
void CommentLines(Board& board) {
  ViewLogLines(board, 'C', '.');
}

void EditUser(Board& board) {
  UserEditor(board, "", EditorMode::kSysop, false);
}

bool Sure(Board& board) {
  return AskKey(board, "Are You Sure? (Y/N)? ") == 'Y';
}

void Purge(Board& board) {
  if (Sure(board)) PurgeUsers(board);
}

void Messages(Board& board) {
  MessageMenu(board);
}

// The file base entered straight into the sysop's file menu.
void SysopFiles(Board& board) {
  board.files.SysopFileMenuFlag = true;
  FileMenu(board);
  board.files.SysopFileMenuFlag = false;
}

void Pack(Board& board) {
  if (!Sure(board)) return;
  ClearScreen(board, board.console.StatusWindow);
  PackMessages(board);
}

void Restore(Board& board) {
  RestoreUsers(board);
}

void PrinterEcho(Board& board) {
  board.call.PrinterEcho = !board.call.PrinterEcho;
}

void Users(Board& board) {
  ListUsers(board);
}

struct SysopCommand {
  char key;
  void (*action)(Board&);
};

constexpr SysopCommand kCommands[] = {
    {'B', ActivityLines}, {'L', LogOnLines}, {'S', CommentLines}, {'C', EditUser},
    {'D', RunDosShell},   {'F', SysopFiles}, {'K', Purge},        {'M', Messages},
    {'P', Pack},          {'R', Restore},    {'T', PrinterEcho},  {'U', Users},
};

}  // namespace

void SysopMenu(Board& board) {
  while (CarrierPresent(board)) {
    ShowScreen(board, "SYSOP1", 'C', false);
    CallerColour(board, 'W');
    const char key = AskKey(board, " Select Option or Press (ENTER) To Exit: ");
    if (key == kEnter || !CarrierPresent(board)) return;
    for (const SysopCommand& command : kCommands) {
      if (command.key == key) {
        command.action(board);
        break;
      }
    }
  }
}
