// The user editor works on its own copy of the record it found, written back
// whole at the record's position after every option but the name (whose
// change goes with the next write). In own-settings mode a change goes to the
// call's settings and SaveUser writes them at once, and the copy is then what
// SaveUser wrote.
//
// Choices made here where the record alone would not do:
// - A question cut short by a hang-up changes nothing: what it read is only
//   what was typed before the line went.
// - An empty password keeps the one there is, and a one-character password is
//   refused as at registration: a password nobody has to type would let
//   anyone on as that user.
// - An empty new name keeps the name, so no user is left nameless.
// - An empty answer, "?" or "*" at the level and count questions keeps the
//   stored value, so a level stays within 0 to 9 and Enter locks nobody out.
// - The record of the caller on line (own settings, or the sysop's mode on
//   the sysop's own record) shows the call's values, a level given with the
//   access key included, and every change goes to the call's settings and is
//   saved at once: the end of the call saves the call's settings over the
//   record, and a change made to the record alone would be lost there. Only
//   the active flag is the record's alone: the caller on line is an active
//   user, and the end of the call stores that.
// - A new name that another active user has is refused: two active records
//   of one name would leave one of them locked out.
// - The expert line shows the edited record's own setting in the sysop's
//   mode; only in own-settings mode does the caller's expert mode count, as
//   it is the same user's live setting there.
// - A screen-type byte other than 1, 2 or 3 is shown as "Unknown" and its
//   number.
#include "sysop/user_editor.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "core/user_questions.h"
#include "core/user_records.h"
#include "platform/ascii.h"

namespace {

using ascii::kLineFeed;

constexpr uint8_t kSysopLevel = 9;
constexpr int16_t kNameOption = 11;
constexpr uint32_t kRefusalPauseMs = 1500;

struct Edit {
  Board& board;
  EditorMode mode;
  uint32_t position;
  UserRecord record;

  bool own() const { return mode == EditorMode::kOwnSettings; }
  bool sysop_caller() const { return board.call.AccessLevel == kSysopLevel; }
  // The record is the caller's on line: its values are the call's.
  bool live() const { return own() || (board.call.LoggedOn && board.call.UserNumber == position); }
  // The call's settings changed, saved at once.
  void SaveOwn() {
    SaveUser(board);
    record = DecodeUserRecord(board.users.buffer);
  }
};

std::string YesNo(bool yes) {
  return yes ? "YES" : "NO";
}

std::string ScreenTypeName(uint8_t type) {
  switch (type) {
    case 1:
      return "Mono Graphics";
    case 2:
      return "ANSI Graphics";
    case 3:
      return "ASCII + Color";
    default:
      return "Unknown " + std::to_string(type);
  }
}

void ShowFields(Edit& e) {
  Board& board = e.board;
  const UserRecord& r = e.record;
  CallerColour(board, 'Y');
  SendLine(board, " 1.  Password        : " + std::string(r.Password.size(), '*'));
  SendLine(board, " 2.  Telephone       : " + r.Telephone);
  SendLine(board, " 3.  Street          : " + r.Street);
  SendLine(board, " 4.  City/State/Zip  : " + r.CityStateZip);
  SendLine(board, " 5.  Line Feeds Sent : " + YesNo(r.LineFeedChar == kLineFeed));
  SendLine(board, " 6.  Prompt Bell On  : " + YesNo(r.PromptBell != 0));
  SendText(board, " 7.  Clear Screen    : ");
  for (char c : r.ClearScreenChars)
    ShowKeyName(board, Code(c));
  SendLine(board, "");
  SendLine(board, " 8.  Screen Type     : " + ScreenTypeName(r.ScreenType));
  const bool expert = r.Novice == 0 || (e.own() && board.call.ExpertMode);
  SendLine(board, std::string(" 9.  Expert Status   : ") + (expert ? "TRUE" : "False"));
  SendLine(board, std::string("10.  Hotkeys On/Off  : ") +
                      (r.HotKeys != 0 ? "Hotkeys On" : "Hotkeys Off"));
  if (!e.sysop_caller()) return;
  SendLine(board, "11.  User Name       : " + r.Name);
  SendLine(board, "12.  Access Level    : " + std::to_string(r.AccessLevel));
  SendLine(board, std::string("13.  Active User     : ") + (r.Active != 0 ? "TRUE" : "FALSE"));
  SendLine(board, "14.  Number Uploads  : " + std::to_string(r.Uploads));
  SendLine(board, "15.  Number Downloads: " + std::to_string(r.Downloads));
}

void ChangePassword(Edit& e) {
  Board& board = e.board;
  const std::string answer = CutTo(UpperCase(PromptLine(board, "New Password: ", 14, false)), 14);
  if (!CarrierPresent(board) || answer.empty()) return;
  if (answer.size() < 2) {
    SendLine(board, "Password must be longer than 1 character!");
    return;
  }
  if (!e.live()) {
    e.record.Password = answer;
    return;
  }
  board.call.Password = answer;
  e.SaveOwn();
}

void ChangeTelephone(Edit& e) {
  Board& board = e.board;
  const std::string answer = CutTo(UpperCase(AskTelephone(board)), 14);
  if (!CarrierPresent(board)) return;
  if (!e.live()) {
    e.record.Telephone = answer;
    return;
  }
  board.call.Telephone = answer;
  e.SaveOwn();
}

// Asked until longer than the shortest refused and confirmed with Y; false
// when the carrier went.
bool AskAddress(Board& board, std::string_view prompt, size_t shortest_refused,
                std::string& answer) {
  char key = 0;
  do {
    SendBlankLines(board, 1);
    do {
      answer = CutTo(PromptLine(board, prompt, 25, true), 25);
    } while (answer.size() <= shortest_refused && CarrierPresent(board));
    key = AskKey(board, " Correct (Y/N)? ");
  } while (key != 'Y' && CarrierPresent(board));
  return CarrierPresent(board);
}

void ChangeStreet(Edit& e) {
  std::string answer;
  if (!AskAddress(e.board, "Street Address? ", 5, answer)) return;
  if (!e.live()) {
    e.record.Street = answer;
    return;
  }
  e.board.call.Street = answer;
  e.SaveOwn();
}

void ChangeCity(Edit& e) {
  std::string answer;
  if (!AskAddress(e.board, "City, State (XX), Zip? ", 10, answer)) return;
  if (!e.live()) {
    e.record.CityStateZip = answer;
    return;
  }
  e.board.call.CityStateZip = answer;
  e.SaveOwn();
}

uint8_t SwitchedLineFeed(uint8_t line_feed) {
  return line_feed == kLineFeed ? 0 : kLineFeed;
}

void SwitchLineFeeds(Edit& e) {
  if (!e.live()) {
    e.record.LineFeedChar = SwitchedLineFeed(e.record.LineFeedChar);
    return;
  }
  e.board.call.LineFeedChar = SwitchedLineFeed(e.board.call.LineFeedChar);
  e.SaveOwn();
}

void SwitchPromptBell(Edit& e) {
  if (!e.live()) {
    e.record.PromptBell = e.record.PromptBell == 0 ? 1 : 0;
    return;
  }
  e.board.call.PromptBell = !e.board.call.PromptBell;
  e.SaveOwn();
}

// The registration's questions for the record work on the shared record
// buffer: the copy goes there for the question, and the field comes back.
void ChangeClearScreen(Edit& e) {
  Board& board = e.board;
  if (e.own()) {
    AskClearScreen(board, false);
    e.SaveOwn();
    return;
  }
  EncodeUserRecord(e.record, board.users.buffer);
  AskClearScreen(board, true);
  if (!CarrierPresent(board)) return;
  e.record.ClearScreenChars = DecodeUserRecord(board.users.buffer).ClearScreenChars;
  if (!e.live()) return;
  board.call.ClearScreenChars = e.record.ClearScreenChars;
  e.SaveOwn();
}

void ChangeScreenType(Edit& e) {
  Board& board = e.board;
  if (e.own()) {
    AskScreenType(board, false);  // saves the record itself
    e.record = DecodeUserRecord(board.users.buffer);
    return;
  }
  EncodeUserRecord(e.record, board.users.buffer);
  AskScreenType(board, true);
  if (!CarrierPresent(board)) return;
  e.record.ScreenType = DecodeUserRecord(board.users.buffer).ScreenType;
  if (!e.live()) return;
  board.call.ScreenType = e.record.ScreenType;
  e.SaveOwn();
}

// The sysop can make a user a novice but not an expert again.
void ChangeExpertStatus(Edit& e) {
  if (!e.own()) {
    e.record.Novice = 255;
    if (!e.live()) return;
    e.board.call.ExpertMode = false;
    e.SaveOwn();
    return;
  }
  e.board.call.ExpertMode = !e.board.call.ExpertMode;
  e.SaveOwn();
}

void SwitchHotkeys(Edit& e) {
  if (!e.live()) {
    e.record.HotKeys = e.record.HotKeys != 0 ? 0 : 1;
    return;
  }
  e.board.call.HotKeys = !e.board.call.HotKeys;
  e.SaveOwn();
}

void ChangeName(Edit& e) {
  Board& board = e.board;
  if (e.own() || !e.sysop_caller()) return;
  const std::string answer = NameOf(PromptLine(board, "New Name? ", kLongestLine, true));
  if (!CarrierPresent(board) || answer.empty()) return;
  const uint16_t holder = FindUser(board, answer);
  if (holder != 0 && holder != e.position) {
    SendLine(board, answer + " Is Another User's Name - Not Changed");
    Pause(board, kRefusalPauseMs);
    return;
  }
  e.record.Name = answer;
  if (e.live()) board.call.CallerName = answer;
}

// A number question for a level-9 caller: the answer, or the value given
// when the answer was empty, "?" or "*", or the carrier went. An empty answer
// changes nothing: taken as 0 it would store level 0 and lock the user out.
int16_t AskValue(Board& board, std::string_view prompt, int16_t maximum, int16_t current) {
  const std::optional<int16_t> answer = AskNumberOrNothing(board, prompt, maximum, current);
  if (!answer || *answer < 0 || !CarrierPresent(board)) return current;
  return *answer;
}

void ChangeLevel(Edit& e) {
  if (!e.sysop_caller()) return;
  const auto level = static_cast<uint8_t>(
      AskValue(e.board, "New Level: ", kSysopLevel, static_cast<int16_t>(e.record.AccessLevel)));
  if (!e.live()) {
    e.record.AccessLevel = level;
    return;
  }
  e.board.call.AccessLevel = level;
  e.SaveOwn();
}

void ChangeActive(Edit& e) {
  if (!e.sysop_caller()) return;
  const char key = AskKey(e.board, "(A)ctive Or (I)nactive: ");
  if (CarrierPresent(e.board)) e.record.Active = key == 'A' ? 1 : 0;
}

void ChangeUploads(Edit& e) {
  if (!e.sysop_caller()) return;
  const int16_t count = AskValue(e.board, "No. Of Uploads: ", 1000, e.record.Uploads);
  if (!e.live()) {
    e.record.Uploads = count;
    return;
  }
  e.board.call.UploadCount = count;
  e.SaveOwn();
}

void ChangeDownloads(Edit& e) {
  if (!e.sysop_caller()) return;
  const int16_t count = AskValue(e.board, "No. Of Downloads: ", 1000, e.record.Downloads);
  if (!e.live()) {
    e.record.Downloads = count;
    return;
  }
  e.board.call.DownloadCount = count;
  e.SaveOwn();
}

struct EditorOption {
  int16_t number;
  void (*change)(Edit&);
};

constexpr EditorOption kOptions[] = {
    {1, ChangePassword},     {2, ChangeTelephone},  {3, ChangeStreet},      {4, ChangeCity},
    {5, SwitchLineFeeds},    {6, SwitchPromptBell}, {7, ChangeClearScreen}, {8, ChangeScreenType},
    {9, ChangeExpertStatus}, {10, SwitchHotkeys},   {11, ChangeName},       {12, ChangeLevel},
    {13, ChangeActive},      {14, ChangeUploads},   {15, ChangeDownloads},
};

void CarryOut(Edit& e, int16_t option) {
  for (const EditorOption& o : kOptions) {
    if (o.number == option) {
      o.change(e);
      return;
    }
  }
}

}  // namespace

void UserEditor(Board& board, std::string_view name, EditorMode mode, bool registration) {
  if (!CarrierPresent(board)) return;
  CallerColour(board, 'W');
  uint16_t position = 0;
  if (mode == EditorMode::kSysop) {
    position = AskUserName(board, " User's Name: ");
  } else {
    if (!registration) ClearScreen(board, board.console.StatusWindow);
    position = FindUser(board, name);
  }
  if (position == 0) {
    SendLine(board, " User Not Found");
    Pause(board, 1500);
    return;
  }
  Edit e{board, mode, position, DecodeUserRecord(board.users.buffer)};
  for (;;) {
    if (e.live()) e.record = WithCallSettings(board.call, e.record);
    if (registration) {
      ShowScreen(board, "INFO", 'G', false);
    } else {
      ClearScreen(board, board.console.StatusWindow);
    }
    ShowFields(e);
    SendBlankLines(board, 1);
    CallerColour(board, 'G');
    const int16_t option = AskNumber(board, " Select Option or Press (ENTER) To Exit: ", 15, 0);
    CallerColour(board, 'W');
    CarryOut(e, option);
    if (option == kNameOption) continue;
    // The editor's copy keeps a change the disk had no room for: the next
    // option writes it again.
    if (!WriteUserRecord(board, e.position, e.record))
      TellDiskFull(board, "the record is not stored yet.");
    if (option <= 0 || !CarrierPresent(board)) return;
  }
}
