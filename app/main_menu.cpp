// The main menu: the log-on on the first pass, then one key after another
// dispatched by a table until the carrier is gone. Commands whose subsystems
// are not part of the board yet show the menu again.
#include "app/main_menu.h"

#include <string>

#include "app/logon.h"
#include "core/board.h"
#include "core/clock_time.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "files/file_menu.h"
#include "line/activity_log.h"
#include "line/bulletins.h"
#include "line/doors.h"
#include "line/goodbye.h"
#include "line/paging.h"
#include "line/user_listing.h"
#include "messages/message_base.h"
#include "sysop/sysop_menu.h"
#include "sysop/user_editor.h"

namespace {

// The MAINMENU screen, the time line and the prompt.
char AskFromMenuScreen(Board& board) {
  CallerColour(board, 'C');
  ShowScreen(board, "MAINMENU", 'C', false);
  CallerColour(board, 'Y');
  SendText(board, " ");
  if (!CallerIsSysop(board.call)) ShowTimeRemaining(board);
  CallerColour(board, 'W');
  return AskKey(board, " Select Option: ");
}

// The two built-in lines of expert mode, the time line and the prompt.
char AskFromExpertLines(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  CallerColour(board, 'C');
  SendBlankLines(board, 5);
  SendLine(board, "(B)ulletins (C)hange Data (D)oor (F)iles (G)oodbye");
  SendLine(board, "(Help)  (L)og  (M)essages (P)age (U)sers (W)elcome");
  SendBlankLines(board, 1);
  CallerColour(board, 'Y');
  if (!CallerIsSysop(board.call)) ShowTimeRemaining(board);
  SendBlankLines(board, 1);
  CallerColour(board, 'W');
  return AskKey(board, "Select Option: ");
}

// The refusal of a command below its configured level.
void RefuseBelow(Board& board, uint8_t level, std::string_view what) {
  DenyAccess(board);
  SendLine(board, "You Must Have An Access Level Of At Least " + DecimalCut(level, 1) +
                      " To Enter " + std::string(what));
  Pause(board, 4000);
}

void Bulletins(Board& board) {
  ShowBulletins(board);
  WriteLog(board, 5, "THE BULLETINS");
}

void ChangeData(Board& board) {
  UserEditor(board, board.call.CallerName, EditorMode::kOwnSettings, false);
}

void Doors(Board& board) {
  if (board.call.AccessLevel < board.config.DOOR_OK) {
    RefuseBelow(board, board.config.DOOR_OK, "The Doors");
  } else {
    RunDoor(board);
  }
}

void Files(Board& board) {
  if (board.call.AccessLevel < board.config.FILE_OK) {
    RefuseBelow(board, board.config.FILE_OK, "The File System");
    return;
  }
  board.files.SysopFileMenuFlag = false;
  FileMenu(board);
}

void ActivityLog(Board& board) {
  board.screens.NoFinalPause = false;
  ClearScreen(board, board.console.StatusWindow);
  ShowTextFile(board, board.Path(board.config.USERDRV + "BOARDREC.BBS"), false, 'L');
  WriteLog(board, 19, "USERLOG");
}

void Messages(Board& board) {
  MessageMenu(board);
}

void Page(Board& board) {
  board.sysop.BreakIn = false;
  if (!board.console.SysopAvailable) {
    ShowScreen(board, "NOCHAT", 'G', false);
    SendBlankLines(board, 1);
    CallerColour(board, 'P');
    if (AskKey(board, "Leave a comment (Y/N)? ") == 'Y') TakeComment(board);
  } else {
    CallerColour(board, 'G');
    SendBlankLines(board, 1);
    if (!board.call.ExpertMode) SendText(board, "  ");
    SendText(board, "PAGING THE SYSOP  ");
    PageSysop(board);
  }
  WriteLog(board, 10, "");
}

void Users(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  ListUsers(board);
}

void Maintenance(Board& board) {
  if (CallerIsSysop(board.call)) SysopMenu(board);
}

void Welcome(Board& board) {
  ShowScreen(board, "WELCOME", 'C', true);
  ShowScreen(board, "RULES", 'R', true);
  if (board.console.HowdyScreen) ShowScreen(board, "HOWDY", 'Y', true);
}

struct MenuCommand {
  char key;
  void (*action)(Board&);
};

constexpr MenuCommand kCommands[] = {
    {'B', Bulletins}, {'C', ChangeData},  {'D', Doors},       {'F', Files},
    {'G', Goodbye},   {'L', ActivityLog}, {'M', Messages},    {'P', Page},
    {'U', Users},     {'W', Welcome},     {'#', Maintenance},
};

void Dispatch(Board& board, char key) {
  if (!CarrierPresent(board)) return;
  for (const MenuCommand& command : kCommands) {
    if (command.key == key) {
      command.action(board);
      return;
    }
  }
}

void SaveDirtyMessageIndex(Board& board) {
  if (board.messages.index.Dirty) SaveMessageIndex(board);
}

}  // namespace

void MainMenu(Board& board) {
  CallState& call = board.call;
  if (call.NeedLogon) {
    LogOn(board);
    UpdateCallClock(board, 1);
    call.NeedLogon = false;
  }
  // The console's maintenance log-on goes straight to the sysop menu, and
  // leaving the menu ends the call.
  if (call.MaintenanceLogon) {
    SysopMenu(board);
    SaveDirtyMessageIndex(board);
    HangUp(board);
    return;
  }
  while (CarrierPresent(board)) {
    char key = call.ExpertMode ? AskFromExpertLines(board) : AskFromMenuScreen(board);
    // H in expert mode shows the menu screen once and takes its key.
    while (call.ExpertMode && key == 'H' && CarrierPresent(board))
      key = AskFromMenuScreen(board);
    Dispatch(board, key);
  }
  SaveDirtyMessageIndex(board);
}
