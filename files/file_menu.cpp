// The file menus: a key read and dispatched by a table, until the caller
// leaves.
#include "files/file_menu.h"

#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "files/file_browse.h"
#include "files/file_list.h"
#include "files/file_maintenance.h"
#include "files/file_search.h"
#include "files/file_view.h"
#include "files/transfers.h"
#include "line/doors.h"
#include "line/goodbye.h"
#include "platform/ascii.h"

namespace {

using ascii::kEnter;

// Milliseconds FileMenu waits on its way out, whether or not the carrier is still there.
constexpr uint32_t kLeavePauseMs = 200;

// The FILEMENU screen, the time line and the prompt.
char AskFromMenuScreen(Board& board) {
  ShowScreen(board, "FILEMENU", 'R', false);
  // Level 9 gets no time line in either form of the menu; SysopFiles tests for the same level.
  if (board.call.AccessLevel != 9) ShowTimeRemaining(board);
  CallerColour(board, 'W');
  return AskKey(board, "Select Option: ");
}

// The two menu lines of a caller who asked for them in place of the screen.
char AskFromMenuLines(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  SendBlankLines(board, 4);
  CallerColour(board, 'R');
  SendBlankLines(board, 1);
  SendLine(board, "(D)ownload (F)iles (G)oodbye (Q)uit (K)eyword (N)ew");
  SendLine(board, "(T)ype (U)pload File (V)iew (W)here (?) = File Menu");
  SendBlankLines(board, 1);
  CallerColour(board, 'Y');
  if (board.call.AccessLevel != 9) ShowTimeRemaining(board);
  CallerColour(board, 'W');
  return AskKey(board, "Select Option: ");
}

// KeywordSearch compares characters as they stand, so the upper-casing has to happen here. An
// empty answer still walks through the sections but matches no line.
void Keyword(Board& board) {
  const std::string keyword = UpperCase(PromptLine(board, "Keyword or String: ", 50, true));
  ClearScreen(board, board.console.StatusWindow);
  KeywordSearch(board, keyword);
}

void KeywordInWhite(Board& board) {
  CallerColour(board, 'W');
  Keyword(board);
}

void NewFiles(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  CallerColour(board, 'Y');
  // Only N searches from the day of the last call; another key, Enter included, leads to the date
  // question. Both ways end in NewFilesSearch with a day number as the threshold.
  if (AskKey(board, "(N)ew since last on - or search by (D)ate? ") == 'N')
    NewFilesSearch(board, board.call.LastCallDay);
  else
    AskSearchDate(board);
}

void Download(Board& board) {
  // The carrier can drop while the menu waits for its key. No transfer is started then, and the
  // loop in FileMenu ends at its next test.
  if (CarrierPresent(board)) StartTransfer(board, TransferDirection::kDownload);
}

void Upload(Board& board) {
  if (CarrierPresent(board)) StartTransfer(board, TransferDirection::kUpload);
}

// The caller's table holds "#" for everyone, so the access level has to be tested here. Below
// level 9 the key does nothing, like an unknown one.
void SysopFiles(Board& board) {
  if (board.call.AccessLevel == 9) SysopFileMenu(board);
}

struct MenuCommand {
  char key;
  void (*action)(Board&);
};

// Q and "?" have no row because FileMenu handles them before it dispatches. A row added for either
// would not be reached by Q, nor by "?" from the menu lines.
constexpr MenuCommand kFileMenuCommands[] = {
    {'D', Download},    {'F', BrowseSections}, {'G', Goodbye}, {'K', KeywordInWhite},
    {'N', NewFiles},    {'T', TypeFile},       {'U', Upload},  {'V', ViewArchive},
    {'W', WhereIsFile}, {'#', SysopFiles},
};

// A key can mean something else here than in the caller's table: D runs the DOS shell, not a
// download. There is no "#" row, so this menu cannot open itself again.
constexpr MenuCommand kSysopFileMenuCommands[] = {
    {'D', RunDosShell}, {'E', EditFileEntry},  {'I', InstallUpload},
    {'K', Keyword},     {'L', BrowseSections}, {'N', NewFiles},
    {'T', TypeFile},    {'V', ViewArchive},    {'W', WhereIsFile},
};

// The table's length is deduced, so a new row needs no change here. The first row with the key
// wins, and a key without a row does nothing: the menu loop simply asks again.
template <size_t N>
void Dispatch(Board& board, const MenuCommand (&commands)[N], char key) {
  for (const MenuCommand& command : commands) {
    if (command.key == key) {
      command.action(board);
      return;
    }
  }
}

}  // namespace

void FileMenu(Board& board) {
  // The list has to be loaded before either menu runs, since their commands look names up in it
  // and edit its entries.
  LoadFileList(board);
  if (board.files.SysopFileMenuFlag) {
    SysopFileMenu(board);
  } else {
    while (CarrierPresent(board)) {
      CallerColour(board, 'Y');
      char key = board.call.ExpertMode ? AskFromMenuLines(board) : AskFromMenuScreen(board);
      // "?" shows the menu screen to a caller of the menu lines and takes its key.
      while (board.call.ExpertMode && key == '?' && CarrierPresent(board))
        key = AskFromMenuScreen(board);
      if (key == 'Q') break;
      Dispatch(board, kFileMenuCommands, key);
    }
  }
  if (CarrierPresent(board)) SendBlankLines(board, 1);
  Pause(board, kLeavePauseMs);
  // The sysop's exit key has saved it already.
  if (board.files.FileListHeld) ReleaseFileList(board);
}

// Loads and saves nothing itself: it works on the list FileMenu holds. Reached through "#", it
// returns to the caller's menu; reached through the flag, it returns to FileMenu's closing steps.
void SysopFileMenu(Board& board) {
  while (CarrierPresent(board)) {
    ClearScreen(board, board.console.StatusWindow);
    SendBlankLines(board, 1);
    // Set again on each round, before a command can run.
    board.files.CurrentProtocolName = "LOCAL";
    CallerColour(board, 'C');
    ShowScreen(board, "SYSOP2", 'C', false);
    SendBlankLines(board, 1);
    CallerColour(board, 'W');
    const char key = AskKey(board, " Select Option or Press (ENTER) To Exit: ");
    if (key == kEnter) return;
    Dispatch(board, kSysopFileMenuCommands, key);
  }
}
