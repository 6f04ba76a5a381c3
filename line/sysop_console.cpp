// The sysop console: the function keys read at every wait (and while an
// outside program has the caller's line), the status window and key help
// drawn straight into the screen's cells, the pop-up boxes of the access and
// time keys, and the keyboard-to-keyboard chat.
#include "line/sysop_console.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/console_status.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "core/user_records.h"
#include "platform/ascii.h"
#include "platform/pc/keyboard.h"

namespace {

using ascii::kCarriageReturn;
using ascii::kCtrlQ;

constexpr uint8_t kBlack = 0x00;
constexpr uint8_t kBlue = 0x01;
constexpr uint8_t kGreen = 0x02;
constexpr uint8_t kRed = 0x04;
constexpr uint8_t kBrightBlue = 0x09;
constexpr uint8_t kYellow = 0x0E;
constexpr uint8_t kBrightWhite = 0x0F;

constexpr char kDoubleHorizontal = '\xCD';
constexpr char kSingleVertical = '\xB3';

constexpr uint8_t kConsoleBackspace = 8;
constexpr size_t kChatBufferSize = 80;
constexpr int kMaxBoxWidth = 40;
// Where the minutes typed into the time box show while an outside program
// draws the screen: just right of the box.
constexpr int kTimeEchoColumn = 25;
// The status window's first row; it has the screen's last three.
constexpr int kStatusWindowRow = 23;
// The console keyboard is looked at this often while a box waits for a key.
constexpr uint32_t kConsoleStepMs = 2;
// The most minutes the sysop can add: the time line shows at most 4 digits.
constexpr uint32_t kMaxAddedMinutes = 9999;

// A flag toggle: 0 becomes 1 and any other value 0.
uint8_t Toggled(uint8_t flag) {
  return flag == 0 ? 1 : 0;
}

// The next byte from the console keyboard once one is there, or nothing when
// a box can no longer wait for one: the program ends or is told to stop, the
// caller has gone (a box never holds on to a call the line has lost), or the
// console terminal is gone. The wait sleeps until one of these can have
// happened, and a key typed ahead is taken while the caller is still there.
std::optional<uint8_t> ReadConsoleByte(Board& board) {
  platform::Keyboard& keyboard = board.platform.keyboard;
  const auto over = [&board, &keyboard] {
    return board.Ending || board.StopRequested || keyboard.SourceLost();
  };
  board.platform.clock.WaitUntil(platform::Clock::kNoTimeout, kConsoleStepMs, [&] {
    return over() || keyboard.KeyWaiting() || !CarrierPresent(board);
  });
  if (over() || !keyboard.KeyWaiting()) return std::nullopt;
  return keyboard.ReadKey();
}

// One console key; a function or Alt key counts as its second byte.
std::optional<uint8_t> ReadConsoleKey(Board& board) {
  const std::optional<uint8_t> key = ReadConsoleByte(board);
  if (key == 0) return ReadConsoleByte(board);
  return key;
}

void ToggleSwitch(Board& board, std::atomic<uint8_t>& flag) {
  if (CarrierPresent(board)) return;
  flag = Toggled(flag);
  ShowWaitScreen(board);
}

void TellAddedTime(Board& board) {
  SendBlankLines(board, 1);
  CallerColour(board, 'Y');
  SendLine(board, " SYSOP added " + std::to_string(board.call.SysopAddedMinutes) + " minutes");
}

// F4 and ALT-T with nobody on the line (the wait screen) would change the
// start-of-call values that the next caller inherits: a stray ">" and "9"
// typed at the wait screen would make the next new caller a sysop. They act
// only during a call. While an outside program has the line the time is
// added at once and the caller is told when the program is over.
void AddTimeKey(Board& board) {
  if (!CarrierPresent(board) || !AddSysopTime(board)) return;
  PublishConsoleStatus(board);
  if (board.sysop.ProgramRunning) {
    board.sysop.TellAddedTime = true;
    return;
  }
  TellAddedTime(board);
}

void AccessLevelKey(Board& board) {
  if (!CarrierPresent(board)) return;
  ChangeAccessLevel(board);
  PublishConsoleStatus(board);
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
// The maintenance log-on is SYSOP's: without that user it could only
// register one at the name prompt (on the last caller's settings), so the key
// says what to do instead and the board goes on waiting.
void MaintenanceLogonKey(Board& board) {
  if (CarrierPresent(board)) return;
  if (FindUser(board, kMaintenanceName) == 0) {
    ShowWaitScreen(board);
    LocalLine(board, "");
    LocalLine(board, "F6: NO USER IS NAMED SYSOP. LOG ON WITH F5 AS SYSOP, THEN F4 AND 9.");
    return;
  }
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

// With nobody on the line there is nobody to chat with: the wait screen stays.
void BreakInKey(Board& board) {
  if (CarrierPresent(board)) BreakInChat(board);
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
  if (board.files.FileListHeld) board.hooks.ReleaseFileList(board);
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
    {0x42, BreakInKey},
    {0x43, ShowKeyHelp},
    {0x44, ExitBoard},
}};

// Acts on the key of the code, if the table has one.
void ActOnKey(Board& board, uint8_t code) {
  for (const SysopKey& key : kSysopKeys) {
    if (key.code == code) {
      key.action(board);
      return;
    }
  }
}

// The keys that need the caller's line: throw-off, break-in and exit.
bool NeedsTheLine(uint8_t code) {
  return code == 0x41 || code == 0x42 || code == 0x44;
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
  ActOnKey(board, code);
}

bool SysopKeysDuringProgram(Board& board) {
  platform::Keyboard& keyboard = board.platform.keyboard;
  while (keyboard.KeyWaiting()) {
    // A new key takes the last one's boxes off the program's screen.
    board.platform.screen.ClearOverlay();
    // A plain key is nobody's: the program reads the caller's line.
    if (keyboard.ReadKey() != 0) continue;
    const uint8_t code = keyboard.ReadKey();
    if (NeedsTheLine(code)) {
      board.sysop.KeyAfterProgram = code;
      return true;
    }
    ActOnKey(board, code);
  }
  return false;
}

void SysopKeysAfterProgram(Board& board) {
  board.platform.screen.ClearOverlay();
  if (board.sysop.TellAddedTime) {
    board.sysop.TellAddedTime = false;
    if (CarrierPresent(board)) TellAddedTime(board);
  }
  const uint8_t code = board.sysop.KeyAfterProgram;
  board.sysop.KeyAfterProgram = 0;
  if (code != 0) ActOnKey(board, code);
}

// The window's three rows are the sysop's until the screen is next cleared:
// the text above keeps to the 22 rows over it, so no line or prompt that
// reaches the bottom writes over the window.
void ShowStatusWindow(Board& board) {
  PublishConsoleStatus(board);
  if (!board.console.StatusWindow) return;
  board.platform.screen.SetTextRows(kStatusWindowRow - 1);
  const CallState& call = board.call;
  PutScreenText(board, 1, kStatusWindowRow, kBrightBlue, std::string(78, kDoubleHorizontal));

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

// While an outside program draws the screen, what the console writes floats
// over it (the screen's overlay), so the program's text neither covers a box
// nor leaves pieces of one behind when it writes on.
void PutScreenText(Board& board, int column, int row, uint8_t attribute, std::string_view text) {
  text = text.substr(0, std::min<size_t>(text.size(), platform::TextScreen::kColumns));
  platform::TextScreen& screen = board.platform.screen;
  for (size_t i = 0; i < text.size(); ++i) {
    const int at = column + static_cast<int>(i);
    const auto character = static_cast<uint8_t>(text[i]);
    if (board.sysop.ProgramRunning) {
      screen.WriteOverlayCell(at, row, character, attribute);
    } else {
      screen.WriteCell(at, row, character, attribute);
    }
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
// not needed to put them back. A box over an outside program's screen goes
// with the overlay, showing what the program has written under it since.
void CloseBox(Board& board, int left, int top, int /*right*/, int bottom, const BoxSaveArea& save) {
  if (board.sysop.ProgramRunning) {
    board.platform.screen.ClearOverlay();
    return;
  }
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

// The chat's own writes (the line ends, the wrap's erasing and the carried
// word) are echoes: they leave waiting keys alone, so a pasted text or a fast
// typist loses nothing at a wrap. A chat whose console terminal is gone has
// no sysop left: it ends with the caller's next key.
void Chat(Board& board) {
  CallState& call = board.call;
  std::string line;
  std::string word;
  uint8_t key = 0;
  while (CarrierPresent(board) && key != kCtrlQ && !board.platform.keyboard.SourceLost()) {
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
      SendEcho(board, std::string(1, static_cast<char>(call.LineFeedChar)));
      line.clear();
      word.clear();
    }
    if (line.size() > 72 && key == ' ') {
      SendEcho(board, std::string{'\r', static_cast<char>(call.LineFeedChar)});
      line.clear();
      word.clear();
    }
    if (line.size() > 76) {
      const std::string erase{static_cast<char>(call.BackspaceChar), ' ',
                              static_cast<char>(call.BackspaceChar)};
      for (size_t i = 0; i < word.size(); ++i)
        SendEcho(board, erase);
      SendEcho(board, std::string{'\r', static_cast<char>(call.LineFeedChar)});
      SendEcho(board, word);
      line = word;
      word.clear();
    }
  }
  call.ChatColours = false;
}

bool AddSysopTime(Board& board) {
  const uint16_t earlier = board.call.SysopAddedMinutes;
  board.call.SysopAddedMinutes = 0;
  OpenBox(board, 1, 1, 24, 3, board.sysop.box);
  PutScreenText(board, 3, 2, kBrightWhite, "How much more time? ");
  const auto abandon = [&board, earlier] {
    board.call.SysopAddedMinutes = earlier;
    CloseBox(board, 1, 1, 24, 3, board.sysop.box);
    return false;
  };

  // The number is typed and echoed at the console only; the caller sees
  // nothing of it. Over an outside program's screen the echo floats beside
  // the box: at the cursor it would go into the program's text.
  std::string typed;
  const auto echo = [&board, &typed](std::string_view at_cursor) {
    if (board.sysop.ProgramRunning) {
      PutScreenText(board, kTimeEchoColumn, 2, kBrightWhite, typed + ' ');
    } else {
      LocalText(board, at_cursor);
    }
  };
  for (;;) {
    const std::optional<uint8_t> key = ReadConsoleByte(board);
    if (!key) return abandon();
    if (*key == 0) {
      // A function or Alt key's scan code: not part of a number.
      if (!ReadConsoleByte(board)) return abandon();
      continue;
    }
    if (*key == kCarriageReturn) break;
    if (*key == kConsoleBackspace) {
      if (!typed.empty()) {
        typed.pop_back();
        echo("\b \b");
      }
      continue;
    }
    if (*key < 32 || *key > 126 || typed.size() >= kChatBufferSize) continue;
    typed.push_back(static_cast<char>(*key));
    echo(std::string(1, static_cast<char>(*key)));
  }
  echo("\r\n");

  // Leading and trailing blanks are allowed; anything else that is not a
  // number up to the limit gives 0.
  const size_t begin = typed.find_first_not_of(' ');
  const size_t end = typed.find_last_not_of(' ');
  if (begin == std::string::npos) return true;
  uint32_t minutes = 0;
  for (size_t i = begin; i <= end; ++i) {
    const char c = typed[i];
    if (c < '0' || c > '9') return true;
    minutes = minutes * 10 + static_cast<uint32_t>(c - '0');
    if (minutes > kMaxAddedMinutes) return true;
  }
  board.call.SysopAddedMinutes = static_cast<uint16_t>(minutes);
  return true;
}

void ChangeAccessLevel(Board& board) {
  OpenBox(board, 2, 2, 40, 4, board.sysop.box);
  PutScreenText(board, 4, 3, kBrightWhite, "New Access For User (0-9)");
  const std::optional<uint8_t> key = ReadConsoleKey(board);
  // Nobody left to answer or to change: the box goes as after an Escape,
  // without the message nobody would read.
  if (!key) {
    CloseBox(board, 2, 2, 40, 4, board.sysop.box);
    return;
  }
  if (*key >= '0' && *key <= '9') {
    PutScreenText(board, 4, 3, kYellow,
                  std::string("The New Access Level Is:  ") + static_cast<char>(*key));
    board.call.AccessLevel = static_cast<uint8_t>(*key - '0');
    return;
  }
  PutScreenText(board, 4, 3, kYellow, "Entry Was Not 0-9/No Change");
  FlushLocalKeys(board);
  Pause(board, 2000);
  CloseBox(board, 2, 2, 40, 4, board.sysop.box);
}

// Only a caller who has a record gets level 0 written into it: one logged on,
// or a new user whose registration has made one. A caller still at the name
// or the password has proven nothing: a new name gets no record, and the
// record of a name typed at the password is not the caller's to lose.
void ThrowCallerOff(Board& board) {
  CallState& call = board.call;
  call.AccessLevel = 0;
  ClearScreen(board, board.console.StatusWindow);
  if (call.LoggedOn || (call.NewUser && call.UserNumber > 0)) SaveUser(board);
  SendBlankLines(board, 3);
  SendLine(board, "  YOUR PRESENCE IS NO LONGER DESIRED ON THIS SYSTEM!");
  HangUp(board);
  Pause(board, 2500);
}
