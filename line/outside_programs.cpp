#include "line/outside_programs.h"

#include "core/board.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "line/sysop_console.h"
#include "platform/process/child_command.h"

namespace {

// How long the board's own output may take to go out before a child gets
// the line anyway (a caller who does not read holds it back).
constexpr uint32_t kOutputDrainLimitMs = 5000;

void LetOutputGo(Board& board) {
  // Each pass delays one millisecond, so the counter is elapsed time; losing the carrier ends the
  // wait early.
  for (uint32_t waited = 0; board.serial.transmit.count.load() > 0 &&
                            waited < kOutputDrainLimitMs && CarrierPresent(board);
       ++waited)
    board.platform.clock.Delay(1);
}

// DOSEMUL's word for no emulator.
constexpr std::string_view kNoEmulator = "NONE";

// The run of an interactive program for the call; the line is set up again
// afterwards (a run on the line has done so already).
platform::ChildResult RunForCall(Board& board, const platform::ChildRequest& request) {
  const platform::ChildResult result = RunOutsideProgram(board, request);
  if (request.streams == platform::ChildStreams::kConsole)
    ComSetLine(board, board.config.COMPORT, board.call.ConnectSpeed, 'N', 8, 1);
  return result;
}

}  // namespace

platform::ChildRequest OutsideProgram(Board& board, std::string command,
                                      std::vector<std::string> arguments,
                                      platform::ChildStreams on_line) {
  platform::ChildRequest request;
  request.command = std::move(command);
  request.arguments = std::move(arguments);
  request.directory = board.directory;
  // These are addresses, so a flag set during the run is visible through them; the board must
  // outlive the request.
  request.stop = {&board.Ending, &board.StopRequested};
  if (board.call.LocalCall) {
    request.streams = platform::ChildStreams::kConsole;
  } else {
    request.streams = on_line;
    // Clamped as in ComOpen: 0 gives port 1, 5 gives port 2.
    request.line_com = SerialPortNumber(board.config.COMPORT);
    if (on_line == platform::ChildStreams::kTerminal)
      request.environment = {board.call.ScreenType > 1 ? "TERM=ansi" : "TERM=dumb"};
  }
  return request;
}

// A run whose child has the caller's line has the whole local screen for
// what it writes (the caller's screen is 24 rows; the status window comes
// back after it), and the sysop's keys go on acting while it runs.
platform::ChildResult RunOutsideProgram(Board& board, const platform::ChildRequest& request) {
  if (board.platform.programs == nullptr) return {platform::kDosFileNotFound, 0, false};
  if (request.streams == platform::ChildStreams::kConsole)
    return board.platform.programs->Run(request);
  LetOutputGo(board);
  // A captured run's output is the board's to show: the line and the screen
  // stay the board's.
  if (request.streams == platform::ChildStreams::kCaptured)
    return board.platform.programs->Run(request);
  platform::TextScreen& screen = board.platform.screen;
  const int text_rows = screen.TextRows();
  screen.SetTextRows(platform::TextScreen::kRows);
  platform::ChildRequest run = request;
  run.while_running = [&board] { return SysopKeysDuringProgram(board); };
  board.sysop.ProgramRunning = true;
  const platform::ChildResult result = board.platform.programs->Run(run);
  board.sysop.ProgramRunning = false;
  // The program may have set the port up its own way.
  ComSetLine(board, board.config.COMPORT, board.call.ConnectSpeed, 'N', 8, 1);
  screen.ClearOverlay();
  screen.SetTextRows(text_rows);
  if (text_rows < platform::TextScreen::kRows) ShowStatusWindow(board);
  SysopKeysAfterProgram(board);
  return result;
}

platform::ChildResult RunOutsideProgram(Board& board, std::string command,
                                        std::vector<std::string> arguments) {
  return RunForCall(board, OutsideProgram(board, std::move(command), std::move(arguments)));
}

platform::ChildResult RunDoorProgram(Board& board, std::string command,
                                     std::vector<std::string> arguments) {
  platform::ChildRequest request = OutsideProgram(board, std::move(command), std::move(arguments));
  if (board.config.DOSEMUL != kNoEmulator) request.dos_emulator = board.config.DOSEMUL;
  request.drives = board.config.Drives;
  return RunForCall(board, request);
}
