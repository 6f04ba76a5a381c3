// Paging the sysop as the caller and the sysop see it: the eleven signals,
// Ctrl-A from either side opening the chat, a page nobody answers with and
// without a comment, keys that do not answer, the break-in flag and a caller
// who hangs up while the bells ring.
#include "line/paging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/messages/message_call_fixture.h"

namespace {

using namespace shown;

constexpr char kCtrlA = '\x01';
constexpr char kCtrlQ = '\x11';
const std::string kSignal = "* \a";

std::string Signals(int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += kSignal;
  return out;
}

// ANN LEE pages the sysop; NOCHAT.ASC is in the board's directory.
struct PageCall : MessageCall {
  PageCall() {
    Users({{"ANN LEE", 5}});
    Caller(1, 5);
    h.dir().Write("NOCHAT.ASC", "NOBODY HOME\r\n");
  }
  void Start(uint8_t screen_type = 1, bool break_in = false) {
    Run([screen_type, break_in](Board& b) {
      b.call.ScreenType = screen_type;
      b.sysop.BreakIn = break_in;
      PageSysop(b);
      b.sysop.BreakIn = false;
    });
  }
  // Waits for this many more signals.
  void Ring(int n) {
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(h.Expect(kSignal, 1000)) << "signal " << i + 1;
  }
  // The sysop's keys, each once the board waits for it.
  void TypeAtConsole(std::string_view keys) {
    for (char key : keys) {
      h.PressKey(static_cast<uint8_t>(key));
      h.Settle();
    }
  }
  Board& board() { return h.board(); }
};

const std::string kOpening = kClear + Line("ANN LEE, this is the sysop.") + kBlank + kBlank;

TEST(PageSysop, CtrlAFromTheCallerOpensTheChatAndBothSidesAreSeen) {
  PageCall c;
  c.Start();
  c.Ring(3);
  c.Type(std::string(1, kCtrlA));
  ASSERT_TRUE(c.h.Expect(kOpening));
  c.Type("hi\r");
  c.TypeAtConsole("yo");
  c.TypeAtConsole(std::string(1, kCtrlQ));
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(Visible(c.h.AllOutput()),
            Visible(Signals(3) + kOpening + "hi\r\n" + "yo" + std::string(1, kCtrlQ)));
  EXPECT_TRUE(c.board().sysop.Paged);
  EXPECT_EQ(c.h.ScreenRow(1).substr(0, 27), "ANN LEE, this is the sysop.");
  EXPECT_EQ(c.h.ScreenRow(2).substr(0, 24), "Sysop, press ^Q to exit.");
  EXPECT_EQ(c.h.ScreenRow(5).substr(0, 2), "hi");
  EXPECT_EQ(c.h.ScreenRow(6).substr(0, 2), "yo");
  // Each signal rang the console's bell.
  EXPECT_EQ(c.h.screen().Bells(), 3u);
  EXPECT_FALSE(c.h.dir().Exists("BOARDREC.BBS"));
}

TEST(PageSysop, CtrlAAtTheConsoleDuringTheLastSignalOpensTheChat) {
  PageCall c;
  c.Start();
  c.Ring(11);
  c.h.PressKey(kCtrlA);
  ASSERT_TRUE(c.h.Expect(kOpening));
  c.TypeAtConsole(std::string(1, kCtrlQ));
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(Visible(c.h.AllOutput()), Visible(Signals(11) + kOpening + std::string(1, kCtrlQ)));
}

TEST(PageSysop, ElevenSignalsSevenHundredFiftyMillisecondsApartThenNoChat) {
  PageCall c;
  c.Start();
  c.Ring(1);
  const uint64_t first = c.h.clock().MonotonicMs();
  c.Ring(10);
  const uint64_t last = c.h.clock().MonotonicMs();
  EXPECT_GE(last - first, 10u * 750);
  EXPECT_LT(last - first, 10u * 750 + 100);
  c.Play({{"Leave a comment (Y/N)? ", "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(Visible(c.h.AllOutput()), Visible(Signals(11) + kClear + "NOBODY HOME\r\n" + kBlank +
                                              Asked("Leave a comment (Y/N)? ")));
  EXPECT_EQ(c.h.screen().Bells(), 11u);
  EXPECT_FALSE(c.h.dir().Exists("BOARDREC.BBS"));
}

TEST(PageSysop, AnUnansweredPageCanLeaveACommentWithItsLogLine) {
  PageCall c;
  c.Start();
  c.Ring(11);
  c.Play({{"Leave a comment (Y/N)? ", "Y"}, {"1: ", "call me\r"}, {"2: ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"),
            ".ANN LEE  LEFT A COMMENT [ 3-5-93 9:7 ]\r\n"
            ".  call me\r\n"
            ".\r\n.\r\n.\r\n.\r\n.\r\n.\r\n"
            "_3-5-93  :  ANN LEE LEFT A COMMENT\r\n");
}

// Keys from either side other than Ctrl-A are read and dropped: no echo, and
// the signals go on to the eleventh.
TEST(PageSysop, OtherKeysDoNotAnswer) {
  PageCall c;
  c.Start();
  c.Ring(2);
  c.Type("q");
  c.Ring(2);
  c.h.PressKey(kCtrlQ);
  c.Ring(2);
  c.h.PressKey('\r');
  c.Ring(5);
  c.Play({{"Leave a comment (Y/N)? ", "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(Visible(c.h.AllOutput()), Visible(Signals(11) + kClear + "NOBODY HOME\r\n" + kBlank +
                                              Asked("Leave a comment (Y/N)? ")));
}

TEST(PageSysop, AColourCallerGetsTheSignalsNoChatAndQuestionInTheirColours) {
  PageCall c;
  c.Start(3);
  c.Ring(11);
  c.Play({{"Leave a comment (Y/N)? ", "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(
      Visible(c.h.AllOutput()),
      Visible("\x1b[0;1;33;40m" + Signals(11) + "\x1b[0;1;32;40m" + kClear + "NOBODY HOME\r\n" +
              kBlank + "\x1b[0;1;35;40m" + Asked("Leave a comment (Y/N)? ")));
}

// During a break-in the page is only the chat: no signals, no opening lines,
// and the call is not marked paged.
TEST(PageSysop, WithTheBreakInFlagSetOnlyTheChatRuns) {
  PageCall c;
  c.Start(1, true);
  c.h.Settle();
  c.Type("ok");
  c.TypeAtConsole(std::string(1, kCtrlQ));
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(Visible(c.h.AllOutput()), Visible("ok" + std::string(1, kCtrlQ)));
  EXPECT_FALSE(c.board().sysop.Paged);
}

TEST(PageSysop, ACallerWhoHangsUpStopsTheSignals) {
  PageCall c;
  c.Start();
  c.Ring(4);
  c.h.DropCarrier();
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(Visible(c.h.AllOutput()), Visible(Signals(4)));
  EXPECT_EQ(c.h.screen().Bells(), 4u);
  EXPECT_FALSE(c.h.dir().Exists("BOARDREC.BBS"));
}

// PAGECMD starts as the signals begin, with the caller's name, and the page
// runs its course as ever: the board does not wait for the program.
TEST(PageSysop, ThePageCommandStartsWithTheCallersNameAndThePageGoesOn) {
  PageCall c;
  c.Run([](Board& b) {
    b.config.PAGECMD = "  /usr/local/bin/tell-sysop  --by mail  ";
    PageSysop(b);
  });
  c.Ring(11);
  ASSERT_TRUE(c.h.Expect("Leave a comment (Y/N)? "));
  const std::vector<platform::ChildRequest> starts = c.h.programs().Spawns();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].command, "/usr/local/bin/tell-sysop");
  EXPECT_EQ(starts[0].arguments, (std::vector<std::string>{"--by", "mail"}));
  EXPECT_EQ(starts[0].directory, c.board().directory);
  EXPECT_EQ(starts[0].environment, (std::vector<std::string>{"ORBINEX_CALLER=ANN LEE"}));
  EXPECT_TRUE(c.h.programs().Runs().empty());
  c.Type("n");
  ASSERT_EQ(c.h.WaitForExit(), 0);
}

TEST(PageSysop, WithoutAPageCommandNothingStarts) {
  PageCall c;
  c.Start();
  c.Ring(11);
  ASSERT_TRUE(c.h.Expect("Leave a comment (Y/N)? "));
  c.Type("n");
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_TRUE(c.h.programs().Spawns().empty());
}

}  // namespace
