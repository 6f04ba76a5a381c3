// Doors and the DOS shell. A remote run gets a terminal on the caller's line
// and TERM saying what the caller's screen shows; a local run gets the
// sysop's terminal. Both wait for the child, which is ended when the carrier
// goes or the board must end.
#include "line/doors.h"

#include <string>
#include <vector>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "line/serial_driver.h"
#include "platform/child_command.h"
#include "platform/dos_file.h"

namespace {

constexpr uint32_t kShellErrorPauseMs = 5000;
constexpr uint8_t kSysopLevel = 9;

// The run as "COMSPEC /C command arguments": in the board's directory, on
// the console or on the configured port's line.
platform::ChildRequest ChildRun(Board& board, std::string command,
                                std::vector<std::string> arguments) {
  platform::ChildRequest request;
  request.command = std::move(command);
  request.arguments = std::move(arguments);
  request.directory = board.directory;
  request.stop = {&board.Ending, &board.StopRequested};
  if (board.call.LocalCall) {
    request.streams = platform::ChildStreams::kConsole;
  } else {
    request.streams = platform::ChildStreams::kTerminal;
    request.line_com = SerialPortNumber(board.config.COMPORT);
    request.environment = {board.call.ScreenType > 1 ? "TERM=ansi" : "TERM=dumb"};
  }
  return request;
}

platform::ChildResult Run(Board& board, const platform::ChildRequest& request) {
  if (board.platform.programs == nullptr) return {platform::kDosFileNotFound, 0, false};
  return board.platform.programs->Run(request);
}

// The line as the call has it, since the program may have set it otherwise.
void SetLineAgain(Board& board) {
  ComSetLine(board, board.config.COMPORT, board.call.ConnectSpeed, 'N', 8, 1);
}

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

platform::ChildResult RunOutsideProgram(Board& board, std::string command,
                                        std::vector<std::string> arguments) {
  const platform::ChildResult result =
      Run(board, ChildRun(board, std::move(command), std::move(arguments)));
  SetLineAgain(board);
  return result;
}

void RunDoor(Board& board) {
  WriteDoorSys(board);
  // A door that cannot be started simply returns to the menu.
  Run(board, ChildRun(board, "DOOR.BAT", {board.call.LocalCall ? "LOCAL" : "REMOTE"}));
  SetLineAgain(board);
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
    result = Run(board, ChildRun(board, "COMMAND.COM", {}));
  } else {
    result = Run(board, ChildRun(board, board.Path(board.config.MAINDRV + "RCTTY.BAT"), {}));
    SetLineAgain(board);
  }
  if (result.dos_error != 0) {
    SendRawLine(board, ShellErrorText(result.dos_error));
    Pause(board, kShellErrorPauseMs);
  }
}
