// The sysop console: the function keys read at every wait, the status window
// and key help drawn straight into the screen's cells, the pop-up boxes of
// the access and time keys, and the keyboard-to-keyboard chat.
#include "line/sysop_console.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "core/user_records.h"
#include "platform/pc/keyboard.h"

namespace {

constexpr uint8_t kBlack = 0x00;
constexpr uint8_t kBlue = 0x01;
constexpr uint8_t kGreen = 0x02;
constexpr uint8_t kRed = 0x04;
constexpr uint8_t kBrightBlue = 0x09;
constexpr uint8_t kYellow = 0x0E;
constexpr uint8_t kBrightWhite = 0x0F;

constexpr char kDoubleHorizontal = '\xCD';
constexpr char kSingleVertical = '\xB3';

constexpr uint8_t kCtrlQ = 17;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kConsoleBackspace = 8;
constexpr size_t kChatBufferSize = 80;
constexpr int kMaxBoxWidth = 40;
// The console keyboard is looked at this often while a box waits for a key.
constexpr uint32_t kConsoleStepMs = 2;
// The most minutes the sysop can add: the time line shows at most 4 digits.
constexpr uint32_t kMaxAddedMinutes = 9999;

// A flag toggle: 0 becomes 1 and any other value 0.
uint8_t Toggled(uint8_t flag) {
  return flag == 0 ? 1 : 0;
}

// Waits for the next byte from the console keyboard; 0 once the program ends.
uint8_t ReadConsoleByte(Board& board) {
  platform::Keyboard& keyboard = board.platform.keyboard;
  board.platform.clock.WaitUntil(platform::Clock::kNoTimeout, kConsoleStepMs,
                                 [&] { return keyboard.KeyWaiting() || board.Ending; });
  return keyboard.KeyWaiting() ? keyboard.ReadKey() : 0;
}

// One console key; a function or Alt key counts as its second byte.
uint8_t ReadConsoleKey(Board& board) {
  const uint8_t key = ReadConsoleByte(board);
  if (key == 0 && !board.Ending) return ReadConsoleByte(board);
  return key;
}

void ToggleSwitch(Board& board, std::atomic<uint8_t>& flag) {
  if (CarrierPresent(board)) return;
  flag = Toggled(flag);
  ShowWaitScreen(board);
}

// F4 and ALT-T with nobody on the line (the wait screen) would change the
// start-of-call values that the next caller inherits: a stray ">" and "9"
// typed at the wait screen would make the next new caller a sysop. They act
// only during a call.
void AddTimeKey(Board& board) {
  if (!CarrierPresent(board)) return;
  AddSysopTime(board);
  SendBlankLines(board, 1);
  CallerColour(board, 'Y');
  SendLine(board, " SYSOP added " + std::to_string(board.call.SysopAddedMinutes) + " minutes");
}

void AccessLevelKey(Board& board) {
  if (CarrierPresent(board)) ChangeAccessLevel(board);
}

void ToggleDsr(Board& board) {
  ToggleSwitch(board, board.serial.DsrSwitch);
}
void ToggleXonXoff(Board& board) {
  ToggleSwitch(board, board.serial.XonXoffSwitch);
}
void ToggleCts(Board& board) {
  ToggleSwitch(board, board.serial.CtsSwitch);
}

void ToggleSysopAvailable(Board& board) {
  board.console.SysopAvailable = !board.console.SysopAvailable;
}
void ToggleHowdyScreen(Board& board) {
  board.console.HowdyScreen = !board.console.HowdyScreen;
}
void ToggleStatusWindow(Board& board) {
  board.console.StatusWindow = !board.console.StatusWindow;
}

void EnterLocal(Board& board, bool maintenance) {
  if (CarrierPresent(board)) return;
  board.call.MaintenanceLogon = maintenance;
  LocalLogon(board);
}
void LocalLogonKey(Board& board) {
  EnterLocal(board, false);
}
void MaintenanceLogonKey(Board& board) {
  EnterLocal(board, true);
}

// F7 with nobody on the line (the wait screen) has no caller to throw off; the
// call state then holds only the start-of-call defaults, which must not become
// a user record, so the key does nothing.
void ThrowOffKey(Board& board) {
  if (CarrierPresent(board)) ThrowCallerOff(board);
}

void BreakInChat(Board& board) {
  const bool switched_on = !board.console.SysopAvailable;
  board.console.SysopAvailable = true;
  ClearScreen(board, false);
  SendLine(board, board.call.CallerName + ", this is the SYSOP breaking in!");
  LocalLine(board, "Sysop - press ^Q twice to exit.");
  SendBlankLines(board, 2);
  board.sysop.BreakIn = true;
  Chat(board);
  if (switched_on) board.console.SysopAvailable = false;
  board.sysop.BreakIn = false;
}

// The sysop's exit key: the line is hung up and closed and the program ends
// with exit code 0; the caller's record is not saved and no log-off line is
// written. A FileList held by the file menu is saved first, so its changes
// (new entries, access counts) are kept; the menu then finds it saved.
//
// The line drops before the modem's hang-up and reset strings go out, so they
// reach the modem's command mode and never a caller's screen: with a caller on
// line HangUp drops DTR and sends them itself; otherwise (the wait screen, a
// local call with the modem off the hook) they are sent here.
void ExitBoard(Board& board) {
  if (board.files.FileListHeld) board.hooks.SaveFileList(board);
  SendBlankLines(board, 1);
  const bool caller_on_line = CarrierPresent(board) && !board.call.LocalCall;
  HangUp(board);
  if (!caller_on_line) {
    SendModemCommand(board, board.config.MODMHNG);
    SendModemCommand(board, board.config.MODMRES);
  }
  Pause(board, 500);
  ComShutdown(board);
  Pause(board, 500);
  board.ExitCode = 0;
  board.Ending = true;
}

struct SysopKey {
  uint8_t code;
  void (*action)(Board&);
};

constexpr std::array<SysopKey, 14> kSysopKeys{{
    {platform::scan::kAltT, AddTimeKey},
    {platform::scan::kAltD, ToggleDsr},
    {platform::scan::kAltX, ToggleXonXoff},
    {platform::scan::kAltC, ToggleCts},
    {0x3B, ToggleSysopAvailable},
    {0x3C, ToggleHowdyScreen},
    {0x3D, ToggleStatusWindow},
    {0x3E, AccessLevelKey},
    {0x3F, LocalLogonKey},
    {0x40, MaintenanceLogonKey},
    {0x41, ThrowOffKey},
    {0x42, BreakInChat},
    {0x43, ShowKeyHelp},
    {0x44, ExitBoard},
}};

bool HasName(std::string_view name) {
  return name.find_first_not_of(' ') != std::string_view::npos;
}

void Append(std::string& buffer, uint8_t key) {
  if (buffer.size() < kChatBufferSize) buffer.push_back(static_cast<char>(key));
}

void DropLast(std::string& buffer) {
  if (!buffer.empty()) buffer.pop_back();
}

}  // namespace

void PollSysopKeys(Board& board) {
  platform::Keyboard& keyboard = board.platform.keyboard;
  if (!keyboard.KeyWaiting()) return;
  uint8_t code = keyboard.ReadKey();
  if (code == 0) code = keyboard.ReadKey();
  for (const SysopKey& key : kSysopKeys) {
    if (key.code == code) {
      key.action(board);
      return;
    }
  }
}

void ShowStatusWindow(Board& board) {
  if (!board.console.StatusWindow) return;
  const CallState& call = board.call;
  PutScreenText(board, 1, 23, kBrightBlue, std::string(78, kDoubleHorizontal));

  std::string line =
      CutTo(" NAME: " + call.CallerName + "  PWD: " + std::string(call.Password.size(), '*'), 79);
  // The level shows as one character, as everywhere on this board; the
  // speed in full, since a cut would show 19200 as 1920.
  line = CutTo(line + "  LEV: " + DecimalCut(call.AccessLevel, 1) + "  TEL: " + call.Telephone +
                   "  " + std::to_string(call.ConnectSpeed) + "  ",
               79);
  PutScreenText(board, 1, 24, kBrightWhite, line);
  if (board.sysop.Paged)
    PutScreenText(board, static_cast<int>(line.size()) + 2, 24, kYellow, "PAGED");

  const ConsoleFlags& flags = board.console;
  PutScreenText(board, 1, 25, kRed, flags.SysopAvailable ? " CHAT ON   " : " CHAT OFF  ");
  PutScreenText(board, 12, 25, kBlack, "  ");
  PutScreenText(board, 14, 25, kYellow, call.PrinterEcho ? "PRINTER ON " : "PRINTER OFF");
  PutScreenText(board, 25, 25, kBlack, "    ");
  PutScreenText(board, 29, 25, kGreen, flags.HowdyScreen ? "HOWDY ON   " : "HOWDY OFF  ");
}

void ShowKeyHelp(Board& board) {
  const std::string rule(77, kDoubleHorizontal);
  const std::string bar(1, kSingleVertical);
  PutScreenText(board, 1, 1, kBlue, "\xD5" + rule + "\xB8");
  PutScreenText(
      board, 1, 2, kBrightWhite,
      bar + "  F1 = TOGGLE CHAT ON/OFF      F4 = CHG USER LEVEL   F7  = THROW A CREEP OFF " + bar);
  PutScreenText(
      board, 1, 3, kBrightWhite,
      bar + "  F2 = TOGGLE HOWDY ON/OFF     F5 = ENTER LOCAL      F8  = BREAK IN FOR CHAT " + bar);
  PutScreenText(
      board, 1, 4, kBrightWhite,
      bar + "  F3 = TOGGLE SYSWIND ON/OFF   F6 = BBS MAINT.       F10 = EXIT THE BBS      " + bar);
  PutScreenText(
      board, 1, 5, kBrightWhite,
      bar + "  ALT-T = ADD MORE TIME        NOTE: WITH ALT-T & F4 PRESS ENTER TO RECYCLE  " + bar);
  PutScreenText(board, 1, 6, kBlue, "\xD4" + rule + "\xBE");
}

void PutScreenText(Board& board, int column, int row, uint8_t attribute, std::string_view text) {
  text = text.substr(0, std::min<size_t>(text.size(), platform::TextScreen::kColumns));
  for (size_t i = 0; i < text.size(); ++i) {
    board.platform.screen.WriteCell(column + static_cast<int>(i), row,
                                    static_cast<uint8_t>(text[i]), attribute);
  }
}

void OpenBox(Board& board, int left, int top, int right, int bottom, BoxSaveArea& save) {
  right = std::min(right, left + kMaxBoxWidth - 1);
  const int width = right - left + 1;
  if (width < 2) return;
  for (int row = std::max(top, 1); row <= std::min(bottom, platform::TextScreen::kRows); ++row) {
    save.rows[static_cast<size_t>(row)] = ReadScreenCells(board, left, row, width);
    char first = '\xBA', fill = ' ', last = '\xBA';
    if (row == top) {
      first = '\xC9', fill = kDoubleHorizontal, last = '\xBB';
    } else if (row == bottom) {
      first = '\xC8', fill = kDoubleHorizontal, last = '\xBC';
    }
    PutScreenText(board, left, row, kYellow,
                  first + std::string(static_cast<size_t>(width - 2), fill) + last);
  }
}

// Each row's saved cells say how wide the box was, so the right column is
// not needed to put them back.
void CloseBox(Board& board, int left, int top, int /*right*/, int bottom, const BoxSaveArea& save) {
  for (int row = std::max(top, 1); row <= std::min(bottom, platform::TextScreen::kRows); ++row) {
    const std::vector<uint8_t>& cells = save.rows[static_cast<size_t>(row)];
    for (size_t i = 0; i + 1 < cells.size(); i += 2) {
      board.platform.screen.WriteCell(left + static_cast<int>(i / 2), row, cells[i], cells[i + 1]);
    }
  }
}

std::vector<uint8_t> ReadScreenCells(Board& board, int column, int row, int width) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(std::max(width, 0)) * 2);
  for (int i = 0; i < width; ++i) {
    const platform::Cell cell = board.platform.screen.ReadCell(column + i, row);
    bytes.push_back(cell.character);
    bytes.push_back(cell.attribute);
  }
  return bytes;
}

void LocalLogon(Board& board) {
  if (!board.config.MODMOFF.empty()) SendModemCommand(board, board.config.MODMOFF);
  board.call.LocalCall = true;
}

void Chat(Board& board) {
  CallState& call = board.call;
  std::string line;
  std::string word;
  uint8_t key = 0;
  while (CarrierPresent(board) && key != kCtrlQ) {
    key = GetLineKey(board, true);
    call.ChatColours = false;
    if (key == call.BackspaceChar) {
      DropLast(line);
      DropLast(word);
    } else {
      if (key == ' ') {
        word.clear();
      } else {
        Append(word, key);
      }
      Append(line, key);
    }
    if (key == kCarriageReturn) {
      call.ChatColours = true;
      SendText(board, std::string(1, static_cast<char>(call.LineFeedChar)));
      line.clear();
      word.clear();
    }
    if (line.size() > 72 && key == ' ') {
      SendText(board, std::string{'\r', static_cast<char>(call.LineFeedChar)});
      line.clear();
      word.clear();
    }
    if (line.size() > 76) {
      const std::string erase{static_cast<char>(call.BackspaceChar), ' ',
                              static_cast<char>(call.BackspaceChar)};
      for (size_t i = 0; i < word.size(); ++i)
        SendText(board, erase);
      SendText(board, std::string{'\r', static_cast<char>(call.LineFeedChar)});
      SendText(board, word);
      line = word;
      word.clear();
    }
  }
  call.ChatColours = false;
}

void AddSysopTime(Board& board) {
  board.call.SysopAddedMinutes = 0;
  OpenBox(board, 1, 1, 24, 3, board.sysop.box);
  PutScreenText(board, 3, 2, kBrightWhite, "How much more time? ");

  // The number is typed and echoed at the console only; the caller sees
  // nothing of it.
  std::string typed;
  for (;;) {
    const uint8_t key = ReadConsoleByte(board);
    if (board.Ending) return;
    if (key == 0) {
      ReadConsoleByte(board);  // a function or Alt key's scan code: not part of a number
      continue;
    }
    if (key == kCarriageReturn) break;
    if (key == kConsoleBackspace) {
      if (!typed.empty()) {
        typed.pop_back();
        LocalPutChar(board, kConsoleBackspace);
        LocalPutChar(board, ' ');
        LocalPutChar(board, kConsoleBackspace);
      }
      continue;
    }
    if (key < 32 || key > 126 || typed.size() >= kChatBufferSize) continue;
    typed.push_back(static_cast<char>(key));
    LocalPutChar(board, key);
  }
  LocalPutChar(board, '\r');
  LocalPutChar(board, '\n');

  // Leading and trailing blanks are allowed; anything else that is not a
  // number up to the limit gives 0.
  const size_t begin = typed.find_first_not_of(' ');
  const size_t end = typed.find_last_not_of(' ');
  if (begin == std::string::npos) return;
  uint32_t minutes = 0;
  for (size_t i = begin; i <= end; ++i) {
    const char c = typed[i];
    if (c < '0' || c > '9') return;
    minutes = minutes * 10 + static_cast<uint32_t>(c - '0');
    if (minutes > kMaxAddedMinutes) return;
  }
  board.call.SysopAddedMinutes = static_cast<uint16_t>(minutes);
}

void ChangeAccessLevel(Board& board) {
  OpenBox(board, 2, 2, 40, 4, board.sysop.box);
  PutScreenText(board, 4, 3, kBrightWhite, "New Access For User (0-9)");
  const uint8_t key = ReadConsoleKey(board);
  if (board.Ending) return;
  if (key >= '0' && key <= '9') {
    PutScreenText(board, 4, 3, kYellow,
                  std::string("The New Access Level Is:  ") + static_cast<char>(key));
    board.call.AccessLevel = static_cast<uint8_t>(key - '0');
    return;
  }
  PutScreenText(board, 4, 3, kYellow, "Entry Was Not 0-9/No Change");
  FlushLocalKeys(board);
  Pause(board, 2000);
  CloseBox(board, 2, 2, 40, 4, board.sysop.box);
}

void ThrowCallerOff(Board& board) {
  board.call.AccessLevel = 0;
  ClearScreen(board, board.console.StatusWindow);
  // A caller thrown off before giving a name has no record, and the blank
  // name of a call's start must not become one.
  if (board.call.UserNumber > 0 || HasName(board.call.CallerName)) SaveUser(board);
  SendBlankLines(board, 3);
  SendLine(board, "  YOUR PRESENCE IS NO LONGER DESIRED ON THIS SYSTEM!");
  HangUp(board);
  Pause(board, 2500);
}
