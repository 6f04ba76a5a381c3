// Terminal output: every character goes to the caller through the serial
// driver (not in a local call) and to the local screen through the console
// driver, so the sysop sees what the caller sees, colours included.
#include "core/terminal_output.h"

#include <cstdio>
#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/console_status.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "core/terminal_input.h"
#include "core/text.h"

namespace {

constexpr size_t kTextLimit = 80;
constexpr size_t kRawTextLimit = 255;

struct ColourSequence {
  char letter;
  std::string_view sequence;
};

// Each resets the attributes, then bold on a black background.
constexpr ColourSequence kColours[] = {
    {'B', "\x1b[0;1;34;40m"}, {'C', "\x1b[0;1;36;40m"}, {'G', "\x1b[0;1;32;40m"},
    {'P', "\x1b[0;1;35;40m"}, {'R', "\x1b[0;1;31;40m"}, {'W', "\x1b[0;1;37;40m"},
    {'Y', "\x1b[0;1;33;40m"},
};

std::span<const uint8_t> Codes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// To the caller's port and the local screen, with no carrier or local-call test.
void RawRun(Board& board, std::string_view text) {
  ComSendBytes(board, Codes(text));
  LocalPut(board, Codes(text));
}

}  // namespace

void SendText(Board& board, std::string_view text) {
  text = text.substr(0, kTextLimit);
  // A key typed during output is taken and dropped: the caller's way of
  // cutting a long listing short. Only a key that is there already: the LF
  // of a CR LF waiting behind its Enter is no key, and waiting for a real one
  // would hold the output until the caller typed again.
  if (KeyWaiting(board)) {
    board.call.ChatColours = false;
    TakeWaitingKey(board);
  }
  SendEcho(board, text);
}

void SendEcho(Board& board, std::string_view text) {
  text = text.substr(0, kTextLimit);
  if (!CarrierPresent(board)) return;
  SendRemoteBytes(board, Codes(text));
  LocalPut(board, Codes(text));
}

void SendLine(Board& board, std::string_view text) {
  text = text.substr(0, kTextLimit);
  FlushLocalKeys(board);
  if (board.call.LocalCall) {
    uint8_t dropped = 0;
    ComReadByte(board, dropped);
  }
  SendText(board, text);
  const char line_end[2] = {'\r', Byte(board.call.LineFeedChar)};
  SendText(board, std::string_view(line_end, 2));
  if (board.call.PrinterEcho) board.platform.printer.PrintLine(text);
}

void SendBlankLines(Board& board, int n) {
  for (int i = 0; i < n; ++i)
    SendLine(board, " ");
}

std::string_view ColourSequenceOf(char letter) {
  for (const ColourSequence& colour : kColours) {
    if (colour.letter == letter) return colour.sequence;
  }
  return {};
}

void CallerColour(Board& board, char letter) {
  if (board.call.ScreenType > 1) SetColour(board, letter);
}

void SetColour(Board& board, char letter) {
  const std::string_view sequence = ColourSequenceOf(letter);
  SendRemoteBytes(board, Codes(sequence));
  LocalPut(board, Codes(sequence));
}

void ClearScreen(Board& board, bool with_status_window) {
  PublishConsoleStatus(board);
  ClearLocalScreen(board);
  if (with_status_window) board.hooks.ShowStatusWindow(board);
  const std::string clear = board.call.ClearScreenChars + '\r';
  SendRemoteBytes(board, Codes(clear));
}

void SendRemoteChar(Board& board, uint8_t character) {
  SendRemoteBytes(board, std::span<const uint8_t>(&character, 1));
}

void SendRemoteBytes(Board& board, std::span<const uint8_t> bytes) {
  if (!board.call.LocalCall) ComSendBytes(board, bytes);
}

void LocalPutChar(Board& board, uint8_t character) {
  LocalPut(board, std::span<const uint8_t>(&character, 1));
}

void LocalPut(Board& board, std::span<const uint8_t> bytes) {
  board.platform.screen.PutText(bytes);
}

void SendRawText(Board& board, std::string_view text) {
  RawRun(board, text.substr(0, kRawTextLimit));
}

void SendRawLine(Board& board, std::string_view text) {
  std::string line(text.substr(0, kRawTextLimit));
  line += Byte(board.call.LineFeedChar);
  line += '\r';
  RawRun(board, line);
}

void FlushLocalKeys(Board& board) {
  board.platform.keyboard.Flush();
}

void LocalText(Board& board, std::string_view text) {
  LocalPut(board, Codes(text));
}

void LocalLine(Board& board, std::string_view text) {
  LocalText(board, std::string(text) + "\r\n");
}

namespace {

constexpr uint32_t kDiskFullPauseMs = 2000;

}  // namespace

void SysopNotice(Board& board, std::string_view text) {
  LocalLine(board, text);
  if (!board.NoticesToStandardError) return;
  std::fprintf(stderr, "orbinex: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

void ReportDiskFull(Board& board, std::string_view file, std::string_view consequence) {
  SysopNotice(board,
              "DISK FULL: " + std::string(file) + " NOT WRITTEN - " + std::string(consequence));
}

void TellDiskFull(Board& board, std::string_view what, std::string_view more) {
  SendLine(board, "Sorry, the board's disk is full: " + std::string(what));
  if (!more.empty()) SendLine(board, more);
  Pause(board, kDiskFullPauseMs);
}

void ClearLocalScreen(Board& board) {
  board.platform.screen.Clear();
}
