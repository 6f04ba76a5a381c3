// Call scripts for the sysop's keys: the sysop presses keys on the console
// keyboard at the wait screen or during a call; the caller's bytes, the local
// screen and the data files show what the keys did.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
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

// The one stored caller, ANN LEE with the password PASS, level 5.
std::string StoredCaller(uint8_t screen_type) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  UserRecord r;
  r.Name = "ANN LEE";
  r.Password = "PASS";
  r.AccessLevel = 5;
  r.LastCallDay = 7734;
  r.UserNumber = 1;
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
  s.Start();
  s.Function(kF6);
  ASSERT_TRUE(s.h().ExpectScreen("ENTERING LOCAL ->"));
  EXPECT_TRUE(s.h().board().call.MaintenanceLogon);
  s.Console("\r");
  ASSERT_TRUE(s.h().ExpectScreen("Your Name Is SYSOP (Y/N)?"));
  EXPECT_EQ(s.h().ScreenRow(1), "ENTERING LOCAL ->");
  EXPECT_EQ(s.h().ScreenRow(2), "Your Name Is SYSOP (Y/N)?");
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

TEST(SysopCall, ThrowOffSavesLevelZeroAndHangsUp) {
  Script s;
  s.CallerAtPassword();
  const size_t changes = s.h().modem().ControlChanges().size();
  s.Function(kF7);
  s.Next("\x0C\r \r\n \r\n \r\n  YOUR PRESENCE IS NO LONGER DESIRED ON THIS SYSTEM!\r\n");
  // The line is hung up: DTR drops and the modem is told to hang up.
  s.Next("ATH\rATZ\r");
  const std::vector<platform::SimModem::ControlChange> after = s.h().modem().ControlChanges();
  bool dtr_dropped = false;
  for (size_t i = changes; i < after.size(); ++i)
    dtr_dropped = dtr_dropped || !after[i].dtr;
  EXPECT_TRUE(dtr_dropped);
  ASSERT_EQ(s.Record().size(), kUserRecordSize);
  EXPECT_EQ(static_cast<uint8_t>(s.Record()[27]), 0);
  EXPECT_TRUE(s.h().ExpectScreen(kWaitPrompt));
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
