// The log-on of every call and the registration of a new caller.
#include "app/logon.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "core/user_questions.h"
#include "core/user_records.h"
#include "line/activity_log.h"
#include "line/sysop_console.h"
#include "messages/message_base.h"
#include "platform/ascii.h"
#include "sysop/user_editor.h"

namespace {

using ascii::kCtrlL;

constexpr std::string_view kAccessDenied = "Access Denied!";
constexpr int kNamePrompts = 4;  // the fifth name prompt of a call is refused
constexpr int kPasswordTries = 4;
constexpr int kNewPasswordTries = 5;

constexpr std::string_view kAnsiClear = "\x1b[2J";

// Asks the key until it is Y or N or the carrier is gone.
char AskYesNo(Board& board, std::string_view prompt) {
  char key = 0;
  do {
    SendBlankLines(board, 1);
    key = AskKey(board, prompt);
  } while (key != 'Y' && key != 'N' && CarrierPresent(board));
  return key;
}

// Street and city: asked until confirmed with Y and longer than the minimum;
// false when the carrier went.
bool AskAddressLine(Board& board, std::string_view prompt, size_t shortest_kept,
                    std::string& field) {
  for (;;) {
    SendBlankLines(board, 1);
    field = CutTo(UpperCase(PromptLine(board, prompt, 25, true)), 25);
    const char key = AskKey(board, " Correct (Y/N)? ");
    if (!CarrierPresent(board)) return false;
    if (field.size() <= shortest_kept) continue;
    if (key == 'Y') return true;
  }
}

// The name passes: a name on file, or a confirmed new name, or no carrier.
void AskCallerName(Board& board) {
  CallState& call = board.call;
  int passes = 0;
  int prompts = 0;
  char confirmation = ' ';
  do {
    ++passes;
    std::string name;
    if (call.MaintenanceLogon) {
      name = std::string(kMaintenanceName);
    } else {
      SendBlankLines(board, 1);
      do {
        // Blanks around the name are no part of it; a name of blanks only
        // is too short and asked again.
        name = NameOf(PromptLine(board, "What Is Your First & Last Name? ", kLongestLine, true));
        ++prompts;
        if (prompts > kNamePrompts) {
          SendLine(board, kAccessDenied);
          HangUp(board);
        }
      } while (name.size() <= 4 && CarrierPresent(board));
    }
    call.CallerName = name;
    if (CarrierPresent(board)) {
      call.UserNumber = FindUser(board, name);
      if (call.UserNumber == 0 && !call.LocalCall && name == kMaintenanceName) {
        // The console's maintenance log-on goes by this name: a caller from
        // outside cannot register under it.
        SendLine(board, "Sorry, that name is reserved.");
      } else if (call.UserNumber == 0 && (call.LocalCall || board.config.OPEN_BD)) {
        confirmation = AskKey(board, "Your Name Is " + name + " (Y/N)? ");
      }
    }
    if (passes >= 3 && call.UserNumber == 0 && !board.config.OPEN_BD) HangUp(board);
  } while (call.UserNumber == 0 && confirmation != 'Y' && CarrierPresent(board));
}

// Guessing is slow: each wrong password costs a pause before the next try
// (2, 4, 8 and 16 seconds within a call), every one is a line in the activity
// log and on the console for the sysop, and the address that gave 10 wrong
// passwords within 30 minutes, for any names over any number of calls, is
// refused the password prompt for 30 minutes after the last. A name is never
// locked as such: its owner calling from another address logs on all the
// same, the sysop included. Where the line cannot tell the caller's address
// (a serial line), the name stands in for it. The sysop's own local log-on is
// neither paused nor refused.
constexpr uint64_t kWrongPasswordPauseMs = 2000;
constexpr uint32_t kLockoutWrongPasswords = 10;
constexpr uint64_t kLockoutWindowMs = 30 * 60'000;
constexpr uint64_t kLockoutMs = 30 * 60'000;
constexpr std::string_view kLockedOut =
    "Too many wrong passwords from here: please call again later.";
constexpr int kWrongPasswordLog = 20;
constexpr int kRefusedLog = 21;

std::string GuesserKey(const CallState& call) {
  return call.CallerAddress.empty() ? "name:" + call.CallerName : call.CallerAddress;
}

// Where the caller is, for the log and the console.
std::string Whence(const CallState& call) {
  if (call.LocalCall) return "THE CONSOLE";
  return call.CallerAddress.empty() ? "AN UNKNOWN ADDRESS" : call.CallerAddress;
}

bool GuesserLockedOut(Board& board) {
  if (board.call.LocalCall) return false;
  const auto found = board.logon_guard.guessers.find(GuesserKey(board.call));
  if (found == board.logon_guard.guessers.end()) return false;
  const WrongPasswords& wrong = found->second;
  const uint64_t now = board.platform.clock.MonotonicMs();
  if (wrong.count < kLockoutWrongPasswords || now - wrong.last_ms >= kLockoutMs) return false;
  LocalLine(board, "LOG-ON REFUSED: " + board.call.CallerName + " FROM " + Whence(board.call) +
                       ", " + std::to_string(wrong.count) + " WRONG PASSWORDS");
  // The log line's date, as the password prompt would have stamped it.
  board.call.LogonStamp = CutTo(DateTimeText(board), 14);
  WriteLog(board, kRefusedLog, Whence(board.call));
  return true;
}

void WrongPassword(Board& board, int tries) {
  const CallState& call = board.call;
  WriteLog(board, kWrongPasswordLog, Whence(call));
  if (call.LocalCall) {
    LocalLine(board, "WRONG PASSWORD FOR " + call.CallerName + " AT THE CONSOLE");
    return;
  }
  const uint64_t now = board.platform.clock.MonotonicMs();
  std::map<std::string, WrongPasswords>& guessers = board.logon_guard.guessers;
  std::erase_if(guessers, [now](const auto& entry) {
    return now - entry.second.last_ms >= std::max(kLockoutMs, kLockoutWindowMs);
  });
  WrongPasswords& wrong = guessers[GuesserKey(call)];
  if (wrong.count == 0 || now - wrong.first_ms >= kLockoutWindowMs) wrong = {0, now, now};
  ++wrong.count;
  wrong.last_ms = now;
  LocalLine(board, "WRONG PASSWORD FOR " + call.CallerName + " FROM " + Whence(call) + " (" +
                       std::to_string(wrong.count) + " IN " +
                       std::to_string((now - wrong.first_ms) / 60'000 + 1) + " MIN)");
  Pause(board, kWrongPasswordPauseMs << (tries - 1));
}

}  // namespace

void LogOn(Board& board) {
  CallState& call = board.call;
  if (!CarrierPresent(board)) return;
  call.LoggedOn = false;
  call.LogOnStartMs = board.platform.clock.MonotonicMs();
  const int com = SerialPortNumber(board.config.COMPORT);
  call.CallerAddress = call.LocalCall ? "" : board.platform.machine.LineCallerAddress(com);
  call.EightBitKeys = !call.LocalCall && board.platform.machine.LineEightBitCharacters(com);
  // The registration saves the record before the menu starts the call
  // clock; started here, those saves count no minutes of an earlier call.
  UpdateCallClock(board, 1);
  ClearScreen(board, false);
  ComFlushOutput(board);
  if (call.LocalCall) AskKey(board, "ENTERING LOCAL -> ");
  if (!call.MaintenanceLogon) {
    SendBlankLines(board, 2);
    SendLine(board, board.Banner1);
    SendLine(board, board.Banner2);
    SendLine(board, kCreditLine);
    SendBlankLines(board, 1);
    SendLine(board, board.config.BBSNAME);
  }
  if (!call.LocalCall && call.ConnectSpeed < board.config.MINBAUD) {
    SendLine(board,
             "Sorry, the minimum acceptable baud rate is " + DecimalCut(board.config.MINBAUD, 4));
    Pause(board, 3000);
    HangUp(board);
  }

  // A user file that is missing and cannot be made for want of room leaves
  // no name to look up and no record to write: the caller is told and the
  // line hung up, and the next call tries again.
  if (CarrierPresent(board) && !OpenUserFile(board)) {
    TellDiskFull(board, "nobody can log on now.", "Please call again later.");
    HangUp(board);
    return;
  }
  AskCallerName(board);

  if (CarrierPresent(board)) {
    if (!call.LocalCall) {
      ++board.VisitorCount;
      SendLine(board, "Visitor Number: " + GroupThousands(std::to_string(board.VisitorCount)));
    }
    if (call.UserNumber > 0 && GuesserLockedOut(board)) {
      SendLine(board, kLockedOut);
      Pause(board, 1000);
      HangUp(board);
    } else if (call.UserNumber > 0) {
      AskPassword(board);
    } else {
      call.NewUser = true;
      Register(board);
    }
    if (!CarrierPresent(board)) ClearLocalScreen(board);
    if (call.AccessLevel == 0) {
      SendLine(board, call.CallerName + ", " + std::string(kAccessDenied));
      Pause(board, 1000);
      HangUp(board);
    }
  }
  if (call.MaintenanceLogon) return;

  ShowScreen(board, "WELCOME", 'C', true);
  if (call.AccessLevel < 5) ShowScreen(board, "RULES", 'R', true);
  if (board.console.HowdyScreen) ShowScreen(board, "HOWDY", 'Y', true);
  ClearScreen(board, board.console.StatusWindow);
  if (CarrierPresent(board)) CheckMailbox(board);
}

void AskPassword(Board& board) {
  CallState& call = board.call;
  if (CarrierPresent(board)) {
    LoadUserIntoCall(board);
    const std::string last_call_text = DecodeUserRecord(board.users.buffer).LastCallText;
    UpdateCallClock(board, 0);
    if (DayNumber(board.date.Month, board.date.Day, board.date.Year) != call.LastCallDay) {
      call.MinutesToday = 0;
    }
    board.sysop.Paged = false;
    if (!call.MaintenanceLogon) {
      SendLine(board, "Last visit  : " + last_call_text);
      SendLine(board, "Access level: " + DecimalCut(call.AccessLevel, 1));
    }
    call.LogonStamp = CutTo(DateTimeText(board), 14);
    Pause(board, 900);
  }
  if (!call.MaintenanceLogon && board.console.StatusWindow) ShowStatusWindow(board);

  // Four tries; the fifth ends the call without asking again, so nothing
  // read after the hang-up can count as a match.
  bool matched = false;
  for (int tries = 1; !matched && CarrierPresent(board); ++tries) {
    if (tries > kPasswordTries) {
      SendLine(board, kAccessDenied);
      Pause(board, 1000);
      HangUp(board);
      break;
    }
    const std::string answer = CutTo(UpperCase(PromptLine(board, "Password    ? ", 14, false)), 14);
    matched = answer == call.Password && CarrierPresent(board);
    if (!matched && CarrierPresent(board)) WrongPassword(board, tries);
  }
  if (matched) {
    call.LoggedOn = true;
  } else {
    HangUp(board);
  }
}

void AskNewPassword(Board& board) {
  CallState& call = board.call;
  std::string again;
  int tries = 0;
  do {
    ++tries;
    if (tries > kNewPasswordTries) {
      SendLine(board, kAccessDenied);
      HangUp(board);
      break;
    }
    call.Password = CutTo(UpperCase(PromptLine(board, "Select Password : ", 14, false)), 14);
    again = CutTo(UpperCase(PromptLine(board, "Once more please: ", 14, false)), 14);
    if (again != call.Password) SendLine(board, "They did'nt match!");
    if (again.size() < 2) SendLine(board, "Password must be longer than 1 character!");
  } while (!(again == call.Password && again.size() >= 2) && CarrierPresent(board));
  UpdateCallClock(board, 0);
  call.LogonStamp = CutTo(DateTimeText(board), 14);
}

void Register(Board& board) {
  CallState& call = board.call;
  if (!CarrierPresent(board)) return;
  // Every position a user number can name is taken: the new user would have
  // no record to come back to, so the registration is refused before any
  // question is asked.
  if (UserFileFull(board)) {
    SendLine(board, "Sorry, this board cannot take new users: its user file is full.");
    LocalLine(board, "USERIDS.BBS IS FULL (65,535 USERS): NEW USER REFUSED");
    Pause(board, 3000);
    HangUp(board);
    return;
  }
  AskNewPassword(board);

  std::string answer;
  do {
    SendBlankLines(board, 1);
    SendLine(board, "Hotkeys give you instant response to character prompts");
    answer = UpperCase(PromptLine(board, "Do you want hotkeys (Y/N)? ", 1, true));
  } while (answer != "Y" && answer != "N" && CarrierPresent(board));
  call.HotKeys = answer == "Y";

  if (!CarrierPresent(board)) return;
  const bool ibm = AskYesNo(board, "IBM Compatible Computer (Y/N)? ") != 'N';
  if (!CarrierPresent(board)) return;
  if (ibm) {
    AskScreenType(board, false);
    call.ClearScreenChars = call.ScreenType == 1 ? std::string(1, kCtrlL) : std::string(kAnsiClear);
  } else {
    call.ScreenType = 1;
    call.ClearScreenChars = std::string(1, kCtrlL);
  }
  call.LineFeedChar = 10;
  call.BackspaceChar = 8;
  call.PromptBell = AskYesNo(board, "Prompt bell (Y/N)? ") == 'Y';

  if (!CarrierPresent(board)) return;
  ClearScreen(board, board.console.StatusWindow);
  SendBlankLines(board, 1);
  call.Telephone = CutTo(UpperCase(AskTelephone(board)), 14);
  if (!CarrierPresent(board)) return;
  if (!AskAddressLine(board, "Street Address? ", 7, call.Street)) return;
  if (!AskAddressLine(board, "City, State (XX), Zip? ", 10, call.CityStateZip)) return;
  if (CarrierPresent(board)) ClearScreen(board, board.console.StatusWindow);

  call.LoggedOn = true;
  const bool stored = SaveUser(board);
  // The raised level is stored by the save at the end of the call.
  if (board.config.AutoValidate && call.AccessLevel == 1) call.AccessLevel = board.config.AUTOVAL;
  if (stored) {
    UserEditor(board, call.CallerName, EditorMode::kOwnSettings, true);
  } else if (!board.Ending && call.UserNumber != 0) {
    // The disk has no room for it: the call goes on without the settings'
    // list, which edits the stored record, and its end saves the record if
    // there is room by then.
    TellDiskFull(board, "your registration is not stored yet.",
                 "It is stored as you log off if there is room by then.");
  }
}

std::string GroupThousands(std::string_view number_text) {
  std::string text;
  for (char c : number_text) {
    if (c != ' ') text.push_back(c);
  }
  const size_t n = text.size();
  for (size_t i = 1; i < n; ++i) {
    if (i % 3 == 0) text.insert(n - i, ",");
  }
  return CutTo(text, 80);
}
