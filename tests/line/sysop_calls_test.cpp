// Call scripts for the sysop's keys: the sysop presses keys on the console
// keyboard at the wait screen or during a call; the caller's bytes, the local
// screen and the data files show what the keys did.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/user_records.h"
#include "platform/pc/keyboard.h"
#include "tests/doubles/sim_modem.h"
#include "tests/harness/board_harness.h"

namespace {

constexpr uint8_t kF4 = 0x3E;
constexpr uint8_t kF5 = 0x3F;
constexpr uint8_t kF6 = 0x40;
constexpr uint8_t kF7 = 0x41;
constexpr uint8_t kF8 = 0x42;
constexpr uint8_t kF10 = 0x44;
constexpr uint8_t kAltT = platform::scan::kAltT;
constexpr char kCtrlQ = 17;

constexpr std::string_view kWaitPrompt = "Press F5 for LOCAL or F6 for SYSOP MAINTENANCE";
constexpr std::string_view kPasswordPrompt = "Password    ? ";

// A stored user; the one stored caller is ANN LEE with the password PASS,
// level 5.
std::string StoredUser(const std::string& name, uint8_t level, uint16_t position,
                       uint8_t screen_type = 1) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  UserRecord r;
  r.Name = name;
  r.Password = "PASS";
  r.AccessLevel = level;
  r.LastCallDay = 7734;
  r.UserNumber = position;
  r.Active = 1;
  r.HotKeys = 1;
  r.Novice = 255;
  r.LastCallText = "3-4-93 20:15";
  r.ClearScreenChars = "\x0C";
  r.ScreenType = screen_type;
  r.Telephone = "555-123-4567";
  EncodeUserRecord(r, bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
std::string StoredCaller(uint8_t screen_type) {
  return StoredUser("ANN LEE", 5, 1, screen_type);
}

// A call followed byte by byte: each Next is the exact continuation of what
// the caller got before it.
class Script {
 public:
  // The user file owner-only, as the board keeps it (one open to others
  // would get a line on the console when it is opened).
  explicit Script(uint8_t screen_type = 1) {
    h_.dir().Write("USERIDS.BBS", StoredCaller(screen_type));
    chmod(h_.dir().File("USERIDS.BBS").c_str(), 0600);
  }
  BoardHarness& h() { return h_; }
  // The sysop's maintenance log-on has its user after ANN LEE.
  void AddSysop() { h_.dir().Write("USERIDS.BBS", StoredCaller(1) + StoredUser("SYSOP", 9, 2)); }

  void Start() {
    h_.Start();
    ASSERT_TRUE(h_.ExpectScreen(kWaitPrompt));
  }
  // ANN LEE calls at 2400 bit/s and gets as far as the password question.
  void CallerAtPassword() {
    Start();
    ASSERT_TRUE(h_.Call(2400));
    Skip("What Is Your First & Last Name? ");
    Type("ann lee\r");
    Skip(kPasswordPrompt);
  }
  void Next(std::string_view text) {
    h_.RunUntil([&] { return h_.AllOutput().size() >= pos_ + text.size(); });
    const std::string all = h_.AllOutput();
    EXPECT_EQ(all.substr(std::min(pos_, all.size()), text.size()), text);
    pos_ += text.size();
  }
  void Skip(std::string_view text) {
    size_t found = std::string::npos;
    h_.RunUntil([&] { return (found = h_.AllOutput().find(text, pos_)) != std::string::npos; });
    ASSERT_NE(found, std::string::npos) << "never got " << text;
    pos_ = found + text.size();
  }
  // Nothing more has come to the caller.
  void Nothing() {
    h_.Settle(200);
    EXPECT_EQ(h_.AllOutput().substr(std::min(pos_, h_.AllOutput().size())), "");
  }
  // The caller's keys, one at a time as a caller types.
  void Type(std::string_view keys) {
    for (char c : keys) {
      h_.Send(std::string(1, c));
      h_.Settle(20);
    }
  }
  // The sysop's keys at the console, one at a time.
  void Console(std::string_view keys) {
    for (char c : keys) {
      h_.PressKey(static_cast<uint8_t>(c));
      h_.Settle(20);
    }
  }
  void Function(uint8_t scan_code) {
    h_.PressFunctionKey(scan_code);
    h_.Settle(20);
  }
  std::string Record() { return h_.dir().Read("USERIDS.BBS"); }

 private:
  BoardHarness h_;
  size_t pos_ = 0;
};

// ---- at the wait screen ----

TEST(SysopWaitScreen, LocalKeyRunsTheCallOnTheConsoleAlone) {
  Script s;
  s.Start();
  s.h().modem().TakeTransmitted();
  s.Function(kF5);
  ASSERT_TRUE(s.h().ExpectScreen("ENTERING LOCAL ->"));
  // The modem is taken off the hook, and that is all that goes to the line.
  EXPECT_EQ(s.h().modem().TakeTransmitted(), "ATH1\r");
  EXPECT_TRUE(s.h().board().call.LocalCall);
  EXPECT_FALSE(s.h().board().call.MaintenanceLogon);
  s.Console("\r");
  ASSERT_TRUE(s.h().ExpectScreen("What Is Your First & Last Name?"));
  s.Console("ann lee\r");
  ASSERT_TRUE(s.h().ExpectScreen("Password    ?"));
  EXPECT_EQ(s.h().modem().TakeTransmitted(), "");
}

TEST(SysopWaitScreen, MaintenanceKeyLogsOnAsSysopWithoutTheBanner) {
  Script s;
  s.AddSysop();
  s.Start();
  s.Function(kF6);
  ASSERT_TRUE(s.h().ExpectScreen("ENTERING LOCAL ->"));
  EXPECT_TRUE(s.h().board().call.MaintenanceLogon);
  s.Console("\r");
  ASSERT_TRUE(s.h().ExpectScreen("Password    ?"));
  EXPECT_EQ(s.h().ScreenRow(1), "ENTERING LOCAL ->");
  EXPECT_EQ(s.h().ScreenRow(2), "Password    ?");
}

// Without a user named SYSOP the maintenance log-on has nobody to log on as:
// the key says so on the wait screen and the board goes on waiting, with no
// local call, no question and no record; the next caller gets in as ever.
TEST(SysopWaitScreen, MaintenanceKeyWithoutASysopSaysSoAndTheBoardWaitsOn) {
  Script s;
  s.Start();
  const std::string record = s.Record();
  for (const bool plain : {false, true}) {
    if (plain) {
      s.Console("@");  // F6's code as a plain key
    } else {
      s.Function(kF6);
    }
    ASSERT_TRUE(
        s.h().ExpectScreen("F6: NO USER IS NAMED SYSOP. LOG ON WITH F5 AS SYSOP, THEN F4 AND 9."));
    EXPECT_EQ(s.h().ScreenRow(4), std::string(kWaitPrompt));
    EXPECT_FALSE(s.h().board().call.LocalCall);
    EXPECT_FALSE(s.h().board().call.MaintenanceLogon);
  }
  s.h().RunFor(5'000);
  EXPECT_FALSE(s.h().Exited());
  EXPECT_EQ(s.Record(), record);
  ASSERT_TRUE(s.h().Call(2400));
  s.Skip("What Is Your First & Last Name? ");
}

// With nobody on the line there is nobody to break in on: F8 (and "B", its
// code as a plain key) leaves the wait screen as it is.
TEST(SysopWaitScreen, BreakInKeyLeavesTheWaitScreen) {
  Script s;
  s.Start();
  std::array<std::string, 5> rows;
  for (int row = 1; row <= 5; ++row)
    rows[row - 1] = s.h().ScreenRow(row);
  s.Function(kF8);
  s.Console("B");
  s.h().RunFor(1'000);
  for (int row = 1; row <= 5; ++row)
    EXPECT_EQ(s.h().ScreenRow(row), rows[row - 1]) << row;
  EXPECT_FALSE(s.h().board().console.SysopAvailable);
  ASSERT_TRUE(s.h().Call(2400));
  s.Skip("What Is Your First & Last Name? ");
}

// A plain key read first at the wait screen acts as the function key whose
// code it has.
TEST(SysopWaitScreen, PlainQuestionMarkActsAsTheLocalKey) {
  Script s;
  s.Start();
  s.Console("?");
  ASSERT_TRUE(s.h().ExpectScreen("ENTERING LOCAL ->"));
  EXPECT_TRUE(s.h().board().call.LocalCall);
}

TEST(SysopWaitScreen, PlainDEndsTheProgram) {
  Script s;
  s.Start();
  s.Console("D");
  EXPECT_EQ(s.h().WaitForExit(), 0);
}

TEST(SysopWaitScreen, SwitchKeysRedrawTheWaitScreen) {
  Script s;
  s.Start();
  ASSERT_TRUE(s.h().ExpectScreen("Awaiting Caller: CTS ON - DSR ON - XONXOFF ON"));
  s.Function(platform::scan::kAltC);
  ASSERT_TRUE(s.h().ExpectScreen("Awaiting Caller: CTS OFF - DSR ON - XONXOFF ON"));
  s.Console(" ");  // the space bar's code is ALT-D's
  ASSERT_TRUE(s.h().ExpectScreen("Awaiting Caller: CTS OFF - DSR OFF - XONXOFF ON"));
  s.Function(platform::scan::kAltX);
  ASSERT_TRUE(s.h().ExpectScreen("Awaiting Caller: CTS OFF - DSR OFF - XONXOFF OFF"));
  EXPECT_EQ(s.h().ScreenRow(1), "");
}

TEST(SysopWaitScreen, ThrowOffKeyDoesNothing) {
  Script s;
  s.Start();
  const std::string record = s.Record();
  s.Function(kF7);
  s.Console("A");  // F7's code as a plain key
  s.h().RunFor(5'000);
  EXPECT_FALSE(s.h().Exited());
  EXPECT_EQ(s.Record(), record);
  EXPECT_FALSE(s.h().dir().Exists("BOARDREC.BBS"));
  EXPECT_TRUE(s.h().ExpectScreen(kWaitPrompt));
}

// ---- during a call ----

TEST(SysopCall, StatusWindowShowsTheCallerOnTheBottomRows) {
  Script s;
  s.CallerAtPassword();
  EXPECT_EQ(s.h().ScreenRow(23), std::string(78, '\xCD'));
  EXPECT_EQ(s.h().ScreenRow(24), " NAME: ANN LEE  PWD: ****  LEV: 5  TEL: 555-123-4567  2400");
  EXPECT_EQ(s.h().ScreenRow(25), " CHAT OFF    PRINTER OFF    HOWDY ON");
  EXPECT_EQ(s.h().Cell(1, 23).attribute, 0x09);
  EXPECT_EQ(s.h().Cell(2, 24).attribute, 0x0F);
  EXPECT_EQ(s.h().Cell(2, 25).attribute, 0x04);
  EXPECT_EQ(s.h().Cell(14, 25).attribute, 0x0E);
  EXPECT_EQ(s.h().Cell(29, 25).attribute, 0x02);
}

TEST(SysopCall, BreakInChatShowsBothSidesAndTheDialogueGoesOn) {
  Script s;
  s.CallerAtPassword();
  s.Function(kF8);
  s.Next("\x0C\rANN LEE, this is the SYSOP breaking in!\r\n \r\n \r\n");
  EXPECT_TRUE(s.h().board().sysop.BreakIn);
  EXPECT_TRUE(s.h().board().console.SysopAvailable);
  EXPECT_TRUE(s.h().ExpectScreen("Sysop - press ^Q twice to exit."));
  s.Type("hi");
  s.Console(" yo\r");
  s.Next("hi yo\r\n");
  s.Console(std::string(1, kCtrlQ));
  s.Next(std::string(1, kCtrlQ));
  EXPECT_FALSE(s.h().board().sysop.BreakIn);
  EXPECT_FALSE(s.h().board().console.SysopAvailable);
  // The password question goes on waiting for its answer.
  s.Type("pass\r");
  s.Next("****\r\n");
  EXPECT_TRUE(s.h().board().call.LoggedOn);
}

TEST(SysopCall, ChatMovesAWordTypedPastColumnSeventySixToTheNextLine) {
  Script s;
  s.CallerAtPassword();
  s.Function(kF8);
  s.Skip(" \r\n \r\n");
  const std::string first = std::string(70, 'a') + " ";  // 71 characters
  s.Type(first + "wxyzuv");                              // "v" is the 77th
  std::string expected = first + "wxyzuv";
  for (int i = 0; i < 6; ++i)
    expected += "\b \b";
  s.Next(expected + "\r\nwxyzuv");
  s.Type("q");
  s.Next("q");
  s.Nothing();
}

TEST(SysopCall, ChatLineLongerThanSeventyTwoEndsAtTheNextBlank) {
  Script s;
  s.CallerAtPassword();
  s.Function(kF8);
  s.Skip(" \r\n \r\n");
  const std::string line(73, 'b');
  s.Type(line + " c");
  s.Next(line + " \r\nc");
  s.Nothing();
}

// A text pasted into the chat arrives in one piece, as a terminal program
// sends a paste: every word comes through every wrap, none damaged or lost to
// the chat's own writes.
TEST(SysopCall, ChatLosesNothingOfAPasteAtItsWraps) {
  Script s;
  s.CallerAtPassword();
  s.Function(kF8);
  s.Skip(" \r\n \r\n");
  const size_t start = s.h().AllOutput().size();
  std::vector<std::string> words;
  std::string paste;
  for (int i = 0; i < 150; ++i) {
    words.push_back(std::string("abcdefghijkl").substr(0, 2 + i % 11) + std::to_string(i));
    paste += words.back() + " ";
  }
  s.h().Send(paste);
  s.h().RunUntil(
      [&] { return s.h().AllOutput().find(words.back() + " ", start) != std::string::npos; });
  // The caller's screen as the echo left it: a BS takes back the character
  // before it.
  std::vector<std::string> lines(1);
  for (char c : s.h().AllOutput().substr(start)) {
    if (c == '\b') {
      if (!lines.back().empty()) lines.back().pop_back();
    } else if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back().push_back(c);
    }
  }
  std::vector<std::string> shown;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 77u) << line;
    std::istringstream in(line);
    for (std::string word; in >> word;)
      shown.push_back(word);
  }
  EXPECT_EQ(shown, words);
  EXPECT_GT(lines.size(), 10u);
}

TEST(SysopCall, ChatColoursTheFirstKeyOfALineBySide) {
  Script s(2);
  s.CallerAtPassword();
  s.Function(kF8);
  s.Skip(" \r\n \r\n");
  const std::string white = "\x1b[0;1;37;40m";
  const std::string red = "\x1b[0;1;31;40m";
  s.Type("a\r");
  s.Next("a\r\n");
  s.Type("b");
  s.Next(white + "b");
  s.Type("\r");
  s.Next("\r\n");
  s.Console("c");
  s.Next(white + red + "c");
  s.Type("d");
  s.Next("d");
  s.Nothing();
}

// A chat whose console terminal is gone has no sysop: the caller's next key
// ends it, and the dialogue it broke into goes on.
TEST(SysopCall, ChatEndsWhenTheConsoleIsLost) {
  Script s;
  s.CallerAtPassword();
  s.Function(kF8);
  s.Skip(" \r\n \r\n");
  s.h().keyboard().SetSourceLost();
  s.Type("x");
  s.Next("x");
  s.h().Settle(200);
  EXPECT_FALSE(s.h().board().sysop.BreakIn);
  s.Type("pass\r");
  s.Next("****\r\n");
  EXPECT_TRUE(s.h().board().call.LoggedOn);
}

TEST(SysopCall, ChatEndsWhenTheCallerHangsUp) {
  Script s;
  s.CallerAtPassword();
  s.Function(kF8);
  EXPECT_TRUE(s.h().board().sysop.BreakIn);
  s.h().DropCarrier();
  s.h().RunFor(5'000);
  EXPECT_FALSE(s.h().board().sysop.BreakIn);
  EXPECT_FALSE(s.h().board().console.SysopAvailable);
}

TEST(SysopCall, AddedTimeIsToldToTheCallerAndReplacesTheLastValue) {
  Script s;
  s.CallerAtPassword();
  s.Function(kAltT);
  EXPECT_EQ(s.h().ScreenRow(2).substr(0, 24), "\xBA How much more time?  \xBA");
  s.Console("15\r");
  s.Next(" \r\n SYSOP added 15 minutes\r\n");
  EXPECT_EQ(s.h().board().call.SysopAddedMinutes, 15);
  s.Function(kAltT);
  s.Console("10\r");
  s.Next(" \r\n SYSOP added 10 minutes\r\n");
  EXPECT_EQ(s.h().board().call.SysopAddedMinutes, 10);
}

TEST(SysopCall, AddedTimeIsYellowForAColourCaller) {
  Script s(2);
  s.CallerAtPassword();
  s.Function(kAltT);
  s.Console("5\r");
  s.Next(" \r\n\x1b[0;1;33;40m SYSOP added 5 minutes\r\n");
}

// A box waiting for the sysop's answer goes on watching the call: the
// caller hanging up, a stop signal or the console terminal lost ends the box
// as an Escape would (nothing changed, the screen under the box back), and
// the board goes on: to the wait screen after the hang-up, to its end after
// the stop, on with the caller after the console is gone.
TEST(SysopCall, TheAccessAndTimeBoxesEndWhenTheyCanNoLongerBeAnswered) {
  enum class End { kHangUp, kStop, kConsoleLost };
  struct Case {
    const char* what;
    uint8_t key;
    End end;
  };
  const std::vector<Case> cases = {
      {"F4, the caller hangs up", kF4, End::kHangUp},
      {"F4, a stop", kF4, End::kStop},
      {"F4, the console lost", kF4, End::kConsoleLost},
      {"ALT-T, the caller hangs up", kAltT, End::kHangUp},
      {"ALT-T, a stop", kAltT, End::kStop},
      {"ALT-T, the console lost", kAltT, End::kConsoleLost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script s;
    s.CallerAtPassword();
    // Minutes added before stay as they were.
    s.Function(kAltT);
    s.Console("7\r");
    s.Skip(" SYSOP added 7 minutes\r\n");
    std::array<std::string, 5> rows;
    for (int row = 1; row <= 5; ++row)
      rows[row - 1] = s.h().ScreenRow(row);
    s.Function(c.key);
    if (c.key == kAltT) s.Console("4");  // typed into the box, with no Enter
    s.h().Settle(200);
    EXPECT_EQ(s.h()
                  .ScreenRow(c.key == kF4 ? 3 : 2)
                  .find(c.key == kF4 ? "New Access For User" : "How much more time?"),
              c.key == kF4 ? 3u : 2u);
    switch (c.end) {
      case End::kHangUp:
        s.h().DropCarrier();
        EXPECT_TRUE(s.h().ExpectScreen(kWaitPrompt));
        break;
      case End::kStop:
        s.h().board().StopRequested = true;
        EXPECT_EQ(s.h().WaitForExit(), 0);
        break;
      case End::kConsoleLost:
        s.h().keyboard().SetSourceLost();
        s.h().Settle(200);
        for (int row = 1; row <= 5; ++row)
          EXPECT_EQ(s.h().ScreenRow(row), rows[row - 1]) << row;
        s.Type("pass\r");
        s.Next("****\r\n");
        EXPECT_TRUE(s.h().board().call.LoggedOn);
        break;
    }
    EXPECT_EQ(s.h().board().call.SysopAddedMinutes, c.end == End::kHangUp ? 0 : 7);
    if (c.end != End::kHangUp) {
      EXPECT_EQ(s.h().board().call.AccessLevel, 5);
    }
    EXPECT_EQ(s.h().AllOutput().find("SYSOP added 4"), std::string::npos);
  }
}

// With the console terminal gone, a local call has lost its caller: it ends
// as a hang-up, and the board waits for callers from the line.
TEST(SysopLocalCall, EndsWhenTheConsoleIsLost) {
  Script s;
  s.Start();
  s.Function(kF5);
  ASSERT_TRUE(s.h().ExpectScreen("ENTERING LOCAL ->"));
  s.h().keyboard().SetSourceLost();
  EXPECT_TRUE(s.h().ExpectScreen(kWaitPrompt));
  EXPECT_FALSE(s.h().board().call.LocalCall);
  ASSERT_TRUE(s.h().Call(2400));
  s.Skip("What Is Your First & Last Name? ");
}

TEST(SysopCall, NewAccessLevelIsSavedWithTheCaller) {
  Script s;
  s.CallerAtPassword();
  s.Function(kF4);
  s.Console("7");
  EXPECT_EQ(s.h().ScreenRow(3).substr(1, 30), "\xBA The New Access Level Is:  7 ");
  EXPECT_EQ(s.h().board().call.AccessLevel, 7);
  s.Nothing();
  s.Type("pass\r");
  s.Next("****\r\n");
  EXPECT_TRUE(s.h().board().call.LoggedOn);
  s.h().DropCarrier();
  ASSERT_TRUE(s.h().ExpectScreen(kWaitPrompt));
  ASSERT_EQ(s.Record().size(), kUserRecordSize);
  EXPECT_EQ(static_cast<uint8_t>(s.Record()[27]), 7);
}

TEST(SysopCall, RejectedAccessKeyShowsTheErrorForTwoSecondsThenRestoresTheScreen) {
  Script s;
  s.CallerAtPassword();
  std::array<std::string, 5> rows;
  for (int row = 1; row <= 5; ++row)
    rows[row - 1] = s.h().ScreenRow(row);
  s.Function(kF4);
  EXPECT_EQ(s.h().ScreenRow(3).substr(1, 27), "\xBA New Access For User (0-9)");
  s.h().PressKey('X');
  s.h().RunFor(1'900);
  EXPECT_EQ(s.h().ScreenRow(3).substr(3, 27), "Entry Was Not 0-9/No Change");
  s.h().RunFor(200);
  for (int row = 1; row <= 5; ++row)
    EXPECT_EQ(s.h().ScreenRow(row), rows[row - 1]) << row;
  EXPECT_EQ(s.h().board().call.AccessLevel, 5);
  s.Nothing();
}

// F7 writes level 0 only into a record the caller has: once logged on, or
// once the registration has made the new user's record. A caller still at
// the name or the password is thrown off with no record written: a new name
// gets none (the last caller's password must not land in one), and a stored
// name typed at the password is not the caller's record to lose.
TEST(SysopCall, ThrowOffWritesLevelZeroOnlyIntoTheCallersOwnRecord) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> answers;  // prompt, keys
    // The record written at position 1 or 2, with level 0; none when 0.
    int written;
  };
  const std::vector<Case> cases = {
      {"a stored name at the password", {{"What Is Your First & Last Name? ", "ann lee\r"}}, 0},
      {"logged on",
       {{"What Is Your First & Last Name? ", "ann lee\r"},
        {std::string(kPasswordPrompt), "pass\r"},
        {" Select Option: ", ""}},
       1},
      {"a new name at its confirmation", {{"What Is Your First & Last Name? ", "new caller\r"}}, 0},
      {"a new name at its password",
       {{"What Is Your First & Last Name? ", "new caller\r"}, {"(Y/N)? ", "y"}},
       0},
      {"a new user once the registration has saved the record",
       {{"What Is Your First & Last Name? ", "new caller\r"},
        {"(Y/N)? ", "y"},
        {"Select Password : ", "newpw\r"},
        {"Once more please: ", "newpw\r"},
        {"Do you want hotkeys (Y/N)? ", "y\r"},
        {"IBM Compatible Computer (Y/N)? ", "y"},
        {"Select Option: ", "1"}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script s;
    s.Start();
    const std::string before = s.Record();
    ASSERT_TRUE(s.h().Call(2400));
    for (const auto& [prompt, keys] : c.answers) {
      s.Skip(prompt);
      s.Type(keys);
    }
    s.h().Settle(200);
    const size_t changes = s.h().modem().ControlChanges().size();
    s.Function(kF7);
    s.Skip(" \r\n \r\n \r\n  YOUR PRESENCE IS NO LONGER DESIRED ON THIS SYSTEM!\r\n");
    // The line is hung up: DTR drops and the modem is told to hang up.
    s.Next("ATH\rATZ\r");
    const std::vector<platform::SimModem::ControlChange> after = s.h().modem().ControlChanges();
    bool dtr_dropped = false;
    for (size_t i = changes; i < after.size(); ++i)
      dtr_dropped = dtr_dropped || !after[i].dtr;
    EXPECT_TRUE(dtr_dropped);
    EXPECT_TRUE(s.h().ExpectScreen(kWaitPrompt));
    const std::string stored = s.Record();
    if (c.written == 0) {
      EXPECT_EQ(stored, before);
      continue;
    }
    ASSERT_EQ(stored.size(), static_cast<size_t>(c.written) * kUserRecordSize);
    const std::string record = stored.substr((c.written - 1u) * kUserRecordSize);
    EXPECT_EQ(static_cast<uint8_t>(record[27]), 0);
    EXPECT_EQ(record.substr(1, 10),
              c.written == 1 ? "ANN LEE" + std::string(3, '\0') : "NEW CALLER");
    if (c.written == 2) {
      EXPECT_EQ(record.substr(54, 6), "\x05NEWPW");
      EXPECT_EQ(stored.substr(0, kUserRecordSize), before);
    }
  }
}

TEST(SysopCall, ExitEndsTheProgramWithoutSavingTheCaller) {
  Script s;
  s.CallerAtPassword();
  const std::string record = s.Record();
  s.h().modem().TakeTransmitted();
  const std::string online = s.h().modem().TransmittedOnline();
  const size_t changes = s.h().modem().ControlChanges().size();
  s.h().PressFunctionKey(kF10);
  EXPECT_EQ(s.h().WaitForExit(), 0);
  EXPECT_EQ(s.Record(), record);
  EXPECT_FALSE(s.h().dir().Exists("BOARDREC.BBS"));
  // A blank line to the caller, then the line drops and the hang-up and
  // reset commands go to the modem, not to the caller's screen.
  EXPECT_EQ(s.h().modem().TakeTransmitted(), " \r\nATH\rATZ\r");
  EXPECT_EQ(s.h().modem().TransmittedOnline(), online + " \r\n");
  // DTR dropped, and came back. The port is closed as it was before the
  // board opened it (RTS off), with DTR left on, and the password question
  // unwinding after the key writes nothing over that.
  const std::vector<platform::SimModem::ControlChange> after = s.h().modem().ControlChanges();
  ASSERT_GE(after.size(), changes + 2);
  EXPECT_FALSE(after[changes].dtr);
  EXPECT_EQ(after.back(), (platform::SimModem::ControlChange{true, false}));
  EXPECT_FALSE(s.h().board().serial.open);
}

// With nobody on the line the modem is in its command mode already: the exit
// key sends it the hang-up and reset commands and closes the port.
TEST(SysopWaitScreen, ExitSendsTheModemItsHangUpAndResetCommands) {
  Script s;
  s.Start();
  s.h().modem().TakeTransmitted();
  s.Function(kF10);
  EXPECT_EQ(s.h().WaitForExit(), 0);
  EXPECT_EQ(s.h().modem().TakeTransmitted(), "ATH\rATZ\r");
  EXPECT_TRUE(s.h().modem().Dtr());
}

// In a local call the modem is off the hook (busy to callers): the exit key
// puts it back on the hook and resets it.
TEST(SysopLocalCall, ExitPutsTheModemBackOnTheHook) {
  Script s;
  s.Start();
  s.h().modem().TakeTransmitted();
  s.Function(kF5);
  ASSERT_TRUE(s.h().ExpectScreen("ENTERING LOCAL ->"));
  EXPECT_EQ(s.h().modem().TakeTransmitted(), "ATH1\r");
  s.Function(kF10);
  EXPECT_EQ(s.h().WaitForExit(), 0);
  EXPECT_EQ(s.h().modem().TakeTransmitted(), "ATH\rATZ\r");
  EXPECT_FALSE(s.h().board().call.LocalCall);
}

TEST(SysopCall, ConsoleOnlyKeysSendNothingAndLocalKeysDoNothingDuringACall) {
  Script s;
  s.CallerAtPassword();
  s.Function(0x3B);  // F1 to F3 and F9 only change the console
  s.Function(0x3C);
  s.Function(0x3D);
  s.Function(0x43);
  s.Function(kF5);
  s.Function(kF6);
  s.Function(platform::scan::kAltC);
  s.Function(platform::scan::kAltD);
  s.Function(platform::scan::kAltX);
  s.Nothing();
  EXPECT_TRUE(s.h().board().console.SysopAvailable);
  EXPECT_FALSE(s.h().board().console.HowdyScreen);
  EXPECT_FALSE(s.h().board().console.StatusWindow);
  EXPECT_EQ(s.h().ScreenRow(1), "\xD5" + std::string(77, '\xCD') + "\xB8");
  EXPECT_FALSE(s.h().board().call.LocalCall);
  EXPECT_FALSE(s.h().board().call.MaintenanceLogon);
  EXPECT_EQ(s.h().board().serial.CtsSwitch, 1);
  EXPECT_EQ(s.h().board().serial.DsrSwitch, 1);
  EXPECT_EQ(s.h().board().serial.XonXoffSwitch, 1);
  s.Type("pass\r");
  s.Next("****\r\n");
  EXPECT_TRUE(s.h().board().call.LoggedOn);
}

// Before the caller has given a name there is no one to keep a record of:
// the caller is thrown off, and no record is made for the blank name.
TEST(SysopCall, ThrowOffBeforeTheNameWritesNoRecord) {
  Script s;
  s.Start();
  const std::string record = s.Record();
  ASSERT_TRUE(s.h().Call(2400));
  s.Skip("What Is Your First & Last Name? ");
  s.Function(kF7);
  s.Next("\n\r \r\n \r\n \r\n  YOUR PRESENCE IS NO LONGER DESIRED ON THIS SYSTEM!\r\n");
  s.Next("ATH\rATZ\r");
  EXPECT_TRUE(s.h().ExpectScreen(kWaitPrompt));
  EXPECT_EQ(s.Record(), record);
}

}  // namespace
