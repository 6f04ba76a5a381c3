// Start-up, the call cycle and the ways the program ends, as the caller, the
// sysop and the data files see them.
#include "app/call_cycle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/user_records.h"
#include "core/visitor_count.h"
#include "tests/harness/board_harness.h"

namespace {

// Plays a whole board through BoardHarness and checks it from three sides: the rows of the sysop's
// screen, the bytes sent down the line, and the files in the harness's directory. A test puts its
// configuration and data files in place first, because Start reads them, and then waits for
// "Awaiting Caller: " or a prompt before it acts as modem, caller or sysop. Dropping the carrier
// brings the board back to waiting, or ends the program when it was started for one call. The
// visitor count tests at the end also call the read and write functions directly, without starting
// the board.
constexpr std::string_view kNamePrompt = "What Is Your First & Last Name? ";
// In the Hayes command set this resets the modem, then turns off echo, asks for numeric result
// codes and disables automatic answering. That is why a ring has to be followed by the board's own
// ATA.
constexpr std::string_view kModemSetUp = "ATZ\rATE0V0S0=0\r";

// Replaces the harness's default configuration lines, where other tests add to them with
// push_back. An empty list gives a board that finds no configuration.
HarnessOptions WithConfig(std::vector<std::string> lines) {
  HarnessOptions options;
  options.config = std::move(lines);
  return options;
}

TEST(StartUp, WithoutTheConfigurationFileTheProgramEndsWithTheMessage) {
  BoardHarness h(WithConfig({}));
  h.Start();
  EXPECT_EQ(h.WaitForExit(), 0);
  EXPECT_EQ(h.ScreenRow(1), "YOU MUST RUN THE CONFIG.EXE PROGRAM FIRST!");
  EXPECT_EQ(h.ScreenRow(2), "");
  // The message is 42 characters long, so column 43 means the cursor rests right behind it with no
  // line end written.
  EXPECT_EQ(h.screen().CursorColumn(), 43);
  EXPECT_EQ(h.AllOutput(), "");
}

TEST(StartUp, WithTheConfigurationTheModemIsSetUpAndTheBoardWaits) {
  BoardHarness h;
  h.Start();
  EXPECT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  // A quiet minute: the board must neither give up nor repeat its set-up. The exact comparison of
  // AllOutput below would catch a second set-up string.
  h.RunFor(60'000);
  EXPECT_FALSE(h.Exited());
  EXPECT_EQ(h.ScreenRow(1), "");
  EXPECT_EQ(h.ScreenRow(2), "Awaiting Caller: CTS ON - DSR ON - XONXOFF ON");
  EXPECT_EQ(h.ScreenRow(3), "Toggle ON/OFF: ALT-(C)ts ALT-(D)sr ALT-(X)onxoff");
  EXPECT_EQ(h.ScreenRow(4), "Press F5 for LOCAL or F6 for SYSOP MAINTENANCE");
  EXPECT_EQ(h.AllOutput(), kModemSetUp);
  EXPECT_EQ(h.modem().Line().speed, 2400u);
  // The test wrote no such file, so the 0 shows that start-up creates it.
  EXPECT_EQ(h.dir().Read("ORBI.DAT"), "0");
}

TEST(StartUp, AVisitorCountKeepsItsValueUntilACallIsSaved) {
  BoardHarness h;
  h.dir().Write("ORBI.DAT", "1234");
  h.Start();
  EXPECT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  EXPECT_EQ(h.board().VisitorCount, 1234);
  EXPECT_EQ(h.dir().Read("ORBI.DAT"), "1234");
}

TEST(StartUp, APortThatCannotBeOpenedEndsTheProgram) {
  BoardHarness h;
  h.board().ConnectLines = nullptr;  // no UART answers on the port
  h.Start();
  EXPECT_EQ(h.WaitForExit(), 0);
  EXPECT_EQ(h.ScreenRow(1), "         CANNOT OPEN SERIAL PORT");
  EXPECT_EQ(h.screen().CursorColumn(), 34);
  EXPECT_EQ(h.AllOutput(), "");
}

TEST(StartUp, APortNumberOutsideOneAndTwoUsesTheNearerPort) {
  HarnessOptions options;
  options.config.push_back("COMPORT 0");
  BoardHarness h(options);
  h.Start();
  EXPECT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  // 0x3F8 is the standard address of COM1, the nearer port to 0. The call that follows proves the
  // modem is reached there.
  EXPECT_EQ(h.board().serial.base, 0x3F8);
  EXPECT_TRUE(h.Call(2400));
}

TEST(StartUp, APathOnADriveThatIsNotMappedEndsTheProgramNamingItsKey) {
  BoardHarness h(WithConfig(HarnessOptions::ConfigWith(
      {"DRIVE_C .", "MENUDRV C:\\MENUS\\", "MESSDRV D:\\BBS\\MSGS\\", "PRINTER e:lpt1"})));
  h.Start();
  EXPECT_EQ(h.WaitForExit(), 0);
  // Both bad lines are reported in one run, in the order of the configuration. MENUDRV is not
  // named because DRIVE_C maps its drive, and the e: of PRINTER is quoted as written but looked up
  // as E:.
  EXPECT_EQ(h.ScreenRow(1), "MESSDRV D:\\BBS\\MSGS\\: drive D: is not mapped; add a DRIVE_D line");
  EXPECT_EQ(h.ScreenRow(2), "PRINTER e:lpt1: drive E: is not mapped; add a DRIVE_E line");
  EXPECT_EQ(h.ScreenRow(3), "");
  EXPECT_EQ(h.board().EndMessage,
            "MESSDRV D:\\BBS\\MSGS\\: drive D: is not mapped; add a DRIVE_D line\n"
            "PRINTER e:lpt1: drive E: is not mapped; add a DRIVE_E line");
  EXPECT_EQ(h.AllOutput(), "");
}

// The directories the board writes to are looked at before the first call:
// one that is missing or is a file is named with its key, and the program
// ends there instead of at the first caller's log-on.
TEST(StartUp, ADirectoryTheBoardWritesToThatIsNotThereEndsTheProgramNamingIt) {
  BoardHarness h(WithConfig(HarnessOptions::ConfigWith({"USERDRV USERS/", "MESSDRV MSGS\\"})));
  // MSGS is made as a plain file while USERS is not made at all, so one start meets both kinds of
  // failure.
  h.dir().Write("MSGS", "a file in the way");
  h.Start();
  EXPECT_EQ(h.WaitForExit(), 0);
  const std::string users =
      "USERDRV USERS/: directory " + h.dir().File("USERS") + " does not exist";
  const std::string messages =
      "MESSDRV MSGS\\: directory " + h.dir().File("MSGS") + " is not a directory";
  EXPECT_EQ(h.board().EndMessage, users + "\n" + messages);
  // A screen row holds 80 characters and the temporary path can make the message longer, so only
  // its first 80 are compared here; EndMessage keeps the whole text.
  EXPECT_EQ(h.ScreenRow(1), users.substr(0, 80));
  EXPECT_EQ(h.AllOutput(), "");
  // The check must only look: it may not create the directory it misses.
  EXPECT_FALSE(h.dir().Exists("USERS"));
}

TEST(StartUp, ADirectoryTheBoardCannotWriteToEndsTheProgramNamingIt) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write anywhere";
  BoardHarness h(WithConfig(HarnessOptions::ConfigWith({"MAINDRV FILES/"})));
  // Writing a file inside FILES creates the directory, which is then made readable but not
  // writable.
  h.dir().Write("FILES/FILES.BBS", "");
  ASSERT_EQ(chmod(h.dir().File("FILES").c_str(), 0555), 0);
  h.Start();
  EXPECT_EQ(h.WaitForExit(), 0);
  // Write permission is given back as soon as the program has ended, since a directory without it
  // does not let its files be deleted.
  chmod(h.dir().File("FILES").c_str(), 0755);
  EXPECT_EQ(h.board().EndMessage,
            "MAINDRV FILES/: directory " + h.dir().File("FILES") + " cannot be written to");
}

TEST(StartUp, AnAutoValidateErrorIsShownAndTheBoardRunsOn) {
  HarnessOptions options;
  // A level of 12 is turned down, but unlike a bad path this does not end the program: automatic
  // validation just stays off.
  options.config.push_back("AUTOVAL 12");
  BoardHarness h(options);
  h.Start();
  EXPECT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  EXPECT_FALSE(h.board().config.AutoValidate);
}

TEST(OneCallMode, ThreeArgumentsServeTheAnsweredCallAtTheirSpeed) {
  struct SpeedCase {
    std::string argument;
    uint16_t speed;
  };
  // Leading blanks and a sign are read as part of the whole number.
  for (const SpeedCase& c : {SpeedCase{"2400", 2400}, SpeedCase{"1200", 1200},
                             SpeedCase{" 2400", 2400}, SpeedCase{"+1200", 1200}}) {
    SCOPED_TRACE(c.argument);
    HarnessOptions options;
    // TOPBAUD differs from each speed tried, so a ConnectSpeed of 2400 or 1200 can only have come
    // from the argument.
    options.config.push_back("TOPBAUD 9600");
    BoardHarness h(options);
    // The carrier is up before the program starts, as when something else has already answered the
    // call. The board therefore has no reason to talk to the modem, and AllOutput must hold no AT
    // command.
    h.modem().SetCarrier(true);
    h.Start({c.argument, "X", "Y"});
    EXPECT_TRUE(h.Expect(kNamePrompt));
    EXPECT_TRUE(h.board().call.CommandLineCall);
    EXPECT_EQ(h.board().call.ConnectSpeed, c.speed);
    EXPECT_EQ(h.modem().Line().speed, c.speed);
    h.DropCarrier();
    // Losing the caller ends the program here; in the ordinary cycle it would go back to waiting.
    EXPECT_EQ(h.WaitForExit(), 0);
    const std::string all = h.AllOutput();
    EXPECT_EQ(all.find("AT"), std::string::npos) << "a modem command was sent";
    EXPECT_EQ(h.dir().Read("ORBI.DAT"), "0");
  }
}

TEST(OneCallMode, ASpeedThatIsNoWholeNumberReadsAs0) {
  // No digits, a negative number, nothing at all, a blank behind the number, and a number above
  // 65,535. A blank in front is accepted by the test above, one behind is not.
  for (const char* argument : {"fast", "-300", "", "2400 ", "70000"}) {
    SCOPED_TRACE(argument);
    BoardHarness h;
    h.Start({argument, "X", "Y"});
    EXPECT_EQ(h.WaitForExit(), 0);
    EXPECT_TRUE(h.board().call.CommandLineCall);
    EXPECT_EQ(h.board().CommandLineSpeed, 0);
    // The argument takes the place of the configured TOPBAUD even when it reads as 0.
    EXPECT_EQ(h.board().config.TOPBAUD, 0);
  }
}

TEST(OneCallMode, AnyOtherNumberOfArgumentsIsIgnored) {
  // One, two and four arguments, the counts around the three that select one-call mode.
  const std::vector<std::vector<std::string>> argument_lists = {
      {"2400"}, {"2400", "X"}, {"2400", "X", "Y", "Z"}};
  for (const std::vector<std::string>& arguments : argument_lists) {
    SCOPED_TRACE(arguments.size());
    BoardHarness h;
    h.Start(arguments);
    EXPECT_TRUE(h.ExpectScreen("Awaiting Caller: "));
    EXPECT_FALSE(h.board().call.CommandLineCall);
    EXPECT_EQ(h.AllOutput(), kModemSetUp);
    ASSERT_TRUE(h.Call(2400));
    EXPECT_TRUE(h.Expect(kNamePrompt));
    EXPECT_FALSE(h.Exited());
  }
}

TEST(CallCycle, ACallerLostAtTheNamePromptSavesNothingAndTheNextCallStartsAfresh) {
  BoardHarness h;
  h.dir().Write("ORBI.DAT", "41");
  h.Start();
  ASSERT_TRUE(h.Call(2400));
  ASSERT_TRUE(h.Expect(kNamePrompt));
  // What a level-9 caller would have left behind in the call's fields.
  CallState& call = h.board().call;
  call.AccessLevel = 9;
  call.ScreenType = 2;
  call.HotKeys = false;
  call.ExpertMode = true;
  call.LineFeedChar = 0;
  call.ClearScreenChars = "\x1b[2J";
  call.CallerName = "SOMEONE ELSE";
  call.UserNumber = 3;
  call.PrinterEcho = true;
  // Stands for a visitor already counted but not saved. The 41 expected further down shows that
  // the count is read from the file again for the next call.
  h.board().VisitorCount = 42;
  h.DropCarrier();
  EXPECT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  EXPECT_EQ(h.dir().Read("ORBI.DAT"), "41");
  // The file may have been created by the look-up of a name; only a record in it would be a fault.
  EXPECT_FALSE(h.dir().Exists("USERIDS.BBS") && !h.dir().Read("USERIDS.BBS").empty());
  EXPECT_FALSE(h.dir().Exists("BOARDREC.BBS"));
  EXPECT_EQ(h.board().VisitorCount, 41);
  EXPECT_EQ(call.AccessLevel, 1);
  EXPECT_EQ(call.ScreenType, 1);
  EXPECT_TRUE(call.HotKeys);
  EXPECT_FALSE(call.ExpertMode);
  EXPECT_EQ(call.LineFeedChar, 10);
  EXPECT_EQ(call.ClearScreenChars, "\n");
  EXPECT_EQ(call.CallerName, " ");
  EXPECT_EQ(call.UserNumber, 0);
  EXPECT_FALSE(call.PrinterEcho);
  EXPECT_FALSE(call.LoggedOn);

  // The next call is answered and greeted as the first was.
  ASSERT_TRUE(h.Call(1200));
  EXPECT_EQ(h.board().call.ConnectSpeed, 1200);
  EXPECT_TRUE(h.Expect(kNamePrompt));
}

TEST(CallCycle, AModemThatAnswersByItselfIsNotToldToAnswer) {
  HarnessOptions options;
  // The key is given with a blank value, which tells the board to send no answer command. The line
  // must still follow the caller down to 1200.
  options.config.push_back("MODMANS ");
  BoardHarness h(options);
  h.Start();
  ASSERT_TRUE(h.Call(1200));
  EXPECT_TRUE(h.Expect(kNamePrompt));
  EXPECT_EQ(h.board().call.ConnectSpeed, 1200);
  EXPECT_EQ(h.modem().Line().speed, 1200u);
  EXPECT_EQ(h.AllOutput().find("ATA"), std::string::npos);
}

TEST(CallCycle, ARingThatNeverConnectsStartsTheCycleOver) {
  BoardHarness h;
  h.Start();
  ASSERT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  h.modem().SetRing(true);
  ASSERT_TRUE(h.Expect(std::string(kModemSetUp) + "ATA\r"));
  // The ring stops so that the renewed cycle finds no call to answer. Expect searches on from its
  // last match, so the next one needs a second set-up string; twenty reads of three seconds make
  // about 60 seconds, inside its limit of 90.
  h.modem().SetRing(false);
  // Twenty reads of about three seconds find no connect code; without a
  // carrier the port is closed and opened again and the modem set up anew.
  ASSERT_TRUE(h.Expect(kModemSetUp, 90'000));
  EXPECT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  EXPECT_FALSE(h.Exited());
  EXPECT_EQ(h.dir().Read("ORBI.DAT"), "0");
  EXPECT_FALSE(h.dir().Exists("BOARDREC.BBS"));
}

TEST(CallCycle, EachCallBeginsWithABlankLineAndTheCallersClear) {
  BoardHarness h;
  h.Start();
  ASSERT_TRUE(h.Call(2400));
  EXPECT_TRUE(h.Expect(kNamePrompt));
  const std::string all = h.AllOutput();
  const size_t connect = all.find("ATA\r");
  ASSERT_NE(connect, std::string::npos);
  // Skipping the four bytes of ATA and its carriage return leaves a line holding one blank, then
  // the default clear, a single line feed, and a carriage return.
  EXPECT_EQ(all.substr(connect + 4, 5), " \r\n\n\r");
}

TEST(CallCycle, TheSysopsExitKeyEndsTheProgramWithoutSavingTheCall) {
  BoardHarness h;
  h.dir().Write("ORBI.DAT", "7");
  h.Start();
  ASSERT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  h.PressFunctionKey(platform::scan::kF10);
  EXPECT_EQ(h.WaitForExit(), 0);
  EXPECT_EQ(h.dir().Read("ORBI.DAT"), "7");
}

TEST(CallCycle, TheExitKeyDuringACallEndsTheProgram) {
  BoardHarness h;
  h.Start();
  ASSERT_TRUE(h.Call(2400));
  ASSERT_TRUE(h.Expect(kNamePrompt));
  h.PressFunctionKey(platform::scan::kF10);
  EXPECT_EQ(h.WaitForExit(), 0);
  EXPECT_FALSE(h.dir().Exists("BOARDREC.BBS"));
}

// USERIDS.BBS holding one sysop-level user who likes colour, expert mode and
// no hot keys.
std::string SysopUserFile() {
  UserRecord r;
  r.Name = "SYSOP OPERATOR";
  r.AccessLevel = 9;
  r.UserNumber = 1;
  r.Active = 1;
  r.HotKeys = 0;
  // Novice is stored the other way round: 0 here becomes ExpertMode true after the log-on.
  r.Novice = 0;
  r.Password = "SECRET";
  r.ClearScreenChars = "\x1b[2J";
  r.ScreenType = 2;
  r.LastReadMessage = 1;
  std::array<uint8_t, kUserRecordSize> bytes{};
  EncodeUserRecord(r, bytes);
  // Built from the array's whole range, because the record contains zero bytes at which a C string
  // would stop.
  return std::string(bytes.begin(), bytes.end());
}

TEST(CallCycle, ALoggedOnCallIsSavedAndTheNextCallerStartsWithTheDefaults) {
  BoardHarness h;
  h.dir().Write("USERIDS.BBS", SysopUserFile());
  h.dir().Write("ORBI.DAT", "99");
  h.Start();
  ASSERT_TRUE(h.Call(2400));
  ASSERT_TRUE(h.Expect(kNamePrompt));
  h.Send("Sysop Operator\r");
  ASSERT_TRUE(h.Expect("Visitor Number: 100\r\n"));
  ASSERT_TRUE(h.Expect("Access level: 9\r\n"));
  ASSERT_TRUE(h.Expect("Password    ? "));
  h.Send("secret\r");
  // The wait is long because the screens between password and menu have to go by first.
  ASSERT_TRUE(h.Expect("Select Option: ", 600'000));
  const CallState& call = h.board().call;
  EXPECT_TRUE(call.LoggedOn);
  EXPECT_EQ(call.AccessLevel, 9);
  EXPECT_EQ(call.ScreenType, 2);
  EXPECT_TRUE(call.ExpertMode);
  EXPECT_FALSE(call.HotKeys);
  // The caller was told 100, but the file keeps 99 until the call ends.
  EXPECT_EQ(h.dir().Read("ORBI.DAT"), "99");
  h.DropCarrier();
  ASSERT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  // The call's end saved the count, the caller's record and the log-off line.
  EXPECT_EQ(h.dir().Read("ORBI.DAT"), "100");
  // Still the size of one record: the caller's own record was written over, not added a second
  // time.
  EXPECT_EQ(h.dir().Read("USERIDS.BBS").size(), kUserRecordSize);
  EXPECT_NE(h.dir().Read("BOARDREC.BBS").find("SYSOP OPERATOR"), std::string::npos);
  EXPECT_EQ(call.AccessLevel, 1);
  EXPECT_EQ(call.ScreenType, 1);
  EXPECT_TRUE(call.HotKeys);
  EXPECT_FALSE(call.ExpertMode);
  EXPECT_EQ(call.ClearScreenChars, "\n");
  EXPECT_EQ(call.UserNumber, 0);
  EXPECT_EQ(call.CallerName, " ");
  EXPECT_FALSE(call.LoggedOn);
  // Nothing of the caller stays for the next one: not the password, nor the
  // log-on's stamp and clock.
  EXPECT_EQ(call.Password, "");
  EXPECT_EQ(call.LogonStamp, "");
  EXPECT_EQ(call.CallStartMinute, 0);
  EXPECT_EQ(call.MinutesThisCall, 0);
  EXPECT_EQ(call.LastCallDay, 0);
}

// The 32,768th visitor is shown and saved as such, not as -32,768.
TEST(VisitorCount, CountsOnPast32767) {
  BoardHarness h;
  h.dir().Write("USERIDS.BBS", SysopUserFile());
  h.dir().Write("ORBI.DAT", "32767");
  h.Start();
  ASSERT_TRUE(h.Call(2400));
  ASSERT_TRUE(h.Expect(kNamePrompt));
  h.Send("Sysop Operator\r");
  ASSERT_TRUE(h.Expect("Visitor Number: 32,768\r\n"));
  ASSERT_TRUE(h.Expect("Password    ? "));
  h.Send("secret\r");
  ASSERT_TRUE(h.Expect("Select Option: ", 600'000));
  h.DropCarrier();
  ASSERT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  // The comma belongs to the display only; the file holds plain digits.
  EXPECT_EQ(h.dir().Read("ORBI.DAT"), "32768");
}

TEST(VisitorCount, ReadAsADecimalNumberAndWrittenWithoutLineEnd) {
  // A negative count has 65,536 added, so -32768 gives 32768 and -1 gives 65535, while -32769 does
  // not fit 16 bits and reads as 0. Blanks and line ends around the digits are allowed, but a plus
  // sign is not, unlike in the speed argument.
  struct CountCase {
    const char* content;
    uint32_t count;
  };
  // The count is not held to 16 bits; a 16-bit counter's negative count past
  // 32,767 reads as the count it stands for.
  const CountCase cases[] = {
      {"0", 0},          {"17", 17},        {"32767", 32767},
      {"32768", 32768},  {"40000", 40000},  {"4294967295", 4294967295u},
      {"4294967296", 0}, {"-32768", 32768}, {"-1", 65535},
      {"-32769", 0},     {" 12\r\n", 12},   {"", 0},
      {"twelve", 0},     {"12x", 0},        {"+5", 0},
      {"1 2", 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.content);
    BoardHarness h;
    h.dir().Write("ORBI.DAT", c.content);
    ReadVisitorCount(h.board());
    EXPECT_EQ(h.board().VisitorCount, c.count);
    EXPECT_EQ(h.dir().Read("ORBI.DAT"), c.content) << "reading changes nothing";
    // For 4294967295 the sum wraps to 0 in 32 bits, here and in the expected text alike.
    h.board().VisitorCount = c.count + 1;
    WriteVisitorCount(h.board());
    EXPECT_EQ(h.dir().Read("ORBI.DAT"), std::to_string(c.count + 1));
  }
}

// Something in the way of ORBI.DAT: it can neither be read nor made anew.
TEST(VisitorCountDeathTest, AFileThatCannotBeOpenedStopsTheProgramNamingIt) {
  // The threadsafe style runs the test afresh in a child process, so the exit does not take the
  // other tests with it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BoardHarness h;
  // Writing a file below ORBI.DAT turns that name into a directory.
  h.dir().Write("ORBI.DAT/in-the-way", "");
  EXPECT_EXIT(ReadVisitorCount(h.board()), testing::ExitedWithCode(2),
              "orbinex: file error: could not open .*/ORBI.DAT: Is a directory");
}

TEST(VisitorCount, AMissingFileIsCreatedHolding0) {
  BoardHarness h;
  // A count left in memory must be replaced by 0, not kept or written to the new file.
  h.board().VisitorCount = 55;
  ReadVisitorCount(h.board());
  EXPECT_EQ(h.board().VisitorCount, 0);
  EXPECT_EQ(h.dir().Read("ORBI.DAT"), "0");
}

}  // namespace
