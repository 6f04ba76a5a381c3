// The sysop's maintenance menu played as call scripts: each key, the log
// views with their thinning, and the console's maintenance log-on, which
// goes straight to the menu and ends the call when it is left.
#include "sysop/sysop_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/board.h"
#include "core/user_records.h"
#include "messages/message_base.h"
#include "tests/harness/board_harness.h"
#include "tests/sysop/sysop_call_fixture.h"

namespace {

using shown::kBlank;
using shown::kClear;

// The leading text has to match the SYSOP1.ASC that RunMenu writes. The user editor ends with the
// same kSelect, so a test that must know it is back at the menu compares the whole of kMenu, not
// the prompt alone.
const std::string kMenu = kClear + "SYSOP MENU\r\n" + kSelect;

// The first character gives a line's kind: * is what L shows, _ what B shows and . what S shows.
// There are two of each, interleaved, so taking one kind out also proves that the other four lines
// keep their order.
const std::string kLog =
    "* LOG *  :  ANN LEE\r\n"
    "_3-5-93  :  ANN LEE VIEWED THE BULLETINS\r\n"
    ".ANN LEE  LEFT A COMMENT [ 3-5-93 9:20 ]\r\n"
    "* LOG *  :  BOB\r\n"
    "_3-5-93  :  BOB LOOKED FOR ZIP\r\n"
    ".  hello\r\n";

// The menu run for the sysop ANN LEE (position 1) over BOB (level 3).
void RunMenu(SysopCall& c) {
  c.h.dir().Write("SYSOP1.ASC", "SYSOP MENU\r\n");
  // The order sets the positions: ANN LEE is 1, the caller below, and BOB is 2, which is why the
  // tests read him back with Stored(2). This replaces the whole of USERIDS.BBS, so a test that
  // needs other records sets up its own call.
  c.Records({StoredUser("ANN LEE", 9, 1), StoredUser("BOB", 3, 2)});
  c.Caller(1, 9);
  c.Run([](Board& b) { SysopMenu(b); });
}

TEST(SysopMenu, EnterLeavesAndOtherKeysShowTheMenuAgain) {
  SysopCall c;
  RunMenu(c);
  // Since moves its mark past the prompt it returns, so each later comparison sees only what the
  // last key brought.
  EXPECT_EQ(Visible(c.Since(kSelect)), Visible(kMenu));
  for (const char* key : {"x", "9"}) {
    c.Type(key);
    // The key itself is not echoed; only a line end comes before the menu.
    EXPECT_EQ(Visible(c.Since(kSelect)), Visible("\r\n" + kMenu)) << key;
  }
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.Pending(), "\r\n");
}

// A colour caller sees the SYSOP1 screen in cyan, and the prompt after it in
// white.
TEST(SysopMenu, TheMenuScreenIsCyan) {
  SysopCall c;
  c.h.dir().Write("SYSOP1.ASC", "SYSOP MENU\r\n");
  c.Records({StoredUser("ANN LEE", 9, 1)});
  c.Caller(1, 9);
  c.Run([](Board& b) {
    // Set on the board's thread before the menu draws, which is why this test does not go through
    // RunMenu.
    b.call.ScreenType = 3;
    SysopMenu(b);
  });
  EXPECT_EQ(Visible(c.Since(kSelect)),
            Visible("\x1b[0;1;36;40m" + kClear + "SYSOP MENU\r\n\x1b[0;1;37;40m" + kSelect));
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
}

// B, L and S page one kind of line each, with no closing pause, and offer to
// take them out of the log.
TEST(SysopMenu, TheLogViewsShowOneKindOfLineAndThinTheLogOnY) {
  // For each key, shown and left together make up the six lines of kLog: two are paged and four
  // stay after Y.
  const struct {
    char key;
    std::string shown;
    std::string left;
  } cases[] = {
      {'b', "_3-5-93  :  ANN LEE VIEWED THE BULLETINS\r\n_3-5-93  :  BOB LOOKED FOR ZIP\r\n",
       "* LOG *  :  ANN LEE\r\n.ANN LEE  LEFT A COMMENT [ 3-5-93 9:20 ]\r\n"
       "* LOG *  :  BOB\r\n.  hello\r\n"},
      {'l', "* LOG *  :  ANN LEE\r\n* LOG *  :  BOB\r\n",
       "_3-5-93  :  ANN LEE VIEWED THE BULLETINS\r\n.ANN LEE  LEFT A COMMENT [ 3-5-93 9:20 ]\r\n"
       "_3-5-93  :  BOB LOOKED FOR ZIP\r\n.  hello\r\n"},
      {'s', ".ANN LEE  LEFT A COMMENT [ 3-5-93 9:20 ]\r\n.  hello\r\n",
       "* LOG *  :  ANN LEE\r\n_3-5-93  :  ANN LEE VIEWED THE BULLETINS\r\n"
       "* LOG *  :  BOB\r\n_3-5-93  :  BOB LOOKED FOR ZIP\r\n"},
  };
  // A new call for each key, so that one view's thinning does not shorten the log for the next.
  for (const auto& t : cases) {
    SysopCall c;
    // The log is in place before the menu starts.
    c.h.dir().Write("BOARDREC.BBS", kLog);
    RunMenu(c);
    c.Play({{kSelect, std::string(1, t.key)}});
    EXPECT_EQ(Visible(c.Since("Delete (Y/N)? ")),
              Visible("\r\n" + kClear + t.shown + kBlank + "Delete (Y/N)? "))
        << t.key;
    c.Type("n");
    c.Since(kSelect);
    // The log is read only once the menu prompt is back, when the answer has been dealt with. N
    // must leave it byte for byte the same.
    EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"), kLog) << t.key;
    // Typed directly, because the Since above has already used up the menu prompt; waiting for
    // kSelect here would wait for one not yet sent.
    c.Type(std::string(1, t.key));
    c.Play({{"Delete (Y/N)? ", "y"}});
    EXPECT_EQ(Visible(c.Since(kSelect)), Visible("\r\n" + kMenu)) << t.key;
    EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"), t.left) << t.key;
    c.Type("\r");
    EXPECT_EQ(c.h.WaitForExit(), 0);
  }
}

TEST(SysopMenu, AMissingLogIsReportedAndYThenDoesNothing) {
  SysopCall c;
  RunMenu(c);
  c.Play({{kSelect, "l"}});
  // The question still comes after the notice, so Y has to cope with there being no file.
  EXPECT_EQ(Visible(c.Since("Delete (Y/N)? ")),
            Visible("\r\n" + kClear + kClear + kBlank + "File Non-existent\r\n" + kBlank +
                    "Delete (Y/N)? "));
  c.Type("y");
  c.Since(kSelect);
  // Y must neither create an empty log nor leave a work file behind.
  EXPECT_FALSE(c.h.dir().Exists("BOARDREC.BBS"));
  EXPECT_FALSE(c.h.dir().Exists("TEMP.BBS"));
}

TEST(SysopMenu, TheUserEditorIsTheSysopsMode) {
  SysopCall c;
  RunMenu(c);
  c.Play({{kSelect, "c"}, {" User's Name: ", "bob\r"}});
  const std::string list = c.Since(kSelect);
  EXPECT_NE(list.find("15.  Number Downloads: 7\r\n"), std::string::npos) << Visible(list);
  // The empty prompt matches at once, as the list's kSelect was taken above. Option 12 raises BOB
  // from 3 to 5, and Enter then leaves the editor for the menu.
  c.Play({{"", "12\r"}, {"New Level: ", "5\r"}, {kSelect, "\r"}});
  EXPECT_EQ(Visible(c.Since(kSelect)), Visible("\r\n" + kMenu));
  EXPECT_EQ(c.Stored(2).AccessLevel, 5);
}

TEST(SysopMenu, DIsTheShellOnTheLineAndComesBackToTheMenu) {
  SysopCall c;
  RunMenu(c);
  c.Play({{kSelect, "d"}});
  EXPECT_EQ(Visible(c.Since(kSelect)),
            Visible("\r\n\x1b[2JType EXIT <CR> to return to Orbinex\n\r" + kMenu));
  const std::vector<platform::ChildRequest> runs = c.h.programs().Runs();
  // Stops the test here if nothing ran, before runs[0] is read.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].command, c.h.dir().File("RCTTY.BAT"));
}

TEST(SysopMenu, FIsTheSysopsFileMenuAndOnlyFromHere) {
  SysopCall c;
  c.h.dir().Write("SYSOP2.ASC", "SYSOP FILE MENU\r\n");
  RunMenu(c);
  c.Play({{kSelect, "f"}});
  EXPECT_EQ(Visible(c.Since(kSelect)),
            Visible("\r\n" + kClear + kBlank + kClear + "SYSOP FILE MENU\r\n" + kBlank + kSelect));
  // The flag is up while the file menu waits and must drop again on Enter, or it would still be
  // set back in the sysop menu.
  EXPECT_TRUE(c.h.board().files.SysopFileMenuFlag);
  c.Type("\r");
  EXPECT_EQ(Visible(c.Since(kSelect)), Visible("\r\n" + kBlank + kMenu));
  EXPECT_FALSE(c.h.board().files.SysopFileMenuFlag);
}

TEST(SysopMenu, PurgeAndPackAskFirst) {
  SysopCall c;
  c.Message(1, 2, 0, "FROM BOB", 1, "text\r\n");
  c.Message(2, 1, 0, "FROM ANN", 1, "text\r\n");
  RunMenu(c);
  c.Play({{kSelect, "k"}, {"Are You Sure? (Y/N)? ", "n"}});
  EXPECT_EQ(Visible(c.Since(kSelect)), Visible("\r\n" + kMenu));
  c.Play({{"", "p"}, {"Are You Sure? (Y/N)? ", "n"}});
  EXPECT_EQ(Visible(c.Since(kSelect)), Visible("\r\n" + kMenu));
  // BOB's level 3 is under the minimum of 5, so he goes inactive, while ANN LEE's 9 stays. The N
  // to the days question keeps the last-call day out of it.
  c.Play({{"", "k"},
          {"Are You Sure? (Y/N)? ", "y"},
          {"Delete By Access Level (Y/N)? ", "y"},
          {"Minimum Access To Remain: ", "5\r"},
          {"Delete By # Of Days Since Last On (Y/N)? ", "n"}});
  EXPECT_EQ(Visible(c.Since(kSelect)), Visible("\r\nDone!\r\n" + kMenu));
  EXPECT_EQ(c.Stored(2).Active, 0);
  // The purge changes the user record only; the message files wait for the packing.
  EXPECT_TRUE(c.h.dir().Exists("O1.MSG"));
  c.Play({{"", "p"}, {"Are You Sure? (Y/N)? ", "y"}});
  EXPECT_EQ(Visible(c.Since("Re-number Messages (Y/N)? ")),
            Visible("\r\n" + kClear + "Packing Messages!\r\nRe-number Messages (Y/N)? "));
  c.Type("y");
  c.Since(kSelect);
  // Two messages went in and one is left, now under number 1: O2.MSG is gone and O1.MSG is there.
  EXPECT_FALSE(c.h.dir().Exists("O2.MSG"));
  EXPECT_TRUE(c.h.dir().Exists("O1.MSG"));
  EXPECT_EQ(c.h.dir().Read("MESSAGES.BBS").size(), 27u);
}

TEST(SysopMenu, RestoreBringsBackTheInactiveUsers) {
  SysopCall c;
  c.h.dir().Write("SYSOP1.ASC", "SYSOP MENU\r\n");
  UserRecord bob = StoredUser("BOB", 3, 2);
  // BOB must be inactive before the board reads the file, and RunMenu would store him active.
  bob.Active = 0;
  c.Records({StoredUser("ANN LEE", 9, 1), bob});
  c.Caller(1, 9);
  c.Run([](Board& b) { SysopMenu(b); });
  c.Play({{kSelect, "r"}});
  EXPECT_EQ(Visible(c.Since(kSelect)),
            Visible("\r\n" + kClear +
                    "Inactive Users Will Be Restored\r\nBOB - Activated\r\nDone!\r\n" + kMenu));
  EXPECT_EQ(c.Stored(2).Active, 1);
}

TEST(SysopMenu, MessagesAndTheUserListingAreTheCallersOwn) {
  SysopCall c;
  RunMenu(c);
  c.Play({{kSelect, "u"}});
  EXPECT_NE(c.Since("Press Enter To Continue ").find("There are currently 2 active users.\r\n"),
            std::string::npos);
  // The first Enter answers the listing's pause; M is typed only when the sysop menu's prompt is
  // back.
  c.Play({{"", "\r"}, {kSelect, "m"}});
  EXPECT_NE(c.Since(kSelect).find(" Total Messages:    0   Next Message:    1\r\n"),
            std::string::npos);
  c.Type("\r");
  EXPECT_EQ(Visible(c.Since(kSelect)), Visible("\r\n" + kMenu));
}

TEST(SysopMenu, TSwitchesThePrinterEchoEachTimeWithNoMessage) {
  SysopCall c;
  RunMenu(c);
  c.Since(kSelect);
  // The echo starts off, so three presses give on, off, on.
  for (const bool echo : {true, false, true}) {
    c.Type("t");
    EXPECT_EQ(Visible(c.Since(kSelect)), Visible("\r\n" + kMenu));
    EXPECT_EQ(c.h.board().call.PrinterEcho, echo);
  }
}

// ---- the console's maintenance log-on ----

// A board whose stored SYSOP (password PASS) is of the given level.
struct Maintenance {
  // Starts a whole board instead of one operation, so the test passes through the wait screen and
  // the password question. The files are written before Start.
  explicit Maintenance(uint8_t level) {
    UserRecord sysop = StoredUser("SYSOP", level, 1);
    sysop.Password = "PASS";
    sysop.ScreenType = 1;
    sysop.ClearScreenChars = "\x0c";
    h.dir().Write("USERIDS.BBS", RecordBytes(sysop));
    h.dir().Write("SYSOP1.ASC", "SYSOP MENU\r\n");
    h.Start();
  }
  // The sysop's keys at the console, each once the board waits for it.
  void Console(std::string_view keys) {
    for (char c : keys) {
      h.PressKey(static_cast<uint8_t>(c));
      // Lets the board take each key before the next is pressed.
      h.Settle(20);
    }
  }
  BoardHarness h;
};

TEST(MaintenanceLogon, GoesStraightToTheSysopMenuAndLeavingItEndsTheCall) {
  // The stored level does not decide entry: level 1 reaches the menu as level 9 does.
  for (const uint8_t level : {9, 1}) {
    Maintenance m(level);
    ASSERT_TRUE(m.h.ExpectScreen("Awaiting Caller: "));
    m.h.PressFunctionKey(0x40);  // F6
    ASSERT_TRUE(m.h.ExpectScreen("ENTERING LOCAL ->"));
    m.Console("\r");
    ASSERT_TRUE(m.h.ExpectScreen("Password    ?"));
    m.Console("pass\r");
    ASSERT_TRUE(m.h.ExpectScreen("SYSOP MENU")) << int(level);
    // The prompt's last space is left off, as on a screen it looks the same as an empty cell.
    EXPECT_TRUE(m.h.ExpectScreen(kSelect.substr(0, kSelect.size() - 1)));
    m.Console("\r");
    // The call ends: the wait screen again, the record saved and the call logged.
    ASSERT_TRUE(m.h.ExpectScreen("Awaiting Caller: ")) << int(level);
    EXPECT_NE(m.h.dir().Read("BOARDREC.BBS").find("* LOG *  :  SYSOP....."), std::string::npos);
    // Still one record long: the save wrote over the SYSOP's record and added none.
    EXPECT_EQ(m.h.dir().Read("USERIDS.BBS").size(), kUserRecordSize);
    // Byte 27 of a record is the access level. It must still be the stored 9 or 1, so the
    // maintenance call does not raise it.
    EXPECT_EQ(static_cast<uint8_t>(m.h.dir().Read("USERIDS.BBS")[27]), level);
  }
}

TEST(MaintenanceLogon, AWrongPasswordNeverReachesTheMenu) {
  Maintenance m(9);
  ASSERT_TRUE(m.h.ExpectScreen("Awaiting Caller: "));
  m.h.PressFunctionKey(0x40);
  ASSERT_TRUE(m.h.ExpectScreen("ENTERING LOCAL ->"));
  m.Console("\r");
  // Four wrong answers are each asked for; after the fourth the board goes back to waiting.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(m.h.ExpectScreen("Password    ?"));
    m.Console("nope\r");
  }
  ASSERT_TRUE(m.h.ExpectScreen("Awaiting Caller: "));
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(m.h.ScreenRow(row).find("SYSOP MENU"), std::string::npos);
  // Each is a line of the activity log, at the console's name.
  const std::string log = m.h.dir().Read("BOARDREC.BBS");
  size_t lines = 0;
  // Searching on from at + 1 finds each later line once, until npos ends the count.
  for (size_t at = log.find("SYSOP WRONG PASSWORD FROM THE CONSOLE\r\n"); at != std::string::npos;
       at = log.find("SYSOP WRONG PASSWORD FROM THE CONSOLE\r\n", at + 1))
    ++lines;
  EXPECT_EQ(lines, 4u) << log;
  EXPECT_EQ(log.find("MENU"), std::string::npos) << log;
}

}  // namespace
