// Display screens and paged text files in a local call: what reaches the
// sysop's screen, which keys are taken, and where the display stops.
#include "core/display_screens.h"

#include <gtest/gtest.h>

#include <string>

#include "core/board.h"
#include "line/modem.h"
#include "platform/keyboard.h"
#include "tests/core/bare_board.h"

namespace {

struct ScreenBoard : BareBoard {
  ScreenBoard() {
    board.config.MENUDRV = "MENUS/";
    dir.Write("MENUS/WELCOME.ASC", "Plain welcome\r\nsecond line\r\n");
    dir.Write("MENUS/WELCOME.ANS", "Colour welcome\r\n");
  }
};

TEST(ShowScreen, PicksTheVariantByScreenType) {
  struct Case {
    uint8_t type;
    const char* first_row;
  };
  const Case cases[] = {{1, "Plain welcome"}, {2, "Colour welcome"}, {3, "Plain welcome"}};
  for (const Case& c : cases) {
    ScreenBoard b;
    b.board.call.ScreenType = c.type;
    ShowScreen(b.board, "WELCOME", 'C', false);
    EXPECT_EQ(b.Row(1), c.first_row) << int(c.type);
  }
}

TEST(ShowScreen, StopsAtCtrlZ) {
  ScreenBoard b;
  b.dir.Write("MENUS/RULES.ASC", std::string("Be nice\x1A"
                                             "and hidden",
                                             18));
  ShowScreen(b.board, "RULES", 'R', false);
  EXPECT_EQ(b.Row(1), "Be nice");
}

TEST(ShowScreen, ShowsNothingOfTheSauceRecordAfterCtrlZ) {
  ScreenBoard b;
  b.board.console.StatusWindow = false;
  std::string sauce = "SAUCE00" + std::string("Title") + std::string(116, ' ');
  b.dir.Write("MENUS/BULLET.ASC", "News\r\n\x1A" + sauce);
  ShowScreen(b.board, "BULLET", 'Y', false);
  EXPECT_EQ(b.Row(1), "News");
  for (int row = 2; row <= 25; ++row)
    EXPECT_EQ(b.Row(row), "") << row;
}

TEST(ShowScreen, SendsEveryByteOfAScreenWithoutCtrlZ) {
  ScreenBoard b;
  std::string text;
  for (int i = 1; i <= 20; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  b.dir.Write("MENUS/HOWDY.ASC", text);
  ShowScreen(b.board, "HOWDY", 'Y', false);
  EXPECT_EQ(b.Row(1), "line 1");
  EXPECT_EQ(b.Row(20), "line 20");
}

TEST(ShowScreen, AMissingScreenPausesThreeSeconds) {
  ScreenBoard b;
  ShowScreen(b.board, "HOWDY", 'Y', false);
  EXPECT_EQ(b.clock.MonotonicMs(), 3000u);
}

TEST(ShowScreen, HeldConsoleKeysAreDroppedAndAFunctionKeyActedOn) {
  ScreenBoard b;
  b.board.console.SysopAvailable = false;
  b.keyboard.Push('a', 0x1E);
  b.keyboard.Push('a', 0x1E);
  b.keyboard.PushExtended(platform::scan::kF1);
  b.keyboard.Push('a', 0x1E);
  ShowScreen(b.board, "WELCOME", 'C', false);
  EXPECT_EQ(b.keyboard.Waiting(), 0u);
  EXPECT_TRUE(b.board.console.SysopAvailable);
  EXPECT_EQ(b.Row(1), "Plain welcome");
  EXPECT_EQ(b.Row(2), "second line");
}

TEST(ShowScreen, StopsAtOnceWithoutCarrier) {
  ScreenBoard b;
  b.board.call.LocalCall = false;
  ShowScreen(b.board, "WELCOME", 'C', false);
  EXPECT_EQ(b.Row(1), "");
}

TEST(ShowScreen, WithPauseWaitsForAKey) {
  ScreenBoard b;
  b.keys.Type("\rx");
  ShowScreen(b.board, "WELCOME", 'C', true);
  EXPECT_EQ(b.keys.Left(), 1u);
}

// An activity log of 40 log-on lines between other lines.
std::string ActivityLog() {
  std::string log;
  for (int i = 1; i <= 40; ++i) {
    log += "* log-on " + std::to_string(i) + "\r\n";
    log += "_ download " + std::to_string(i) + "\r\n";
  }
  return log;
}

TEST(ShowTextFile, QAtThePagePromptEndsWithoutTheClosingPrompt) {
  BareBoard b;
  b.dir.Write("BOARDREC.BBS", ActivityLog());
  b.keys.Type("Qz");
  ShowTextFile(b.board, "BOARDREC.BBS", false, 'L');
  EXPECT_EQ(b.keys.Left(), 1u);
}

TEST(ShowTextFile, EnterAtEveryPageThenTheClosingPrompt) {
  BareBoard b;
  b.dir.Write("BOARDREC.BBS", ActivityLog());
  // 40 lines: prompts after 16 and 32, then the closing prompt.
  b.keys.Type("x\r\r\rz");
  ShowTextFile(b.board, "BOARDREC.BBS", false, 'L');
  EXPECT_EQ(b.keys.Left(), 1u);
}

TEST(ShowTextFile, NonStopAndNoFinalPauseAskNothing) {
  BareBoard b;
  b.dir.Write("BOARDREC.BBS", ActivityLog());
  b.board.screens.NoFinalPause = true;
  b.keys.Type("z");
  ShowTextFile(b.board, "BOARDREC.BBS", true, 'G');
  EXPECT_EQ(b.keys.Left(), 1u);
}

TEST(ShowTextFile, AMissingFilePausesOneSecondAndAsksNothing) {
  BareBoard b;
  ShowTextFile(b.board, "NOFILE.TXT", false, 'G');
  // A closing prompt would wait for a key until the silence hang-up.
  EXPECT_EQ(b.clock.MonotonicMs(), 1000u);
  EXPECT_TRUE(CarrierPresent(b.board));
}

}  // namespace
