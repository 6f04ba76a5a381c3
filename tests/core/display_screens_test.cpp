// Display screens and paged text files in a local call: what reaches the
// sysop's screen, which keys are taken, and where the display stops.
#include "core/display_screens.h"

#include <gtest/gtest.h>

#include <string>

#include "core/board.h"
#include "core/modem.h"
#include "platform/pc/keyboard.h"
#include "tests/core/bare_board.h"
#include "tests/core/line_board.h"
#include "tests/doubles/sim_modem.h"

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

// ---- call scripts: exactly what the caller gets ----

namespace {

const std::string kClear = "\x0C\r";  // the caller's clear-screen character and CR

struct ScreenCall : LineBoard {
  ScreenCall() {
    board.config.MENUDRV = "MENUS/";
    board.call.ClearScreenChars = "\x0C";
    dir.Write("MENUS/WELCOME.ASC", "Plain welcome\r\n");
    dir.Write("MENUS/WELCOME.ANS", "\x1B[1mColour\x1B[0m welcome\r\n");
  }
};

TEST(ShowScreenCall, SendsTheVariantOfTheCallersScreenType) {
  struct Case {
    uint8_t type;
    std::string received;
  };
  const Case cases[] = {
      {1, kClear + "Plain welcome\r\n"},
      {2, kClear + "\x1B[1mColour\x1B[0m welcome\r\n"},
      {3, "\x1B[0;1;36;40m" + kClear + "Plain welcome\r\n"},
  };
  for (const Case& c : cases) {
    ScreenCall b;
    b.board.call.ScreenType = c.type;
    ShowScreen(b.board, "WELCOME", 'C', false);
    EXPECT_EQ(b.Received(), c.received) << int(c.type);
  }
}

TEST(ShowScreenCall, AMissingScreenShowsItsFileName) {
  struct Case {
    uint8_t type;
    const char* received;
  };
  const Case cases[] = {{1, "HOWDY.ASC Non-existent\r\n"}, {2, "HOWDY.ANS Non-existent\r\n"}};
  for (const Case& c : cases) {
    ScreenCall b;
    b.board.call.ScreenType = c.type;
    ShowScreen(b.board, "HOWDY", 'Y', false);
    EXPECT_EQ(b.Received(), c.received);
  }
}

TEST(ShowScreenCall, TheProtocolScreenDoesNotClearTheScreen) {
  ScreenCall b;
  b.dir.Write("MENUS/PROTOCOL.ASC", "X)modem\r\n");
  ShowScreen(b.board, "PROTOCOL", 'C', false);
  EXPECT_EQ(b.Received(), "X)modem\r\n");
}

TEST(ShowScreenCall, StopsAtCtrlZAndShowsNothingOfTheSauceRecord) {
  ScreenCall b;
  const std::string sauce = "SAUCE00" + std::string("Title") + std::string(116, ' ');
  b.dir.Write("MENUS/RULES.ASC", "Be nice\r\n\x1A" + sauce);
  ShowScreen(b.board, "RULES", 'R', false);
  EXPECT_EQ(b.Received(), kClear + "Be nice\r\n");
}

TEST(ShowScreenCall, WithPauseAsksForEnterInYellow) {
  ScreenCall b;
  b.board.call.ScreenType = 2;
  b.Type("\r");
  ShowScreen(b.board, "WELCOME", 'C', true);
  EXPECT_EQ(b.Received(), kClear + "\x1B[1mColour\x1B[0m welcome\r\n" + " \r\n" +
                              "\x1B[0;1;33;40mPress Enter To Continue \r\n");
}

// Drops the carrier when the screen's loop has taken a given number of passes
// (it looks at the console keyboard twice in each).
class CarrierCut final : public platform::KeySource {
 public:
  CarrierCut(platform::SimModem& modem, int passes) : modem_(modem), polls_left_(2 * passes) {}
  void PollKeys() override {
    if (polls_left_ > 0 && --polls_left_ == 0) modem_.SetCarrier(false);
  }

 private:
  platform::SimModem& modem_;
  int polls_left_;
};

// A screen goes out in blocks of this many bytes, the carrier and the console
// keys tested before each.
constexpr size_t kScreenBlock = 512;

std::string BigScreen() {
  std::string big;
  for (int i = 0; big.size() < 65536; ++i)
    big += "line " + std::to_string(i) + "\r\n";
  return big;
}

TEST(ShowScreenCall, TheCarrierDroppingStopsTheSendingAtOnce) {
  ScreenCall b;
  const std::string big = BigScreen();
  b.dir.Write("MENUS/BULLET.ASC", big);
  CarrierCut cut(b.modem, 3);
  b.keyboard.SetSource(&cut);
  ShowScreen(b.board, "BULLET", 'Y', false);
  b.keyboard.SetSource(nullptr);
  // The carrier goes during the third block's key tests: that block was
  // already on its way, nothing after it is.
  EXPECT_EQ(b.Received(), kClear + big.substr(0, 3 * kScreenBlock));
}

// The caller's modem holds the line (CTS down), so the transmit ring fills and
// every further byte waits half a second for room before it is dropped. A
// hang-up then ends the screen at the next byte, not after the rest of a block
// has waited out its time-outs.
TEST(ShowScreenCall, ACallerGoneOnAStalledLineEndsTheScreenAtTheNextByte) {
  ScreenCall b;
  const std::string big = BigScreen();
  b.dir.Write("MENUS/BULLET.ASC", big);
  b.modem.SetCts(false);
  CarrierCut cut(b.modem, 5);
  b.keyboard.SetSource(&cut);
  const uint64_t before = b.clock.MonotonicMs();
  ShowScreen(b.board, "BULLET", 'Y', false);
  b.keyboard.SetSource(nullptr);
  // The ring holds 2047 bytes: the clear-screen and 2045 of the screen; the
  // other 3 bytes of the fourth block waited and were dropped.
  EXPECT_EQ(b.clock.MonotonicMs() - before, 3 * 500u);
  b.modem.SetCts(true);
  EXPECT_EQ(b.Received(), kClear + big.substr(0, 2045));
}

// 40 log-on lines, each followed by a download line.
std::string Log() {
  std::string log;
  for (int i = 1; i <= 40; ++i) {
    log += "* on " + std::to_string(i) + "\r\n";
    log += "_ down " + std::to_string(i) + "\r\n";
  }
  return log;
}

std::string LogOnLines(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i)
    lines += "* on " + std::to_string(i) + "\r\n";
  return lines;
}

const std::string kPagePrompt = " \r\nPress Enter To Continue OR (Q) = QUIT -> \r\n";

TEST(ShowTextFileCall, TheLogOnLinesSixteenAtATimeUntilQ) {
  ScreenCall b;
  b.dir.Write("BOARDREC.BBS", Log());
  b.Type("\rq");
  ShowTextFile(b.board, "BOARDREC.BBS", false, 'L');
  EXPECT_EQ(b.Received(),
            LogOnLines(1, 16) + kPagePrompt + kClear + LogOnLines(17, 32) + kPagePrompt + " \r\n");
}

TEST(ShowTextFileCall, OtherKeysAtThePagePromptAskAgainAndTheEndAsksForEnter) {
  ScreenCall b;
  b.dir.Write("BOARDREC.BBS", Log());
  b.Type("x\r\r\r");
  ShowTextFile(b.board, "BOARDREC.BBS", false, 'L');
  const std::string again = "Press Enter To Continue OR (Q) = QUIT -> \r\n";
  EXPECT_EQ(b.Received(), LogOnLines(1, 16) + kPagePrompt + again + kClear + LogOnLines(17, 32) +
                              kPagePrompt + kClear + LogOnLines(33, 40) + " \r\n" +
                              "Press Enter To Continue \r\n");
}

TEST(ShowTextFileCall, TheCarrierLostAtThePagePromptEndsTheListing) {
  ScreenCall b;
  b.dir.Write("BOARDREC.BBS", Log());
  const std::string page = LogOnLines(1, 16) + " \r\nPress Enter To Continue OR (Q) = QUIT -> ";
  b.DropCarrierAfter(page.size());
  ShowTextFile(b.board, "BOARDREC.BBS", false, 'L');
  // The answer is Enter, whose clear screen still goes out; then nothing.
  EXPECT_EQ(b.Received(), page + kClear);
  EXPECT_FALSE(CarrierPresent(b.board));
}

TEST(ShowTextFileCall, TheFiltersPickLinesByTheirFirstCharacter) {
  struct Case {
    char filter;
    const char* received;
  };
  const Case cases[] = {
      {'G', "* on\r\n_ down\r\n. said\r\n\r\nplain\r\n \r\n"},
      {'L', "* on\r\n \r\n"},
      {'B', "_ down\r\n \r\n"},
      {'C', ". said\r\n \r\n"},
  };
  for (const Case& c : cases) {
    ScreenCall b;
    b.dir.Write("LOG.TXT", "* on\r\n_ down\r\n. said\r\n\r\nplain\r\n");
    b.board.screens.NoFinalPause = true;
    ShowTextFile(b.board, "LOG.TXT", false, c.filter);
    EXPECT_EQ(b.Received(), c.received) << c.filter;
  }
}

TEST(ShowTextFileCall, ACtrlZEndsTheFile) {
  using namespace std::string_literals;
  struct Case {
    std::string content;
    const char* received;
  };
  const Case cases[] = {
      {"one\r\ntwo\r\n\x1A"s, "one\r\ntwo\r\n \r\n"},
      {"one\r\ntwo\x1A\r\nthree\r\n"s, "one\r\ntwo\r\n \r\n"},
      {"one\r\n\x1A\0\0SAUCE00 record\r\n"s, "one\r\n \r\n"},
  };
  for (const Case& c : cases) {
    ScreenCall b;
    b.dir.Write("BULLET1.TXT", c.content);
    b.board.screens.NoFinalPause = true;
    ShowTextFile(b.board, "BULLET1.TXT", false, 'G');
    EXPECT_EQ(b.Received(), c.received) << c.content;
  }
}

TEST(ShowTextFileCall, UsesTheFirstEightyCharactersOfALine) {
  ScreenCall b;
  b.dir.Write("LONG.TXT", std::string(100, 'w') + "\r\n");
  // Non-stop still asks at the end unless NoFinalPause.
  b.Type("\r");
  ShowTextFile(b.board, "LONG.TXT", true, 'G');
  EXPECT_EQ(b.Received(), std::string(80, 'w') + "\r\n \r\nPress Enter To Continue \r\n");
}

TEST(ShowTextFileCall, AMissingFileIsSaidToBeNonExistent) {
  ScreenCall b;
  ShowTextFile(b.board, "NOPE.TXT", false, 'G');
  EXPECT_EQ(b.Received(), kClear + " \r\nFile Non-existent\r\n \r\n");
}

}  // namespace
