// The program's spine: the start-up order, the loop over calls, the resets at
// every call start and the save at every call end. The program ends only
// through return values: the sysop's exit key sets board.Ending, and every
// wait returns so that the call cycle comes back here with the exit code.
#include "app/call_cycle.h"

#include <charconv>
#include <optional>
#include <string>

#include "app/main_menu.h"
#include "core/board.h"
#include "core/board_paths.h"
#include "core/clock_time.h"
#include "core/configuration.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "core/user_records.h"
#include "core/visitor_count.h"
#include "line/activity_log.h"
#include "messages/message_base.h"
#include "platform/dos/dos_file.h"
#include "platform/pc/uart8250.h"

namespace {

constexpr int16_t kRingSize = 2048;
// What the UART still holds when the driver lowers RTS at three quarters of
// its ring must fit in the last quarter.
static_assert(platform::Uart8250::kReceiveHold < kRingSize / 4);

// The one-call mode's speed: a decimal whole number from 0 to 65535; anything
// else (a letter, a trailing blank, a negative or larger number) reads as 0
// and goes to the port set-up as it is.
uint16_t CommandLineSpeedOf(std::string_view text) {
  const std::optional<long> number = WholeNumber(text);
  return number && *number >= 0 && *number <= 0xFFFF ? static_cast<uint16_t>(*number) : 0;
}

// The end of the program after a stop from outside: the line is dropped (DTR
// off, so a modem hangs up) and closed.
int EndOnStop(Board& board) {
  ComClose(board, true);
  ComShutdown(board);
  return 0;
}

}  // namespace

void OpenPrinter(Board& board) {
  // A printer that cannot be opened stays closed: its echo is dropped.
  if (!board.config.PRINTER.empty()) board.platform.printer.Open(board.Path(board.config.PRINTER));
}

void StartCall(Board& board) {
  board.Banner1 = "Orbinex Bulletin Board System";
  board.Banner2 = "A single-line board for callers by modem and telnet";
  // Ctrl-Break at the console cannot stop this program: the console terminal
  // reads the keyboard raw, so there is no break check to switch off here.
  CallState& call = board.call;
  call.WordWrap = false;
  call.ChatColours = false;
  call.LocalCall = false;
  call.MaintenanceLogon = false;
  call.MinutesLeft = 0;
  board.messages.ShowSenderLevel = false;
  board.messages.ClearBeforeHeader = true;
  ReadVisitorCount(board);
}

// Every call starts from a clean call state: every field of the last call
// goes back to its default, not only those the original reset named, so no
// password, log-on stamp or flag of one caller can reach the next caller's
// record. Only how the program was started, and the port's speed until the
// next call sets it, stay.
bool ResetCall(Board& board) {
  CallState& call = board.call;
  const bool command_line = call.CommandLineCall;
  const uint16_t speed = call.ConnectSpeed;
  call = CallState{};
  call.CommandLineCall = command_line;
  call.ConnectSpeed = speed;
  board.sysop.Paged = false;
  board.sysop.BreakIn = false;
  board.editor = LineEditorState{};
  board.files.FileListHeld = false;

  board.users.path = board.Path(board.config.USERDRV + std::string(kUserFileName));

  ComInit(board, kRingSize, kRingSize, 0, 0, 0);
  if (call.CommandLineCall) board.config.TOPBAUD = board.CommandLineSpeed;
  if (!ComOpen(board, board.config.COMPORT, board.config.TOPBAUD, board.config.Parity,
               board.config.DataBits, board.config.StopBits)) {
    board.EndMessage = "         CANNOT OPEN SERIAL PORT ";
    LocalText(board, board.EndMessage);
    return false;
  }
  ClearLocalScreen(board);
  return true;
}

void FinishCall(Board& board) {
  SaveUser(board);
  UpdateCallClock(board, 2);
  WriteLog(board, 2, "");
  WriteVisitorCount(board);
  CloseUserFile(board);
}

int CallCycle(Board& board) {
  for (;;) {
    if (board.Ending) return board.ExitCode;
    // A stop at the wait screen ends the program at once.
    if (board.StopRequested) return EndOnStop(board);
    board.call.NeedLogon = true;
    SendBlankLines(board, 1);
    ClearLocalScreen(board);
    ClearScreen(board, false);
    if (CarrierPresent(board)) MainMenu(board);
    // The sysop's exit key has hung up and closed the line already; the call
    // is not saved.
    if (board.Ending) return board.ExitCode;
    ClearScreen(board, false);
    if (board.call.LoggedOn) FinishCall(board);
    // A stop during a call has ended it as a hang-up does, saved as usual;
    // the program ends after it.
    if (board.StopRequested) return EndOnStop(board);
    ComShutdown(board);
    ClearLocalScreen(board);
    ClearScreen(board, false);
    if (board.call.CommandLineCall) return 0;
    StartCall(board);
    if (!ResetCall(board)) return 0;
    WaitForCaller(board);
    board.messages.MailboxMode = false;
  }
}

int RunBoard(Board& board, const std::vector<std::string>& arguments) {
  board.call.CommandLineCall = arguments.size() == 3;
  if (board.call.CommandLineCall) board.CommandLineSpeed = CommandLineSpeedOf(arguments[0]);
  StartCall(board);
  if (!ReadConfiguration(board)) return 0;
  if (!CheckDrives(board)) return 0;
  if (!CheckDataDirectories(board)) return 0;
  if (board.ConnectLines) board.ConnectLines(board);
  OpenPrinter(board);
  if (!ResetCall(board)) return 0;
  LoadMessageIndex(board);
  board.messages.MailboxMode = false;
  if (board.call.CommandLineCall)
    SetConnectSpeed(board, board.CommandLineSpeed);
  else
    WaitForCaller(board);
  return CallCycle(board);
}
