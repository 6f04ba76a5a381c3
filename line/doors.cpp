// Doors and the DOS shell: a terminal on the caller's line, or the sysop's
// terminal in a local call (line/outside_programs.h).
#include "line/doors.h"

#include <string>
#include <vector>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/serial_driver.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "line/outside_programs.h"
#include "platform/dos/dos_file.h"
#include "platform/process/child_command.h"

namespace {

constexpr uint32_t kShellErrorPauseMs = 5000;
constexpr uint8_t kSysopLevel = 9;

std::string ShellErrorText(int dos_error) {
  switch (dos_error) {
    case platform::kDosFileNotFound:
      return "Can't Find Command.Com";
    case platform::kDosNotEnoughMemory:
      return "Not Enough Memory";
    default:
      return "DOSERROR = " + std::to_string(dos_error);
  }
}

}  // namespace

void WriteDoorSys(Board& board) {
  const CallState& call = board.call;
  const std::string path = board.Path(board.config.MAINDRV + "DOOR.SYS");
  platform::DosFile file;
  if (!file.Open(path, platform::DosFile::Mode::kCreate)) platform::FileErrorStop(path, "create");
  file.WriteLine(UpperCase(CutTo(call.CallerName, 26)));
  file.WriteLine(call.LocalCall ? "0" : std::to_string(board.config.COMPORT));
  file.WriteLine(std::to_string(call.ConnectSpeed));
  file.WriteLine(call.AccessLevel >= kSysopLevel ? "120" : std::to_string(call.MinutesLeft));
  file.WriteLine(call.ScreenType == 1 ? "M" : "G");
  file.WriteLine("S");
  file.Close();
}

void RunDoor(Board& board) {
  WriteDoorSys(board);
  // A door that cannot be started simply returns to the menu.
  RunDoorProgram(board, "DOOR.BAT", {board.call.LocalCall ? "LOCAL" : "REMOTE"});
}

void RunDosShell(Board& board) {
  // The shell on the line is the sysop's alone, whichever menu leads here.
  if (!board.call.LocalCall && board.call.AccessLevel != kSysopLevel) {
    DenyAccess(board);
    return;
  }
  ClearLocalScreen(board);
  if (!board.call.LocalCall) SendRawText(board, "\x1b[2J");
  SendRawLine(board, "Type EXIT <CR> to return to Orbinex");
  platform::ChildResult result;
  if (board.call.LocalCall) {
    result = RunOutsideProgram(board, OutsideProgram(board, "COMMAND.COM", {}));
  } else {
    result = RunDoorProgram(board, board.Path(board.config.MAINDRV + "RCTTY.BAT"), {});
  }
  if (result.dos_error != 0) {
    SendRawLine(board, ShellErrorText(result.dos_error));
    Pause(board, kShellErrorPauseMs);
  }
}
