// Log-on and registration: the pure helpers, and whole log-ons played as
// call scripts.
#include "app/logon.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"
#include "core/user_questions.h"
#include "core/user_records.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/harness/board_harness.h"
#include "tests/harness/temp_dir.h"

namespace {

// Tests the log-on from its smallest parts up to complete calls. KeyName, ShowKeyName and
// GroupThousands are called directly, and the screen questions run on a LocalBoard, whose clock
// feeds it typed keys. Complete log-ons go through Script, which remembers how far into the
// board's output it has read: Call sets that position at the banner, and each Next, Skip or Answer
// carries on where the last one stopped, so their order is the order of the conversation. Saved
// users are checked as raw 152-byte records, by offset.
TEST(KeyName, NamesPrintableControlAndDeleteKeys) {
  // A control code is shown as a caret and the character 64 above it, so 27 becomes ^ and 91, the
  // bracket. Codes from 128 up are named by their low seven bits: 200 - 128 = 72 is H, and 255 -
  // 128 = 127 is the delete key.
  const struct {
    uint8_t c;
    const char* name;
  } cases[] = {
      {'A', "A"}, {' ', " "},     {'~', "~"}, {27, "^["},       {0, "^@"},      {13, "^M"},
      {31, "^_"}, {127, "<DEL>"}, {200, "H"}, {128 + 27, "^["}, {255, "<DEL>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeyName(c.c), c.name) << int(c.c);
}

TEST(ShowKeyName, AddsTheEighthBitNoteToTheName) {
  const struct {
    uint8_t c;
    // 200 and 72 share the name H; the note alone tells them apart.
    const char* shown;
  } cases[] = {{200, "H(WITH 8TH BIT SET)"}, {72, "H"}, {155, "^[(WITH 8TH BIT SET)"}};
  for (const auto& c : cases) {
    TempDir dir;
    platform::VirtualClock clock{{1993, 3, 5, 5, 9, 7, 0, 0}};
    platform::TextScreen screen;
    platform::Keyboard keyboard;
    platform::Machine machine;
    platform::Printer printer;
    Board board({clock, screen, keyboard, machine, printer}, dir.path());
    clock.SetRunning(true);
    // With a local call the text can be read from the screen, and no modem is needed.
    board.call.LocalCall = true;
    ShowKeyName(board, c.c);
    EXPECT_EQ(screen.RowText(1), c.shown) << int(c.c);
  }
}

// A board without a call cycle, in a local call, whose sysop types the
// script's keys one at a time while the board waits for them.
struct LocalBoard {
  LocalBoard() : board({clock, screen, keyboard, machine, printer}, dir.path()) {
    clock.SetRunning(true);
    board.call.LocalCall = true;
    board.users.path = dir.File("USERIDS.BBS");
    // Runs whenever the virtual clock moves and hands over one key if none is waiting, so keys
    // never pile up in the keyboard. It captures this, so a LocalBoard has to stay where it was
    // built.
    clock.AddAdvanceListener([this](uint64_t) {
      if (next < typed.size() && !keyboard.KeyWaiting()) {
        keyboard.Push(static_cast<uint8_t>(typed[next++]), 0);
      }
    });
  }
  // The body runs before the members are destroyed, so the user file is closed while its directory
  // still exists.
  ~LocalBoard() { CloseUserFile(board); }
  void Type(std::string_view keys) { typed.append(keys); }
  // Members are built in this order and destroyed in reverse. The directory and the five devices
  // must come before board, which is constructed from them.
  TempDir dir;
  platform::VirtualClock clock{{1993, 3, 5, 5, 9, 7, 0, 0}};
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  Board board;
  std::string typed;
  // Index of the next key to hand over. When it equals typed.size(), the code under test has asked
  // for every key, which is how the tests prove that no question was left out.
  size_t next = 0;
};

TEST(AskClearScreen, StoresTheChosenCharactersAndAsksWhetherTheyWorked) {
  // ESC spelled out in choice 6 becomes the single byte 27, ^L stays two characters, and abcdef is
  // cut to four. In 9x4n1y the 9 and the x are no choices, n rejects what 4 offered, and the
  // question comes round again for 1 and y.
  const struct {
    const char* keys;
    const char* stored;
  } cases[] = {
      {"1y", "\x1b[2J"}, {"2y", "\x1b\x45"},     {"3y", "\n"},
      {"4y", "\x0C"},    {"5y", "\x0B"},         {"6ESC[H\ry", "\x1b[H"},
      {"6^L\ry", "^L"},  {"6abcdef\ry", "abcd"}, {"9x4n1y", "\x1b[2J"},
  };
  for (const auto& c : cases) {
    LocalBoard b;
    b.Type(c.keys);
    AskClearScreen(b.board, false);
    EXPECT_EQ(b.board.call.ClearScreenChars, c.stored) << c.keys;
    EXPECT_EQ(b.next, b.typed.size()) << c.keys;
  }
}

TEST(AskClearScreen, ForTheRecordStoresFourCharactersWithoutTryingThem) {
  LocalBoard b;
  // A known value, so that the last check on it can show that the call's own setting is left alone
  // when the answer is meant for the record.
  b.board.call.ClearScreenChars = "\n";
  // ESC counts as one character, so ESCabc fills the four places exactly. The y at the end is bait
  // and must stay unread.
  b.Type("6ESCabc\ry");
  AskClearScreen(b.board, true);
  EXPECT_EQ(DecodeUserRecord(b.board.users.buffer).ClearScreenChars,
            "\x1b"
            "abc");
  EXPECT_EQ(b.board.call.ClearScreenChars, "\n");
  EXPECT_EQ(b.next, b.typed.size() - 1);  // no question whether it worked
}

TEST(AskScreenType, ForTheRecordStoresTheTypeInTheRecordBuffer) {
  LocalBoard b;
  // The question is asked only with ANSI screens configured.
  b.board.config.ANSISCR = true;
  // 7 is not on the menu and is passed over; 3 is taken.
  b.Type("73");
  AskScreenType(b.board, true);
  EXPECT_EQ(DecodeUserRecord(b.board.users.buffer).ScreenType, 3);
  EXPECT_EQ(b.board.call.ScreenType, 1);
  EXPECT_FALSE(b.dir.Exists("USERIDS.BBS"));  // nothing saved
}

TEST(AskScreenType, ForTheCallerStoresTheTypeAndSavesTheRecord) {
  LocalBoard b;
  b.board.config.ANSISCR = true;
  // The name is not in the empty user file, so saving the answer adds it as user number 1.
  b.board.call.CallerName = "ANN LEE";
  b.Type("2");
  AskScreenType(b.board, false);
  EXPECT_EQ(b.board.call.ScreenType, 2);
  EXPECT_EQ(b.board.call.UserNumber, 1);
  // Closed before the file is read back, so that no write is still held by the open file.
  CloseUserFile(b.board);
  const std::string file = b.dir.Read("USERIDS.BBS");
  ASSERT_EQ(file.size(), 152u);
  // A text field starts with a length byte: 7, then the seven characters of the name. The screen
  // type is the last byte of the record, at offset 151.
  EXPECT_EQ(file.substr(0, 8),
            "\x07"
            "ANN LEE");
  EXPECT_EQ(file[151], 2);
}

TEST(GroupThousands, PutsACommaBeforeEveryThreeDigitsFromTheRight) {
  // Blanks are dropped wherever they stand, so " 12 34 " groups as 1234. A minus sign stays in
  // front and gets no comma of its own.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"7", "7"},
      {"999", "999"},
      {"1234", "1,234"},
      {"123456", "123,456"},
      {"1234567", "1,234,567"},
      {" 12 34 ", "1,234"},
      {"-32768", "-32,768"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GroupThousands(c.in), c.out) << c.in;
}

// ---- whole log-ons played as calls ----

// A call followed byte by byte: each Next is the exact continuation of what
// the caller got before it.
class Script {
 public:
  explicit Script(std::initializer_list<std::string> config = {}) : h_(Options(config)) {}
  // Static because the constructor calls it to build h_, before the object is complete.
  static HarnessOptions Options(std::initializer_list<std::string> config) {
    HarnessOptions options;
    options.config = HarnessOptions::ConfigWith(config);
    return options;
  }
  BoardHarness& h() { return h_; }

  // Starts the board and takes a call; the script starts at the banner.
  void Call(uint16_t speed = 2400) {
    // The board is started once per Script; a later Call is the next caller on the same running
    // board.
    if (!started_) {
      h_.Start();
      started_ = true;
    }
    // Only output after this point is searched, otherwise a second call would match the first
    // one's banner.
    const size_t before = h_.AllOutput().size();
    ASSERT_TRUE(h_.Call(speed));
    const std::string banner = " \r\n \r\n" + h_.board().Banner1 + "\r\n";
    ASSERT_TRUE(
        h_.RunUntil([&] { return h_.AllOutput().find(banner, before) != std::string::npos; }));
    // Points at the start of the banner, not behind it, so the first Next has to begin with
    // Greeting.
    pos_ = h_.AllOutput().find(banner, before);
  }
  // The banner lines down to the name prompt.
  std::string Greeting() {
    return " \r\n \r\n" + h_.board().Banner1 + "\r\n" + h_.board().Banner2 + "\r\n" +
           std::string(kCreditLine) + "\r\n \r\nTest Board\r\n";
  }
  // The caller's next bytes are exactly the text.
  void Next(std::string_view text) {
    // Waits for enough bytes, whatever they are. A timeout is not reported here because the
    // comparison below then fails and shows the difference.
    h_.RunUntil([&] { return h_.AllOutput().size() >= pos_ + text.size(); });
    const std::string all = h_.AllOutput();
    // After an earlier failure pos_ can lie beyond the output, and substr would throw there; min
    // turns that into an ordinary mismatch. Visible makes control characters readable in the
    // message.
    EXPECT_EQ(Visible(all.substr(std::min(pos_, all.size()), text.size())), Visible(text));
    // Moves on by the expected length even after a mismatch, so the following steps stay aligned.
    pos_ += text.size();
  }
  // Passes over whatever comes before the text and the text itself.
  void Skip(std::string_view text) {
    size_t found = std::string::npos;
    h_.RunUntil([&] { return (found = h_.AllOutput().find(text, pos_)) != std::string::npos; });
    // A failed ASSERT leaves only Skip, not the test that called it, and pos_ then stays where it
    // was.
    ASSERT_NE(found, std::string::npos) << "never got " << Visible(text);
    pos_ = found + text.size();
  }
  // The board's next bytes after a refusal are the modem's hang-up command.
  void ExpectHangUp() {
    // Four bytes are enough for ATH and its carriage return. Output to the modem and to the caller
    // shares one stream, so this also proves that nothing more was sent to the caller first.
    h_.RunUntil([&] { return h_.AllOutput().size() >= pos_ + 4; });
    EXPECT_EQ(Visible(h_.AllOutput().substr(pos_, 4)), Visible("ATH\r"));
  }
  // The caller's keys, one at a time with a pause after each, as a caller
  // types: a key that comes while the board is still writing is dropped.
  void Type(std::string_view keys) {
    for (char c : keys) {
      h_.Send(std::string(1, c));
      h_.Settle(20);
    }
  }
  // The prompt, then the caller's answer and its echo.
  void Answer(std::string_view prompt, std::string_view keys, std::string_view echo) {
    // The prompt must have arrived in full before the first key is sent, because keys typed during
    // output are lost.
    Next(prompt);
    Type(keys);
    Next(echo);
  }
  void Hangup() {
    h_.DropCarrier();
    // Gives the board time to finish the call and its saves, so files read after Hangup are in
    // their final state.
    h_.Settle(2000);
  }
  std::string File(std::string_view name) { return h_.dir().Read(name); }

 private:
  BoardHarness h_;
  bool started_ = false;
  // Offset into all output since the start, modem commands included.
  size_t pos_ = 0;
};

constexpr std::string_view kNamePrompt = "What Is Your First & Last Name? ";

// A new caller's whole registration, from the name to the end of the questions.
void RegisterNewCaller(Script& s) {
  // Follows each byte with Next and Answer, so it expects a name not on file, no earlier visitors,
  // and a configuration that asks for the screen type.
  s.Next(s.Greeting() + " \r\n");
  s.Answer(kNamePrompt, "new caller\r", "new caller\r\n");
  s.Answer("Your Name Is NEW CALLER (Y/N)? ", "y", "\r\n");
  s.Next("Visitor Number: 1\r\n");
  s.Answer("Select Password : ", "Secret\r", "******\r\n");
  // The repeat differs from the first entry in case only and still counts as a match.
  s.Answer("Once more please: ", "secret\r", "******\r\n");
  s.Answer(
      " \r\nHotkeys give you instant response to character prompts\r\n"
      "Do you want hotkeys (Y/N)? ",
      "y\r", "y\r\n");
  // From here on a single key answers, since hotkeys were just chosen. After an n, the answers
  // need Enter, as in the test of the caller lost after the screen type.
  s.Answer(" \r\nIBM Compatible Computer (Y/N)? ", "y", "\r\n");
  s.Answer(
      " \r\n(1) MONO GRAPHICS (ASCII ONLY)\r\n(2) COLOR GRAPHICS (ANSI GRAPHICS)\r\n"
      "(3) COLOR ONLY (ASCII + ANSI COLOR)\r\n \r\nSelect Option: ",
      "1", "\r\n");
  s.Answer(" \r\nPrompt bell (Y/N)? ", "n", "\r\n");
  // The form feed is the clear chosen by now, used for the first time. The x is ignored, and the
  // dashes come from the board, not the caller.
  s.Answer("\x0C\r \r\nPhone Number (XXX-XXX-XXXX): ", "555x1234567", "555-123-4567");
  s.Answer(" \r\n Correct (Y/N)? ", "y", "\r\n");
  s.Answer(" \r\nStreet Address? ", "12 main street\r", "12 main street\r\n");
  s.Answer(" Correct (Y/N)? ", "y", "\r\n");
  s.Answer(" \r\nCity, State (XX), Zip? ", "springfield, il 62701\r", "springfield, il 62701\r\n");
  s.Answer(" Correct (Y/N)? ", "y", "\r\n");
  s.Next("\x0C\r");
  // The registration ends in the settings list, the INFO screen above it and
  // no clear; the lines for level 9 are not shown.
  s.Next(
      "INFO.ASC Non-existent\r\n"
      " 1.  Password        : ******\r\n"
      " 2.  Telephone       : 555-123-4567\r\n"
      " 3.  Street          : 12 MAIN STREET\r\n"
      " 4.  City/State/Zip  : SPRINGFIELD, IL 62701\r\n"
      " 5.  Line Feeds Sent : YES\r\n"
      " 6.  Prompt Bell On  : NO\r\n"
      " 7.  Clear Screen    : ^L\r\n"
      " 8.  Screen Type     : Mono Graphics\r\n"
      " 9.  Expert Status   : False\r\n"
      "10.  Hotkeys On/Off  : Hotkeys On\r\n"
      " \r\n");
  // Enter alone leaves the list; the welcome screens follow it.
  s.Answer(" Select Option or Press (ENTER) To Exit: ", "\r", "\r\n");
}

// The settings list at the end of a registration, left with Enter.
void LeaveTheSettingsList(Script& s) {
  s.Skip(" Select Option or Press (ENTER) To Exit: ");
  s.Type("\r");
}

// The telephone and address questions answered.
void AnswerTheAddress(Script& s) {
  // Starts wherever the script stands before the telephone question and ends at the main menu, by
  // which time the record is on file and can be read.
  s.Skip("Phone Number (XXX-XXX-XXXX): ");
  s.Type("5551234567");
  s.Skip(" Correct (Y/N)? ");
  s.Type("y");
  s.Skip("Street Address? ");
  s.Type("12 main street\r");
  s.Skip(" Correct (Y/N)? ");
  s.Type("y");
  s.Skip("City, State (XX), Zip? ");
  s.Type("springfield, il 62701\r");
  s.Skip(" Correct (Y/N)? ");
  s.Type("y");
  LeaveTheSettingsList(s);
  // The blank in front matters: the screen type question also ends in "Select Option: ", but at
  // the start of a line.
  s.Skip(" Select Option: ");
}

// The new caller's record as the registration leaves it (bytes after the
// texts 0), with the last-call text and the minutes of the save.
std::string NewCallerRecord(std::string_view last_call, uint8_t level, uint8_t minutes) {
  // Starts from 152 zero bytes, so each byte not set below is expected to be 0.
  std::string r(152, '\0');
  // Writes a length byte and then the text. It replaces as many bytes as it writes, so the record
  // keeps its size and later offsets stay right.
  auto put = [&](size_t at, std::string_view text) {
    r[at] = static_cast<char>(text.size());
    r.replace(at + 1, text.size(), text);
  };
  put(0, "NEW CALLER");
  r[27] = static_cast<char>(level);
  // The day is stored low byte first: 0x1E36 is 30 * 256 + 54 = 7734.
  r[28] = 0x36;  // day 7734: 5 March 1993
  r[29] = 0x1E;
  r[32] = 1;                        // user number
  r[34] = 1;                        // active
  r[35] = 1;                        // hotkeys
  r[36] = static_cast<char>(0xFF);  // not expert
  put(37, last_call);
  r[52] = 1;  // last-read message
  put(54, "SECRET");
  put(69, "\x0C");
  r[74] = 8;
  r[75] = 10;
  r[80] = static_cast<char>(minutes);
  put(84, "555-123-4567");
  put(99, "12 MAIN STREET");
  put(125, "SPRINGFIELD, IL 62701");
  r[151] = 1;
  return r;
}

TEST(LogOnCall, ANewCallerRegistersAndIsSavedAtTheEndOfTheCall) {
  Script s;
  s.Call();
  RegisterNewCaller(s);
  // The screens are missing from this board: each says so.
  s.Next("WELCOME.ASC Non-existent\r\nRULES.ASC Non-existent\r\nHOWDY.ASC Non-existent\r\n");
  s.Skip(" Select Option: ");
  // The record is already complete while the caller is still at the menu. It stays the same after
  // the hang-up because log-on and log-off fall in the same minute, leaving the minutes at 0.
  EXPECT_EQ(s.File("USERIDS.BBS"), NewCallerRecord("3-5-93 9:7", 1, 0));
  s.Hangup();
  EXPECT_EQ(s.File("USERIDS.BBS"), NewCallerRecord("3-5-93 9:7", 1, 0));
  EXPECT_EQ(s.File("BOARDREC.BBS"),
            "* LOG *  :  NEW CALLER................ ON: 3-5-93 9:7       OFF: 3-5-93 9:7\r\n");
  EXPECT_EQ(s.File("ORBI.DAT"), "1");
}

TEST(LogOnCall, TheNextCallLogsOnWithThePasswordInAnyCase) {
  Script s;
  s.Call();
  RegisterNewCaller(s);
  s.Skip(" Select Option: ");
  // The first call has to end before the second: its end saves the visitor count, from which the
  // next caller becomes number 2.
  s.Hangup();
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  s.Answer(kNamePrompt, "New Caller\r", "New Caller\r\n");
  s.Next("Visitor Number: 2\r\nLast visit  : 3-5-93 9:7\r\nAccess level: 1\r\n");
  s.Answer("Password    ? ", "sEcReT\r", "******\r\n");
  // The rules screen is not among what a returning caller gets before the menu; a new caller gets
  // it after the welcome.
  s.Next("WELCOME.ASC Non-existent\r\n");
  s.Skip(" Select Option: ");
  EXPECT_TRUE(s.h().board().call.LoggedOn);
  s.Hangup();
  EXPECT_EQ(s.File("ORBI.DAT"), "2");
}

// A stored caller: name, password, level, and the day and minutes of the last call.
std::string StoredCaller(std::string_view name, std::string_view password, uint8_t level,
                         uint16_t last_day = 7734, int16_t minutes = 0, bool expert = false) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  UserRecord r;
  r.Name = std::string(name);
  r.Password = std::string(password);
  r.AccessLevel = level;
  r.LastCallDay = last_day;
  // The number is 1 wherever the record is placed, which suits a file holding this one user.
  r.UserNumber = 1;
  r.Active = 1;
  r.HotKeys = 1;
  // 0 marks an expert, 255 a novice.
  r.Novice = expert ? 0 : 255;
  r.LastCallText = "3-4-93 20:15";
  r.ClearScreenChars = "\x0C";
  // These minutes count against the caller only if LastCallDay is the current day, 7734 on the
  // test clock.
  r.MinutesToday = minutes;
  r.ScreenType = 1;
  EncodeUserRecord(r, bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Logs the stored caller ANN LEE on, down to the end of the password.
void LogOnAnnLee(Script& s, std::string_view level_shown) {
  // Needs a record from StoredCaller named ANN LEE with password PASS, and no saved visitor count,
  // as it expects visitor number 1. The level is passed as shown text, which need not be the whole
  // stored number.
  s.Next(s.Greeting() + " \r\n");
  s.Answer(kNamePrompt, "ann lee\r", "ann lee\r\n");
  s.Next("Visitor Number: 1\r\nLast visit  : 3-4-93 20:15\r\nAccess level: " +
         std::string(level_shown) + "\r\n");
  s.Answer("Password    ? ", "pass\r", "****\r\n");
}

// The sysop's keys at the console, one at a time as the sysop types.
void TypeAtConsole(BoardHarness& h, std::string_view keys) {
  for (char c : keys) {
    h.PressKey(static_cast<uint8_t>(c));
    h.Settle(20);
  }
}

std::string ScreenText(BoardHarness& h) {
  std::string rows;
  // Joins the 25 rows so that one search covers the whole screen; a text broken across two rows
  // would not be found.
  for (int row = 1; row <= 25; ++row)
    rows += h.ScreenRow(row) + "\n";
  return rows;
}

TEST(LogOnCall, ALocalLogOnIsNeitherSlowNorCountedAndAlwaysConfirmsANewName) {
  HarnessOptions options;
  // Either setting alone would turn away a new caller from outside, the first for speed and the
  // second for an unknown name. The local log-on must pass both.
  options.config = HarnessOptions::ConfigWith({"MINBAUD 9600", "OPEN_BD FALSE"});
  BoardHarness h(options);
  h.dir().Write("ORBI.DAT", "41");
  h.Start();
  ASSERT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  h.PressFunctionKey(0x3F);  // F5: local log-on
  ASSERT_TRUE(h.ExpectScreen("ENTERING LOCAL ->"));
  // A key has to be pressed before the local log-on goes on to the name prompt.
  TypeAtConsole(h, " ");
  ASSERT_TRUE(h.ExpectScreen("What Is Your First & Last Name?"));
  TypeAtConsole(h, "sysop person\r");
  ASSERT_TRUE(h.ExpectScreen("Your Name Is SYSOP PERSON (Y/N)?"));
  TypeAtConsole(h, "y");
  ASSERT_TRUE(h.ExpectScreen("Select Password :"));
  const std::string screen = ScreenText(h);
  EXPECT_EQ(screen.find("Sorry"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Visitor Number"), std::string::npos) << screen;
  // The count stays at the 41 from the file, and no visitor number was shown.
  EXPECT_EQ(h.board().VisitorCount, 41);
}

// Every position a user number can name is taken: a new name is told so and
// hung up before any registration question, and nothing is saved.
TEST(LogOnCall, AFullUserFileRefusesANewUser) {
  Script s;
  std::string full;
  // 65,535 is the highest number that fits in 16 bits. All the records may be alike because only
  // their count matters; at 152 bytes each they make 9,961,320 bytes.
  for (int i = 0; i < 65535; ++i)
    full += StoredCaller("ANN LEE", "PASS", 5);
  s.h().dir().Write("USERIDS.BBS", full);
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  s.Answer(kNamePrompt, "new caller\r", "new caller\r\n");
  s.Answer("Your Name Is NEW CALLER (Y/N)? ", "y", "\r\n");
  s.Next("Visitor Number: 1\r\n");
  s.Next("Sorry, this board cannot take new users: its user file is full.\r\n");
  EXPECT_TRUE(s.h().ExpectScreen("USERIDS.BBS IS FULL (65,535 USERS): NEW USER REFUSED"));
  s.ExpectHangUp();
  s.h().Settle(5000);
  EXPECT_FALSE(s.h().board().call.LoggedOn);
  // Compared inside EXPECT_TRUE so that a failure does not print two files of nearly ten million
  // characters.
  EXPECT_TRUE(s.File("USERIDS.BBS") == full);
  EXPECT_FALSE(s.h().dir().Exists("BOARDREC.BBS"));
}

TEST(LogOnCall, TooSlowACallerIsToldTheMinimumAndHungUp) {
  Script s({"MINBAUD 2400"});
  s.Call(1200);
  // The greeting still comes first, but the refusal takes the place of the name prompt and no
  // visitor is counted.
  s.Next(s.Greeting() + "Sorry, the minimum acceptable baud rate is 2400\r\n");
  s.ExpectHangUp();
  EXPECT_EQ(s.File("ORBI.DAT"), "0");
}

TEST(LogOnCall, ShortNamesAreAskedAgainAndTheFifthNameIsRefused) {
  Script s;
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  for (int i = 0; i < 4; ++i)
    s.Answer(kNamePrompt, "bob\r", "bob\r\n");
  // This name is long enough and is refused all the same: the limit is on the number of names
  // entered, whatever was wrong with the earlier ones.
  s.Answer(kNamePrompt, "robert brown\r", "robert brown\r\nAccess Denied!\r\n");
  s.ExpectHangUp();
  EXPECT_FALSE(s.h().board().call.LoggedOn);
}

// "SYS OP " is the SYS OP on file, not a second one; a name of blanks only
// is asked again as a short name is.
TEST(LogOnCall, BlanksAroundANameAreDroppedAndBlanksAloneAskAgain) {
  Script s;
  s.h().dir().Write("USERIDS.BBS", StoredCaller("SYS OP", "PASS", 5));
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  // Six blanks would be long enough, but nothing is left once they are dropped, so the prompt
  // returns without a message.
  s.Answer(kNamePrompt, "      \r", "      \r\n");
  s.Answer(kNamePrompt, "  sys op \r", "  sys op \r\n");
  s.Next("Visitor Number: 1\r\nLast visit  : 3-4-93 20:15\r\n");
  EXPECT_EQ(s.h().board().call.CallerName, "SYS OP");
  // The existing record was found; a second SYS OP would have been given number 2.
  EXPECT_EQ(s.h().board().call.UserNumber, 1);
}

// The maintenance log-on's name is the console's: a caller from outside is
// told so and asked again, never offered the registration.
TEST(LogOnCall, ARemoteCallerCannotRegisterAsSysop) {
  Script s;
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  // The name is compared after blanks are dropped and case is folded, so dressing it up does not
  // get round the reservation.
  s.Answer(kNamePrompt, " sysop \r", " sysop \r\nSorry, that name is reserved.\r\n \r\n");
  s.Answer(kNamePrompt, "new caller\r", "new caller\r\n");
  s.Next("Your Name Is NEW CALLER (Y/N)? ");
  EXPECT_EQ(s.File("USERIDS.BBS"), "");
}

TEST(LogOnCall, ANameNotConfirmedIsAskedForAgain) {
  Script s;
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  s.Answer(kNamePrompt, "new caler\r", "new caler\r\n");
  s.Answer("Your Name Is NEW CALER (Y/N)? ", "n", "\r\n");
  s.Next(" \r\n");
  s.Answer(kNamePrompt, "new caller\r", "new caller\r\n");
  s.Answer("Your Name Is NEW CALLER (Y/N)? ", "y", "\r\n");
  // The visitor number comes only after the name has been confirmed, so a mistyped name does not
  // use one up.
  s.Next("Visitor Number: 1\r\nSelect Password : ");
}

TEST(LogOnCall, AClosedBoardDropsAnUnknownNameAfterTheThirdPass) {
  Script s({"OPEN_BD FALSE"});
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  // On a closed board the unknown name is neither confirmed nor explained; the prompt simply comes
  // back. The third pass hangs up with no blank line before it.
  s.Answer(kNamePrompt, "nobody known\r", "nobody known\r\n \r\n");
  s.Answer(kNamePrompt, "nobody known\r", "nobody known\r\n \r\n");
  s.Answer(kNamePrompt, "nobody known\r", "nobody known\r\n");
  s.ExpectHangUp();
  EXPECT_EQ(s.File("USERIDS.BBS"), "");
}

TEST(LogOnCall, TheVisitorNumberIsGroupedInThousands) {
  Script s;
  s.h().dir().Write("ORBI.DAT", "1233");
  s.h().dir().Write("USERIDS.BBS", StoredCaller("ANN LEE", "PASS", 5));
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  s.Answer(kNamePrompt, "ann lee\r", "ann lee\r\n");
  s.Next("Visitor Number: 1,234\r\n");
  s.Answer("Last visit  : 3-4-93 20:15\r\nAccess level: 5\r\nPassword    ? ", "pass\r", "****\r\n");
  s.Skip(" Select Option: ");
  s.Hangup();
  EXPECT_EQ(s.File("ORBI.DAT"), "1234");
}

TEST(LogOnCall, AnAccessLevelAboveNineShowsItsFirstDigit) {
  Script s;
  // The level is stored as 12 but its text is cut to one character, so the caller reads 1.
  s.h().dir().Write("USERIDS.BBS", StoredCaller("ANN LEE", "PASS", 12));
  s.Call();
  LogOnAnnLee(s, "1");
  s.Next("WELCOME.ASC Non-existent\r\nHOWDY.ASC Non-existent\r\n");
}

// Each wrong password is an activity-log line; nothing else is written.
TEST(LogOnCall, FourWrongPasswordsEndTheCallWithoutSavingAnything) {
  Script s;
  const std::string stored = StoredCaller("ANN LEE", "PASS", 5);
  s.h().dir().Write("USERIDS.BBS", stored);
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  s.Answer(kNamePrompt, "ann lee\r", "ann lee\r\n");
  s.Next("Visitor Number: 1\r\nLast visit  : 3-4-93 20:15\r\nAccess level: 5\r\n");
  for (int i = 0; i < 4; ++i)
    s.Answer("Password    ? ", "wrong\r", "*****\r\n");
  s.Next("Access Denied!\r\n");
  s.ExpectHangUp();
  s.Hangup();
  // The record is unchanged to the last byte, so the failed log-on did not even touch the time of
  // the last call.
  EXPECT_EQ(s.File("USERIDS.BBS"), stored);
  std::string logged;
  // This harness gave the modem no caller address, so the log names an unknown one.
  for (int i = 0; i < 4; ++i)
    logged += "_3-5-93  :  ANN LEE WRONG PASSWORD FROM AN UNKNOWN ADDRESS\r\n";
  EXPECT_EQ(s.File("BOARDREC.BBS"), logged);
  EXPECT_EQ(s.File("ORBI.DAT"), "0");
}

// A caller who hangs up before the log-on is through leaves the user file,
// the activity log and the visitor counter as they were, and the board
// answers the next call from its banner.
TEST(LogOnCall, ACallerLostBeforeTheLogOnIsThroughLeavesNoTrace) {
  // The cases stop at successive points before anything is saved. Once the screen type has been
  // answered a new caller does have a record, which another test covers.
  const struct {
    const char* where;
    const char* name;
    const char* prompt;
    const char* typed;
  } cases[] = {
      {"half a password", "ann lee\r", "Password    ? ", "pa"},
      {"the new password", "new caller\r", "Select Password : ", ""},
      {"the hotkeys question", "new caller\r", "Do you want hotkeys (Y/N)? ", ""},
      {"the IBM question", "new caller\r", "IBM Compatible Computer (Y/N)? ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Script s;
    const std::string stored = StoredCaller("ANN LEE", "PASS", 5);
    s.h().dir().Write("USERIDS.BBS", stored);
    s.Call();
    s.Next(s.Greeting() + " \r\n");
    // The name already ends in a carriage return, so adding a line feed gives the echo of the
    // complete line.
    s.Answer(kNamePrompt, c.name, std::string(c.name) + "\n");
    // Wrapped in string_view to compare the text; two char pointers would compare addresses.
    if (std::string_view(c.name) == "new caller\r") {
      s.Answer("Your Name Is NEW CALLER (Y/N)? ", "y", "\r\n");
      // The password case must stop before its prompt is consumed, because the Skip further down
      // looks for it.
      if (std::string_view(c.prompt) != "Select Password : ") {
        s.Answer("Visitor Number: 1\r\nSelect Password : ", "ab\r", "**\r\n");
        s.Answer("Once more please: ", "ab\r", "**\r\n");
      }
      // The last case lies one question further, so the hotkeys question has to be answered on the
      // way.
      if (std::string_view(c.prompt) == "IBM Compatible Computer (Y/N)? ") {
        s.Skip("Do you want hotkeys (Y/N)? ");
        s.Type("y\r");
      }
    }
    s.Skip(c.prompt);
    // Nothing typed here ends in Enter, so the line always drops in the middle of an answer.
    s.Type(c.typed);
    s.Hangup();
    EXPECT_EQ(s.File("USERIDS.BBS"), stored);
    EXPECT_FALSE(s.h().dir().Exists("BOARDREC.BBS"));
    EXPECT_EQ(s.File("ORBI.DAT"), "0");
    s.Call();
    s.Next(s.Greeting() + " \r\n" + std::string(kNamePrompt));
  }
}

TEST(LogOnCall, LevelZeroIsRefusedAfterThePassword) {
  Script s;
  s.h().dir().Write("USERIDS.BBS", StoredCaller("ANN LEE", "PASS", 0));
  s.Call();
  LogOnAnnLee(s, "0");
  // The password is accepted first, and the refusal then carries the caller's name, unlike the
  // bare one after wrong passwords.
  s.Next("ANN LEE, Access Denied!\r\n");
  s.ExpectHangUp();
}

// The raised level is the call's from the end of the registration on: the
// settings editor that ends it writes the caller's record as the call has it,
// and the end of the call keeps it.
TEST(LogOnCall, AutomaticValidationRaisesTheNewLevelForTheRestOfTheCall) {
  // The expected record is that of the plain registration with 3 in place of level 1.
  Script s({"AUTOVAL 3"});
  s.Call();
  RegisterNewCaller(s);
  s.Skip(" Select Option: ");
  EXPECT_EQ(s.File("USERIDS.BBS"), NewCallerRecord("3-5-93 9:7", 3, 0));
  s.Hangup();
  EXPECT_EQ(s.File("USERIDS.BBS"), NewCallerRecord("3-5-93 9:7", 3, 0));
}

TEST(LogOnCall, TheMinutesOfAnEarlierCallTodayCountButNotYesterdays) {
  // On day 7734, today, the 40 minutes already used leave 150 - 40 = 110. On day 7733 they belong
  // to yesterday and the full 150 remain.
  for (const auto& [day, shown] :
       {std::pair<uint16_t, std::string_view>{7734, "110"}, {7733, "150"}}) {
    Script s;
    s.h().dir().Write("USERIDS.BBS", StoredCaller("ANN LEE", "PASS", 5, day, 40));
    // A menu file gives Skip a fixed text to stop at, so the line with the remaining time can be
    // compared exactly.
    s.h().dir().Write("MAINMENU.ASC", "MAIN MENU\r\n");
    s.Call();
    LogOnAnnLee(s, "5");
    s.Skip("MAIN MENU\r\n");
    s.Next(" Time Remaining: " + std::string(shown) + " Minutes\r\n Select Option: ");
  }
}

TEST(LogOnCall, WithoutAnsiScreensTheScreenTypeIsNotAskedAndStaysMono) {
  Script s({"ANSISCR FALSE"});
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  s.Answer(kNamePrompt, "new caller\r", "new caller\r\n");
  s.Answer("Your Name Is NEW CALLER (Y/N)? ", "y", "\r\n");
  s.Answer("Visitor Number: 1\r\nSelect Password : ", "ab\r", "**\r\n");
  s.Answer("Once more please: ", "ab\r", "**\r\n");
  s.Answer(
      " \r\nHotkeys give you instant response to character prompts\r\n"
      "Do you want hotkeys (Y/N)? ",
      "y\r", "y\r\n");
  s.Answer(" \r\nIBM Compatible Computer (Y/N)? ", "y", "\r\n");
  // The bell question follows the IBM question directly, which shows that the screen type was
  // passed over although the caller said yes.
  s.Answer(" \r\nPrompt bell (Y/N)? ", "n", "\r\n");
  s.Next("\x0C\r");
  AnswerTheAddress(s);
  const std::string record = s.File("USERIDS.BBS");
  ASSERT_EQ(record.size(), 152u);
  // A length of 1 and the form feed: an IBM caller in mono clears with that byte.
  EXPECT_EQ(record.substr(69, 2), "\x01\x0C");
  EXPECT_EQ(record[151], 1);
}

TEST(LogOnCall, ColourScreenTypesClearWithTheAnsiSequence) {
  Script s;
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  s.Answer(kNamePrompt, "new caller\r", "new caller\r\n");
  s.Answer("Your Name Is NEW CALLER (Y/N)? ", "y", "\r\n");
  s.Answer("Visitor Number: 1\r\nSelect Password : ", "ab\r", "**\r\n");
  s.Answer("Once more please: ", "ab\r", "**\r\n");
  s.Answer(
      " \r\nHotkeys give you instant response to character prompts\r\n"
      "Do you want hotkeys (Y/N)? ",
      "y\r", "y\r\n");
  s.Answer(" \r\nIBM Compatible Computer (Y/N)? ", "y", "\r\n");
  s.Skip("Select Option: ");
  s.Type("2");
  s.Skip("Prompt bell (Y/N)? ");
  s.Type("n");
  // The choice takes effect at once: the next clear in the same registration already uses the ANSI
  // sequence.
  s.Skip("\x1b[2J\r");
  AnswerTheAddress(s);
  const std::string record = s.File("USERIDS.BBS");
  ASSERT_EQ(record.size(), 152u);
  // Length 4, then escape, bracket, 2 and J, which fills the field's four places.
  EXPECT_EQ(record.substr(69, 5), "\x04\x1b[2J");
  EXPECT_EQ(record[151], 2);
}

// A new caller brought to the password question.
void StartRegistration(Script& s) {
  // Leaves the script right before "Select Password : ". It expects visitor number 1, so the board
  // must have no saved count.
  s.Next(s.Greeting() + " \r\n");
  s.Answer(kNamePrompt, "new caller\r", "new caller\r\n");
  s.Answer("Your Name Is NEW CALLER (Y/N)? ", "y", "\r\n");
  s.Next("Visitor Number: 1\r\n");
}

TEST(LogOnCall, NewPasswordsMustMatchAndBeLongerThanOneCharacter) {
  Script s;
  s.Call();
  StartRegistration(s);
  s.Answer("Select Password : ", "abc\r", "***\r\n");
  s.Answer("Once more please: ", "abd\r", "***\r\n");
  s.Next("They did'nt match!\r\n");
  s.Answer("Select Password : ", "a\r", "*\r\n");
  s.Answer("Once more please: ", "a\r", "*\r\n");
  s.Next("Password must be longer than 1 character!\r\n");
  // Here both rules are broken in one try, a mismatch and an empty repeat, and both messages
  // appear, the mismatch first.
  s.Answer("Select Password : ", "x\r", "*\r\n");
  s.Answer("Once more please: ", "\r", "\r\n");
  s.Next("They did'nt match!\r\nPassword must be longer than 1 character!\r\n");
  // The fourth try is still within the five allowed, and a difference in case does not count as a
  // mismatch.
  s.Answer("Select Password : ", "ok\r", "**\r\n");
  s.Answer("Once more please: ", "OK\r", "**\r\n");
  s.Next(" \r\nHotkeys give you instant response to character prompts\r\n");
}

TEST(LogOnCall, TheSixthNewPasswordEndsTheCall) {
  Script s;
  s.Call();
  StartRegistration(s);
  for (int i = 0; i < 5; ++i) {
    s.Answer("Select Password : ", "ab\r", "**\r\n");
    s.Answer("Once more please: ", "cd\r", "**\r\nThey did'nt match!\r\n");
  }
  // The refusal comes right after the fifth mismatch, in place of a sixth prompt.
  s.Next("Access Denied!\r\n");
  s.ExpectHangUp();
  EXPECT_EQ(s.File("USERIDS.BBS"), "");
}

TEST(LogOnCall, ShortAddressesAreAskedAgainWhateverTheAnswer) {
  Script s;
  s.Call();
  StartRegistration(s);
  s.Skip("Select Password : ");
  s.Type("ab\r");
  s.Skip("Once more please: ");
  s.Type("ab\r");
  s.Skip("Do you want hotkeys (Y/N)? ");
  s.Type("y\r");
  s.Skip("IBM Compatible Computer (Y/N)? ");
  // Answering n skips the screen type question, and the clear is still the form feed expected
  // further down.
  s.Type("n");
  s.Skip("Prompt bell (Y/N)? ");
  s.Type("n");
  s.Skip("Phone Number (XXX-XXX-XXXX): ");
  s.Type("5551234567");
  s.Skip(" Correct (Y/N)? ");
  s.Type("y");
  s.Next("\r\n");
  // Six characters are too few even though the caller confirms them; the nine of "1 main st" pass,
  // but only once they are confirmed.
  s.Answer(" \r\nStreet Address? ", "1 a st\r", "1 a st\r\n");
  s.Answer(" Correct (Y/N)? ", "y", "\r\n");
  s.Answer(" \r\nStreet Address? ", "1 main st\r", "1 main st\r\n");
  s.Answer(" Correct (Y/N)? ", "n", "\r\n");
  s.Answer(" \r\nStreet Address? ", "1 main st\r", "1 main st\r\n");
  s.Answer(" Correct (Y/N)? ", "y", "\r\n");
  // The same rule for the city: 7 characters are asked for again, 13 are accepted.
  s.Answer(" \r\nCity, State (XX), Zip? ", "ely, nv\r", "ely, nv\r\n");
  s.Answer(" Correct (Y/N)? ", "y", "\r\n");
  s.Answer(" \r\nCity, State (XX), Zip? ", "ely, nv 89301\r", "ely, nv 89301\r\n");
  s.Answer(" Correct (Y/N)? ", "y", "\r\n");
  s.Next("\x0C\r");
  LeaveTheSettingsList(s);
  s.Skip(" Select Option: ");
  const std::string record = s.File("USERIDS.BBS");
  ASSERT_EQ(record.size(), 152u);
  // The length byte stands in a literal of its own, because a 1 directly behind it would be read
  // as another hexadecimal digit. The E of ELY below would be too.
  EXPECT_EQ(record.substr(99, 10),
            "\x09"
            "1 MAIN ST");
  EXPECT_EQ(record.substr(125, 14),
            "\x0D"
            "ELY, NV 89301");
}

TEST(LogOnCall, ANewCallerLostAfterTheScreenTypeKeepsTheRecordSoFar) {
  Script s;
  s.Call();
  StartRegistration(s);
  s.Skip("Select Password : ");
  s.Type("ab\r");
  s.Skip("Once more please: ");
  s.Type("ab\r");
  s.Skip("Do you want hotkeys (Y/N)? ");
  // Without hotkeys the following answers each need Enter.
  s.Type("n\r");
  s.Skip("IBM Compatible Computer (Y/N)? ");
  s.Type("y\r");
  s.Skip("Select Option: ");
  s.Type("3\r");
  s.Skip("Prompt bell (Y/N)? ");
  // The screen type answer has already saved the record, as AskScreenType does for a caller. The
  // log and the visitor count belong to a completed log-on and stay untouched.
  s.Hangup();
  EXPECT_EQ(s.File("BOARDREC.BBS"), "");
  EXPECT_EQ(s.File("ORBI.DAT"), "0");
  const std::string record = s.File("USERIDS.BBS");
  ASSERT_EQ(record.size(), 152u);
  EXPECT_EQ(record.substr(0, 11),
            "\x0a"
            "NEW CALLER");
  EXPECT_EQ(record[35], 0);  // no hotkeys
  EXPECT_EQ(record.substr(54, 3),
            "\x02"
            "AB");
  EXPECT_EQ(record[151], 3);
}

// A new caller taken through the registration up to the telephone question.
void ReachTheTelephoneQuestion(Script& s) {
  // Stops right behind the telephone prompt, so the next bytes in the script are the echo of the
  // digits.
  s.Call();
  s.Next(s.Greeting() + " \r\n");
  s.Answer(kNamePrompt, "new caller\r", "new caller\r\n");
  s.Answer("Your Name Is NEW CALLER (Y/N)? ", "y", "\r\n");
  s.Answer("Visitor Number: 1\r\nSelect Password : ", "ab\r", "**\r\n");
  s.Answer("Once more please: ", "ab\r", "**\r\n");
  s.Skip("Do you want hotkeys (Y/N)? ");
  s.Type("y\r");
  s.Skip("IBM Compatible Computer (Y/N)? ");
  s.Type("n");
  s.Skip("Prompt bell (Y/N)? ");
  s.Type("n");
  s.Skip("Phone Number (XXX-XXX-XXXX): ");
}

TEST(LogOnCall, TheTelephoneIgnoresLettersAndBackspacesOverTheDash) {
  Script s;
  ReachTheTelephoneQuestion(s);
  s.Next("");
  // The letters vanish, leaving 555-1. The first backspace removes the 1; the second removes the
  // dash together with the 5 before it, since the dash is not the caller's to delete. That makes
  // three erasures for two keys and leaves 55.
  s.Type("5a5b51\x08\x08");
  s.Next("555-1\x08 \x08\x08 \x08\x08 \x08");
  // The first 5 completes the group again and brings back the dash, so eight digits fill up the
  // ten.
  s.Type("51234567");
  s.Next("5-123-4567 \r\n");
  s.Answer(" Correct (Y/N)? ", "n", "\r\n \r\n");
  s.Next("Phone Number (XXX-XXX-XXXX): ");
}

TEST(LogOnCall, TelephoneDigitsArrivingTogetherAreAllKept) {
  Script s;
  ReachTheTelephoneQuestion(s);
  // Sent in one burst instead of through Type: the board writes echoes and dashes while digits are
  // still coming in, and none may be lost.
  s.h().Send("5551234567");
  s.Next("555-123-4567 \r\n");
}

}  // namespace
