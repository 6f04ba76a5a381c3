// The main menu played as calls: the menus of both modes, the time line, the
// refusals, the page command, the log view and the welcome screens.
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"
#include "core/user_records.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/core/menu_call.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/harness/board_harness.h"
#include "tests/harness/temp_dir.h"

namespace {

// Thirty minutes per level fits all the time lines expected here: 90 at level 3, 240 at 8, 300 at
// 10. The default caller gets 150. The prompt's leading space matters, because the tests wait for
// it as part of the marker.
const std::string kMenuScreen =
    "\x0C\rMAIN MENU\r\n Time Remaining: 150 Minutes\r\n Select Option: ";
// The prompt starts its line without the leading space of the novice screen, so expert tests wait
// for "Select Option: "; the spaced marker would not match here.
const std::string kExpertMenu =
    "\x0C\r \r\n \r\n \r\n \r\n \r\n"
    "(B)ulletins (C)hange Data (D)oor (F)iles (G)oodbye\r\n"
    "(Help)  (L)og  (M)essages (P)age (U)sers (W)elcome\r\n \r\n"
    "Time Remaining: 150 Minutes\r\n \r\nSelect Option: ";

TEST(MainMenu, ANoviceSeesTheMenuScreenAtEveryPass) {
  MenuCall m({});
  // A key that is no command, like a bare Enter below, makes another pass that draws the whole
  // screen again.
  m.Type("x");
  EXPECT_EQ(Visible(m.Since(" Select Option: ")), Visible("\r\n" + kMenuScreen));
  m.Type("\r");
  EXPECT_EQ(Visible(m.Since(" Select Option: ")), Visible("\r\n" + kMenuScreen));
}

TEST(MainMenu, AnExpertSeesTheTwoBuiltInLines) {
  MenuCall m({.expert = true});
  m.Type("z");
  EXPECT_EQ(Visible(m.Since("Select Option: ")), Visible("\r\n" + kExpertMenu));
}

TEST(MainMenu, HelpInExpertModeShowsTheMenuScreenAndTakesItsKey) {
  MenuCall m({.expert = true});
  m.Type("h");
  EXPECT_EQ(Visible(m.Since(" Select Option: ")), Visible("\r\n" + kMenuScreen));
  // The w is typed at the help screen's own prompt and runs as a command straight away, with no
  // second menu in between.
  m.Type("w");
  EXPECT_EQ(Visible(m.Since("Press Enter To Continue ")),
            Visible("\r\n\x0C\rWELCOME\r\n \r\nPress Enter To Continue "));
}

TEST(MainMenu, TheSysopLevelHasNoTimeLineButLevelTenHas) {
  // Level 9 loses the words and line end of the time line but keeps its leading space, so two
  // spaces stand before "Select Option".
  MenuCall nine({.level = 9});
  nine.Type("x");
  EXPECT_EQ(Visible(nine.Since(" Select Option: ")),
            Visible("\r\n\x0C\rMAIN MENU\r\n  Select Option: "));
  MenuCall ten({.level = 10});
  ten.Type("x");
  EXPECT_EQ(Visible(ten.Since(" Select Option: ")),
            Visible("\r\n\x0C\rMAIN MENU\r\n Time Remaining: 300 Minutes\r\n Select Option: "));
}

TEST(MainMenu, TheSysopMenuKeyBelowOrAboveNineShowsTheMenuAgain) {
  // Levels 8 and 10 lie on either side of 9. The first pair has to name its type so that the list
  // can be deduced; the second converts from its braces.
  for (const auto& [level, minutes] : {std::pair<uint8_t, const char*>{8, "240"}, {10, "300"}}) {
    MenuCall m({.level = level});
    m.Type("#");
    // The level is cast to int in the failure text because a uint8_t would print as a character.
    EXPECT_EQ(Visible(m.Since(" Select Option: ")),
              Visible("\r\n\x0C\rMAIN MENU\r\n Time Remaining: " + std::string(minutes) +
                      " Minutes\r\n Select Option: "))
        << int(level);
  }
}

TEST(MainMenu, DoorsBelowTheirLevelAreRefusedWithTheLevelNeeded) {
  // Level 3 is under the 5 set by DOOR_OK, so the refusal rings three bells, names the 5 and goes
  // straight to the menu without a pause. The minutes are padded to three places, which gives two
  // spaces before 90.
  MenuCall m({.level = 3}, {"DOOR_OK 5"});
  m.Type("d");
  EXPECT_EQ(
      Visible(m.Since(" Select Option: ")),
      Visible("\r\n\x07\x07\x07Unauthorized Action Requested - Restricted Access.\r\n"
              "You Must Have An Access Level Of At Least 5 To Enter The Doors\r\n" +
              std::string("\x0C\rMAIN MENU\r\n Time Remaining:  90 Minutes\r\n Select Option: ")));
}

TEST(MainMenu, FilesBelowTheirLevelAreRefusedWithTheLevelNeeded) {
  MenuCall m({.level = 3}, {"FILE_OK 12"});
  m.Type("f");
  EXPECT_EQ(
      Visible(m.Since(" Select Option: ")),
      Visible("\r\n\x07\x07\x07Unauthorized Action Requested - Restricted Access.\r\n"
              "You Must Have An Access Level Of At Least 1 To Enter The File System\r\n" +
              std::string("\x0C\rMAIN MENU\r\n Time Remaining:  90 Minutes\r\n Select Option: ")));
}

TEST(MainMenu, APageWithTheSysopAwayIsLoggedEvenWithoutAComment) {
  MenuCall m({});
  m.Type("p");
  // With no NOCHAT.ASC to show, a notice naming the file takes its place and the command carries
  // on to the comment question.
  EXPECT_EQ(Visible(m.Since("Leave a comment (Y/N)? ")),
            Visible("\r\nNOCHAT.ASC Non-existent\r\n \r\nLeave a comment (Y/N)? "));
  m.Type("n");
  EXPECT_EQ(Visible(m.Since(" Select Option: ")), Visible("\r\n" + kMenuScreen));
  EXPECT_EQ(m.Log(), "_3-5-93  :  ANN LEE ATTEMPTED TO PAGE THE SYSOP\r\n");
}

TEST(MainMenu, APageWithTheSysopAwayCanLeaveAComment) {
  MenuCall m({});
  m.Type("p");
  m.Since("Leave a comment (Y/N)? ");
  m.Type("y");
  EXPECT_EQ(Visible(m.Since("1: ")),
            Visible("\r\n\x0C\rYou are allowed 6 lines ... enter empty line to quit.\r\n \r\n1: "));
  // The first line is text and the second is empty, which ends the entry before the six allowed
  // lines are used up.
  m.Type("hello sysop\r");
  m.Since("2: ");
  m.Type("\r");
  m.Since(" Select Option: ");
  // The comment comes before the page line, so the page is logged only once the comment is
  // finished. One text line is followed by six bare dots here, while a comment cut off by a lost
  // carrier has a single dot after its text. Month, day, hour and minute carry no leading zeros.
  EXPECT_EQ(m.Log(),
            ".ANN LEE  LEFT A COMMENT [ 3-5-93 9:7 ]\r\n"
            ".  hello sysop\r\n"
            ".\r\n.\r\n.\r\n.\r\n.\r\n.\r\n"
            "_3-5-93  :  ANN LEE ATTEMPTED TO PAGE THE SYSOP\r\n");
}

// The full run of signals sent to the caller when nobody answers: eleven times a star, a space and
// a bell.
std::string PageSignals() {
  std::string signals;
  for (int i = 0; i < 11; ++i)
    signals += "* \a";
  return signals;
}

// The call stays marked PAGED in the status window until the next log-on.
TEST(MainMenu, APageNobodyAnswersIsLoggedAndMarksTheCallPaged) {
  MenuCall m({});
  m.h().PressFunctionKey(0x3B);  // F1: the sysop is available
  m.h().Settle(100);
  // Checks that the mark is absent before the page, so that finding it later proves the page put
  // it there.
  EXPECT_EQ(m.h().ScreenRow(24).find("PAGED"), std::string::npos);
  m.Type("p");
  // After the last signal an unanswered page goes the same way as one with the sysop away: the
  // notice, then the comment question.
  EXPECT_EQ(Visible(m.Since("Leave a comment (Y/N)? ")),
            Visible("\r\n \r\n  PAGING THE SYSOP  " + PageSignals() +
                    "NOCHAT.ASC Non-existent\r\n \r\nLeave a comment (Y/N)? "));
  m.Type("n");
  EXPECT_EQ(Visible(m.Since(" Select Option: ")), Visible("\r\n" + kMenuScreen));
  EXPECT_EQ(m.Log(), "_3-5-93  :  ANN LEE ATTEMPTED TO PAGE THE SYSOP\r\n");
  EXPECT_NE(m.h().ScreenRow(24).find("PAGED"), std::string::npos) << m.h().ScreenRow(24);

  // The second log-on runs on the same board, so the mark has to be cleared by the board and not
  // by a fresh start.
  m.h().DropCarrier();
  m.LogOn({});
  EXPECT_EQ(m.h().ScreenRow(24).find("PAGED"), std::string::npos) << m.h().ScreenRow(24);
}

TEST(MainMenu, APageAnsweredAtTheConsoleOpensTheChatAndIsLogged) {
  MenuCall m({.expert = true});
  m.h().PressFunctionKey(0x3B);
  m.h().Settle(100);
  m.Type("p");
  // Waiting for two signals makes sure the page is under way before the console key is pressed.
  m.Since("* \a* \a");
  m.h().PressKey(1);  // Ctrl-A
  // The greeting follows the second signal directly, so answering stops the remaining nine.
  EXPECT_EQ(Visible(m.Since("\r\n \r\n \r\n")),
            Visible(std::string("\x0C\rANN LEE, this is the sysop.\r\n \r\n \r\n")));
  // This hint appears on the console screen only; the text the caller receives does not contain
  // it.
  EXPECT_TRUE(m.h().ExpectScreen("Sysop, press ^Q to exit."));
  m.Type("hello");
  m.h().PressKey(17);  // Ctrl-Q
  // The caller also receives the closing Ctrl-Q, as \x11, just before the menu. Expert mode is
  // kept through the chat.
  EXPECT_EQ(Visible(m.Since("Select Option: ")), Visible("hello\x11" + kExpertMenu));
  EXPECT_EQ(m.Log(), "_3-5-93  :  ANN LEE ATTEMPTED TO PAGE THE SYSOP\r\n");
}

TEST(MainMenu, ACommentCutShortByTheCarrierKeepsWhatWasTyped) {
  MenuCall m({});
  m.Type("p");
  m.Since("Leave a comment (Y/N)? ");
  m.Type("y");
  m.Since("1: ");
  m.Type("hello\r");
  m.Since("2: ");
  m.Type("par");
  m.h().DropCarrier();
  m.h().Settle(2000);
  // The order is fixed: comment, page line, then the log-off line. The page command finishes its
  // own logging before the call is closed.
  EXPECT_EQ(m.Log(),
            ".ANN LEE  LEFT A COMMENT [ 3-5-93 9:7 ]\r\n"
            ".  hello\r\n"
            ".  par\r\n"
            ".\r\n"
            "_3-5-93  :  ANN LEE ATTEMPTED TO PAGE THE SYSOP\r\n"
            "* LOG *  :  ANN LEE................... ON: 3-5-93 9:7       OFF: 3-5-93 9:7\r\n");
}

TEST(MainMenu, TheLogShowsOnlyLogOnLinesAndIsLogged) {
  MenuCall m({});
  std::string log;
  // Each round adds one log-on line and two lines of other kinds, so three of the nine must be
  // shown.
  for (int i = 1; i <= 3; ++i) {
    log += "* LOG *  :  CALLER " + std::to_string(i) + "\r\n";
    log += "_3-4-93  :  CALLER VIEWED X\r\n.comment\r\n";
  }
  m.h().dir().Write("BOARDREC.BBS", log);
  m.Type("l");
  EXPECT_EQ(Visible(m.Since("Press Enter To Continue ")),
            Visible("\r\n\x0C\r* LOG *  :  CALLER 1\r\n* LOG *  :  CALLER 2\r\n"
                    "* LOG *  :  CALLER 3\r\n \r\nPress Enter To Continue "));
  m.Type("\r");
  m.Since(" Select Option: ");
  // The entry is appended behind the existing text, after the view, which is why the caller does
  // not see it in the listing.
  EXPECT_EQ(m.Log(), log + "_3-5-93  :  ANN LEE CHECKED USERLOG\r\n");
}

TEST(MainMenu, UsersListsTheActiveUsersAndIsLogged) {
  MenuCall m({});
  m.Type("u");
  EXPECT_EQ(Visible(m.Since("Press Enter To Continue ")),
            Visible("\r\n\x0C\r\x0C\rUSER:    1         NAME: ANN LEE    \r\n \r\n"
                    "There are currently 1 active users.\r\n \r\nPress Enter To Continue "));
  m.Type("\r");
  EXPECT_EQ(Visible(m.Since(" Select Option: ")), Visible("\r\n" + kMenuScreen));
  EXPECT_EQ(m.Log(), "_3-5-93  :  ANN LEE CHECKED USER LISTING\r\n");
}

// Twenty lines fill one page of 16 and leave four. Only then does the prompt offer Q; the
// three-line log above ends with the plain pause.
TEST(MainMenu, TheLogIsShownSixteenLinesAPageAndQStopsIt) {
  MenuCall m({});
  std::string log;
  std::string first_page;
  for (int i = 1; i <= 20; ++i) {
    const std::string line = "* LOG *  :  CALLER " + std::to_string(i);
    log += line + "\r\n";
    if (i <= 16) first_page += line + "\r\n";
  }
  m.h().dir().Write("BOARDREC.BBS", log);
  m.Type("l");
  EXPECT_EQ(Visible(m.Since("(Q) = QUIT -> ")),
            Visible("\r\n\x0C\r" + first_page + " \r\nPress Enter To Continue OR (Q) = QUIT -> "));
  m.Type("q");
  EXPECT_EQ(Visible(m.Since(" Select Option: ")), Visible("\r\n \r\n" + kMenuScreen));
  // Quitting early still counts as a look at the log and is recorded.
  EXPECT_EQ(m.Log(), log + "_3-5-93  :  ANN LEE CHECKED USERLOG\r\n");
}

TEST(MainMenu, WelcomeShowsTheThreeScreensWithPauses) {
  MenuCall m({});
  m.Type("w");
  EXPECT_EQ(Visible(m.Since("Press Enter To Continue ")),
            Visible("\r\n\x0C\rWELCOME\r\n \r\nPress Enter To Continue "));
  m.Type("\r");
  EXPECT_EQ(Visible(m.Since("Press Enter To Continue ")),
            Visible("\r\n\x0C\rRULES\r\n \r\nPress Enter To Continue "));
  m.Type("\r");
  EXPECT_EQ(Visible(m.Since("Press Enter To Continue ")),
            Visible("\r\n\x0C\rHOWDY\r\n \r\nPress Enter To Continue "));
}

// Doors past their access test (DOOR_OK 2) too.
TEST(MainMenu, CommandsNotOnThisBoardShowTheMenuAgain) {
  // The std::string keeps the loop to the typed keys; a plain literal would also yield its
  // terminating zero. Each key gets a fresh call.
  for (char key : std::string("d")) {
    MenuCall m({});
    m.Type(std::string(1, key));
    EXPECT_EQ(Visible(m.Since(" Select Option: ")), Visible("\r\n" + kMenuScreen)) << key;
  }
}

TEST(MainMenu, FilesOpenTheFileMenuAndQuitBringsTheMainMenuBack) {
  MenuCall m({});
  m.h().dir().Write("FILEMENU.ASC", "FILE MENU\r\n");
  m.Type("f");
  // The file menu's prompt has no leading space, so the marker differs from the one that shows the
  // main menu is back.
  EXPECT_EQ(Visible(m.Since("Select Option: ")),
            Visible("\r\n\x0C\rFILE MENU\r\nTime Remaining: 150 Minutes\r\nSelect Option: "));
  m.Type("q");
  EXPECT_EQ(Visible(m.Since(" Select Option: ")), Visible("\r\n \r\n" + kMenuScreen));
  EXPECT_TRUE(m.h().dir().Exists("FILES.BBS"));
}

TEST(MainMenu, BulletinsAreShownAndLogged) {
  MenuCall m({});
  m.h().dir().Write("BULLET.ASC", "BULLETINS\r\n");
  m.h().dir().Write("BULL1.TXT", "NEWS\r\n");
  m.Type("b");
  EXPECT_EQ(Visible(m.Since("To Exit: ")), Visible("\r\n \r\n\x0C\rBULLETINS\r\n \r\n"
                                                   " Select Option or Press (ENTER) To Exit: "));
  // A bulletin number needs Enter, unlike the single keys of the main menu. An empty Enter, sent
  // further down, leaves the bulletins.
  m.Type("1\r");
  EXPECT_EQ(Visible(m.Since("Press Enter To Continue ")),
            Visible("1\r\n\x0C\rNEWS\r\n \r\nPress Enter To Continue "));
  m.Type("\r");
  m.Since("To Exit: ");
  m.Type("\r");
  EXPECT_EQ(Visible(m.Since(" Select Option: ")), Visible("\r\n" + kMenuScreen));
  EXPECT_EQ(m.Log(), "_3-5-93  :  ANN LEE VIEWED THE BULLETINS\r\n");
}

TEST(MainMenu, GoodbyeAnsweredNBringsTheMenuBack) {
  MenuCall m({});
  m.h().dir().Write("GOODBYE.ASC", "SO LONG\r\n");
  m.Type("g");
  EXPECT_EQ(Visible(m.Since("(Y/N)? ")),
            Visible("\r\n\x0C\rSO LONG\r\nDisconnect, are you sure (Y/N)? "));
  m.Type("n");
  EXPECT_EQ(Visible(m.Since(" Select Option: ")), Visible("\r\n" + kMenuScreen));
  // Neither the goodbye screen nor the answer N writes to the log, so the log file does not exist
  // yet.
  EXPECT_FALSE(m.h().dir().Exists("BOARDREC.BBS"));
}

TEST(MainMenu, GoodbyeEndsTheCallWithItsLogOffLine) {
  MenuCall m({});
  m.Type("g");
  EXPECT_EQ(Visible(m.Since("(Y/N)? ")),
            Visible("\r\nGOODBYE.ASC Non-existent\r\nDisconnect, are you sure (Y/N)? "));
  m.Type("y");
  m.Since("Leave any comments (Y/N)? ");
  m.Type("n");
  // Runs the board until the log-off line appears, within the limit given. The carrier must
  // already be gone by then.
  ASSERT_TRUE(m.h().RunUntil([&] { return !m.Log().empty(); }, 10'000));
  EXPECT_FALSE(m.h().modem().Carrier());
  EXPECT_EQ(m.Log(),
            "* LOG *  :  ANN LEE................... ON: 3-5-93 9:7       OFF: 3-5-93 9:7\r\n");
}

TEST(MainMenu, HangingUpAtTheMenuEndsTheCallWithItsLogLine) {
  MenuCall m({});
  m.h().DropCarrier();
  m.h().Settle(2000);
  EXPECT_EQ(m.Log(),
            "* LOG *  :  ANN LEE................... ON: 3-5-93 9:7       OFF: 3-5-93 9:7\r\n");
}

// The menu on a bare board in a local call whose caller has no time left:
// the time line ends the call at the first pass.
TEST(MainMenu, TheEndOfTheCallSavesAChangedMessageIndex) {
  // The clean index is the counter-check: the file must appear for a changed index and stay away
  // otherwise. Each round has its own directory, so a file from the first cannot satisfy the
  // second.
  for (const bool dirty : {true, false}) {
    TempDir dir;
    platform::VirtualClock clock{{1993, 3, 5, 5, 9, 7, 0, 0}};
    platform::TextScreen screen;
    platform::Keyboard keyboard;
    platform::Machine machine;
    platform::Printer printer;
    // The devices are declared before the board and therefore outlive it.
    Board board({clock, screen, keyboard, machine, printer}, dir.path());
    clock.SetRunning(true);
    board.call.LocalCall = true;
    board.call.NeedLogon = false;
    // A factor of zero leaves the caller no minutes. No key is ever queued here, so the time line
    // has to be what makes MainMenu return.
    board.config.TFACTOR = 0;
    board.messages.index.Dirty = dirty;
    MainMenu(board);
    // The end of the call resets the local flag, and the index is clean afterwards in both rounds.
    EXPECT_FALSE(board.call.LocalCall);
    EXPECT_EQ(dir.Exists("MESSAGES.BBS"), dirty) << dirty;
    EXPECT_FALSE(board.messages.index.Dirty);
  }
}

}  // namespace
