#include "files/file_view.h"

#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/stored_text.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "files/file_list.h"
#include "files/file_names.h"
#include "files/file_sections.h"
#include "line/activity_log.h"
#include "line/outside_programs.h"
#include "platform/process/child_process.h"

namespace {

constexpr uint32_t kSecuredPauseMs = 2000;
constexpr uint32_t kNotAvailablePauseMs = 1500;
// A viewer's line longer than this is shown in pieces.
constexpr size_t kViewerLineLimit = 255;

// The listed file's position when it is on disk in its section; 0 for none.
int ListedAndPresent(Board& board, const std::string& name) {
  const int position = FindFileEntry(board, name);
  // Position 0 is tested first, since FileAt has no entry for it.
  if (position == 0 || !FileInSection(board, name, FileAt(board, position).Section)) return 0;
  return position;
}

// Shows the refusal of a secured file; false for a file the caller may reach.
bool RefusedAsSecured(Board& board, const std::string& name) {
  // Called after ListedAndPresent, so a name that is not listed has been answered as not available
  // and does not come here to be called secured.
  if (!IsSecuredFile(board, name)) return false;
  DenyAccess(board);
  SendLine(board, name + " Is Secured!");
  Pause(board, kSecuredPauseMs);
  return true;
}

}  // namespace

void TypeFile(Board& board) {
  board.screens.NoFinalPause = false;
  ClearScreen(board, board.console.StatusWindow);
  CallerColour(board, 'C');
  SendBlankLines(board, 3);
  const std::string name = AskFileName(board);
  const int position = ListedAndPresent(board, name);
  if (position == 0) {
    SendLine(board, name + " Not Available");
    AskKey(board, "Press Enter To Continue ");
    return;
  }
  if (RefusedAsSecured(board, name)) return;
  // A reference into the list, not a copy: the count below changes the stored entry.
  FileEntry& entry = FileAt(board, position);
  CountAccess(entry);
  char answer = 0;
  do {
    answer = AskKey(board, "With (P)aging or (C)ontinuous? ");
  } while (answer != 'P' && answer != 'C' && CarrierPresent(board));
  ClearScreen(board, board.console.StatusWindow);
  CallerColour(board, 'C');
  const std::string path = SectionFilePath(board, entry.Section, name);
  ShowTextFile(board, path, answer != 'P', 'G', TextAuthor::kCaller);
  WriteLog(board, 5, path);
}

void ViewArchive(Board& board) {
  const std::string name = AskFileName(board);
  const int position = ListedAndPresent(board, name);
  if (position == 0) {
    SendLine(board, name + " Not Available");
    Pause(board, kNotAvailablePauseMs);
    return;
  }
  if (RefusedAsSecured(board, name)) return;
  ClearScreen(board, board.console.StatusWindow);
  // The archive's host path: the batch file opens it as the board found it.
  const std::string archive =
      board.Path(SectionFilePath(board, FileAt(board, position).Section, name));
  platform::ChildRequest request =
      OutsideProgram(board, board.Path(board.config.MAINDRV + "VIEWARC.BAT"),
                     {board.call.LocalCall ? "LOCAL" : "REMOTE", archive});
  // What the viewer prints is shown by the board, line by line, as a caller's
  // message is: an archive's member names are whatever its maker chose, and
  // one that holds a window title or a clipboard write must reach no
  // terminal, the caller's or the sysop's.
  request.streams = platform::ChildStreams::kCaptured;
  std::string pending;
  request.output = [&board, &pending](std::string_view bytes) {
    for (const char c : bytes) {
      if (c == '\n' || pending.size() >= kViewerLineLimit) {
        if (!pending.empty() && pending.back() == '\r') pending.pop_back();
        SendLine(board, SafeStoredLine(pending));
        pending.clear();
        if (c == '\n') continue;
      }
      pending.push_back(c);
    }
    return CarrierPresent(board) && !board.Ending;
  };
  const platform::ChildResult result = RunOutsideProgram(board, request);
  if (!pending.empty()) SendLine(board, SafeStoredLine(pending));
  if (result.dos_error != 0) {
    SendLine(board, "VIEWARC.BAT Not Available");
    Pause(board, kNotAvailablePauseMs);
    return;
  }
  SendBlankLines(board, 1);
  AskKey(board, "Press Enter To Continue ");
}
