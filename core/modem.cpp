// Modem control: command strings, the wait for a caller with its result
// codes, the carrier test and the hang-up. Everything shown here goes to the
// local screen only.
#include "core/modem.h"

#include <string>

#include "core/board.h"
#include "core/console_status.h"
#include "core/serial_driver.h"
#include "core/terminal_output.h"
#include "platform/ascii.h"
#include "platform/pc/uart8250.h"

namespace {

using ascii::kCarriageReturn;

constexpr size_t kCommandCapacity = 255;
constexpr uint32_t kTildePauseMs = 500;
constexpr int kResultReads = 20;
constexpr int kResultSeconds = 3;
// The pause of each pass of the idle wait, so the wait does not spin (the
// real clock sleeps until a ring, a carrier or a key instead).
constexpr uint32_t kWaitPassMs = 10;

using platform::uart::kModemControl;
using platform::uart::kModemStatus;
// DTR off, RTS and OUT1 on, OUT2 off: the line drops and the UART's
// interrupt no longer reaches the controller.
constexpr uint8_t kHangUpControl = 0x06;
constexpr uint8_t kLineUpControl = 0x0B;  // DTR, RTS, OUT2

void ShowResult(Board& board, uint16_t result) {
  LocalLine(board, "RESULT = " + std::to_string(result));
}

// The connect code has come: the line goes to its speed, the modem's words
// after it are dropped.
void Connected(Board& board, uint16_t speed) {
  SetConnectSpeed(board, speed);
  if (board.config.MDMDELY > 0) board.platform.clock.Delay(board.config.MDMDELY);
  ComFlushInput(board);
}

bool CallerWaiting(Board& board) {
  if (board.call.LocalCall) return true;
  return board.config.MODMANS.empty() ? CarrierPresent(board) : ComRinging(board);
}

}  // namespace

void SendModemCommand(Board& board, std::string_view text) {
  text = text.substr(0, kCommandCapacity);
  LocalLine(board, text);
  for (const char c : text) {
    if (c == '~') {
      board.platform.clock.Delay(kTildePauseMs);
    } else if (c == '{') {
      ComSendByte(board, kCarriageReturn);
    } else {
      ComSendByte(board, static_cast<uint8_t>(c));
    }
  }
  ComSendByte(board, kCarriageReturn);
}

void WaitForCaller(Board& board) {
  const SystemConfig& cfg = board.config;
  ClearLocalScreen(board);
  SetConnectSpeed(board, cfg.TOPBAUD);
  ComSetLine(board, cfg.COMPORT, cfg.TOPBAUD, 'N', 8, 1);
  SetConnectSpeed(board, cfg.TOPBAUD);
  LocalLine(board, "INITIALIZING MODEM");
  SendModemCommand(board, cfg.MODMRES);
  SendModemCommand(board, cfg.MODMSTR);
  ComFlushInput(board);
  ClearLocalScreen(board);
  ShowWaitScreen(board);

  // Each pass takes a sysop key and looks for the caller.
  board.platform.clock.WaitUntil(platform::Clock::kNoTimeout, kWaitPassMs, [&board] {
    if (board.Ending || board.StopRequested) return true;
    board.hooks.PollSysopKeys(board);
    return board.Ending || CallerWaiting(board);
  });
  if (board.Ending || board.StopRequested || board.call.LocalCall) return;

  LocalLine(board, "PHONE RINGING - ");
  LocalLine(board, "ANSWERING PHONE ");
  if (!cfg.MODMANS.empty()) SendModemCommand(board, cfg.MODMANS);

  for (int read = 0; read < kResultReads && !board.Ending && !board.StopRequested; ++read) {
    const uint16_t result = ComReadTimed(board, kResultSeconds);
    ShowResult(board, result);
    if (result == '1') {
      const uint16_t next = ComReadTimed(board, kResultSeconds);
      ShowResult(board, next);
      Connected(board, next == '0' ? 2400 : 300);
      return;
    }
    if (result == '5') {
      Connected(board, 1200);
      return;
    }
  }
  SetConnectSpeed(board, cfg.TOPBAUD);
  ComFlushOutput(board);
}

void ShowWaitScreen(Board& board) {
  PublishConsoleStatus(board);
  const SerialDriver& s = board.serial;
  ClearLocalScreen(board);
  LocalLine(board, "");
  std::string line = "Awaiting Caller: ";
  line += (s.CtsSwitch & 1) ? "CTS ON - " : "CTS OFF - ";
  line += (s.DsrSwitch & 1) ? "DSR ON - " : "DSR OFF - ";
  line += (s.XonXoffSwitch & 1) ? "XONXOFF ON" : "XONXOFF OFF";
  LocalLine(board, line);
  LocalLine(board, "Toggle ON/OFF: ALT-(C)ts ALT-(D)sr ALT-(X)onxoff ");
  LocalLine(board, "Press F5 for LOCAL or F6 for SYSOP MAINTENANCE");
  if (board.LineNotices.empty()) return;
  LocalLine(board, "");
  for (const std::string& notice : board.LineNotices)
    LocalLine(board, notice);
}

void SetConnectSpeed(Board& board, uint16_t speed) {
  board.call.ConnectSpeed = speed;
  ComSetLine(board, board.config.COMPORT, speed, 'N', 8, 1);
}

// Without an open port there is no line to have a carrier on (a port
// without a UART reads all ones, which would look like one).
bool CarrierPresent(Board& board) {
  // A stop from outside ends the call as the caller's hang-up would.
  if (board.Ending || board.StopRequested) return false;
  // The local caller is the console: a console gone is a caller gone.
  if (board.call.LocalCall) return !board.platform.keyboard.SourceLost();
  if (!board.serial.open) return false;
  const uint16_t msr = static_cast<uint16_t>(board.serial.base + kModemStatus);
  return (board.platform.machine.In(msr) & platform::uart::kMsrDcd) != 0;
}

// The modem control register written is that of the port the driver has
// open, so a COMPORT of 0 (which the driver takes as COM1) hangs up the line
// in use. A closed port is left alone: ComClose has put back what the port
// held before it was opened, and a write here would undo that (after the exit
// key, a dialogue unwinding would hang up once more).
void HangUp(Board& board) {
  if (!board.serial.open) {
    board.call.LocalCall = false;
    return;
  }
  platform::Machine& hw = board.platform.machine;
  const uint16_t mcr = static_cast<uint16_t>(board.serial.base + kModemControl);
  const bool carrier = CarrierPresent(board);
  if (carrier) hw.Out(mcr, kHangUpControl);
  if (carrier && !board.call.LocalCall) {
    SendModemCommand(board, board.config.MODMHNG);
    SendModemCommand(board, board.config.MODMRES);
  }
  if (board.call.LocalCall) {
    hw.Out(mcr, kLineUpControl);
    board.call.LocalCall = false;
  }
  hw.Out(mcr, kLineUpControl);
}
