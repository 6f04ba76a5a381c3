#include "files/file_view.h"

#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/display_screens.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "files/file_list.h"
#include "files/file_names.h"
#include "files/file_sections.h"
#include "line/activity_log.h"
#include "line/modem.h"

namespace {

constexpr uint32_t kSecuredPauseMs = 2000;

}  // namespace

void TypeFile(Board& board) {
  board.screens.NoFinalPause = false;
  ClearScreen(board, board.console.StatusWindow);
  CallerColour(board, 'C');
  SendBlankLines(board, 3);
  const std::string name = AskFileName(board);
  const int position = FindFileEntry(board, name);
  if (position == 0 || !FileInSection(board, name, FileAt(board, position).Section)) {
    SendLine(board, name + " Not Available");
    AskKey(board, "Press Enter To Continue ");
    return;
  }
  if (IsSecuredFile(board, name)) {
    DenyAccess(board);
    SendLine(board, name + " Is Secured!");
    Pause(board, kSecuredPauseMs);
    return;
  }
  FileEntry& entry = FileAt(board, position);
  CountAccess(entry);
  char answer = 0;
  do {
    answer = AskKey(board, "With (P)aging or (C)ontinuous? ");
  } while (answer != 'P' && answer != 'C' && CarrierPresent(board));
  ClearScreen(board, board.console.StatusWindow);
  CallerColour(board, 'C');
  const std::string path = SectionFilePath(board, entry.Section, name);
  ShowTextFile(board, path, answer != 'P', 'G');
  WriteLog(board, 5, path);
}
