// The log-off dialogue as the caller sees it: the GOODBYE screen, the two
// questions, the comment that writes no activity line, and the hang-up a
// second after the last line.
#include "line/goodbye.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/messages/message_call_fixture.h"

namespace {

using namespace shown;

// A caller at the goodbye dialogue, with the GOODBYE screen in the board's
// directory.
struct GoodbyeCall : MessageCall {
  // The constructor already starts the dialogue, so the user, the caller and the GOODBYE screen
  // have to be in place before Run.
  explicit GoodbyeCall(uint8_t screen_type = 1) {
    Users({{"ANN LEE", 5}});
    Caller(1, 5);
    h.dir().Write("GOODBYE.ASC", "SO LONG\r\n");
    Run([screen_type](Board& b) {
      b.call.ScreenType = screen_type;
      Goodbye(b);
    });
  }
  // The modem hangs up when DTR drops.
  bool HungUp() { return !h.modem().Carrier(); }
};

// N ends the dialogue at once: no second question, no log file, and the carrier stays up.
TEST(Goodbye, NKeepsTheCallerOnLine) {
  GoodbyeCall c;
  c.Play({{"Disconnect, are you sure (Y/N)? ", "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), kClear + "SO LONG\r\n" + Asked("Disconnect, are you sure (Y/N)? "));
  EXPECT_FALSE(c.HungUp());
  EXPECT_FALSE(c.h.dir().Exists("BOARDREC.BBS"));
}

TEST(Goodbye, YHangsUpASecondAfterTheClosingLine) {
  GoodbyeCall c;
  // The empty answer only waits for the second question, so the time is taken before the n is
  // typed and the measured second starts there.
  c.Play({{"Disconnect, are you sure (Y/N)? ", "y"}, {"Leave any comments (Y/N)? ", ""}});
  const uint64_t asked = c.h.clock().MonotonicMs();
  c.Type("n");
  ASSERT_TRUE(c.h.RunUntil([&] { return c.HungUp(); }));
  EXPECT_GE(c.h.clock().MonotonicMs() - asked, 1000u);
  EXPECT_LT(c.h.clock().MonotonicMs() - asked, 1200u);
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // The output holds all the board sent to the port, so the modem commands of the hang-up follow
  // the closing blank line.
  EXPECT_EQ(c.h.AllOutput(), kClear + "SO LONG\r\n" + Asked("Disconnect, are you sure (Y/N)? ") +
                                 Asked("Leave any comments (Y/N)? ") + kBlank + "ATH\rATZ\r");
  EXPECT_FALSE(c.h.dir().Exists("BOARDREC.BBS"));
}

TEST(Goodbye, TheCommentOnTheWayOutWritesNoActivityLine) {
  GoodbyeCall c;
  c.Play({{"Disconnect, are you sure (Y/N)? ", "Y"},
          {"Leave any comments (Y/N)? ", "Y"},
          {"1: ", "bye now\r"},
          {"2: ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_TRUE(c.HungUp());
  // The log has only the comment block, one typed line and six dots. An activity line would start
  // with an underscore and the date.
  EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"),
            ".ANN LEE  LEFT A COMMENT [ 3-5-93 9:7 ]\r\n"
            ".  bye now\r\n"
            ".\r\n.\r\n.\r\n.\r\n.\r\n.\r\n");
}

TEST(Goodbye, AColourCallerGetsEachQuestionInItsColour) {
  GoodbyeCall c(3);
  c.Play({{"Disconnect, are you sure (Y/N)? ", "Y"}, {"Leave any comments (Y/N)? ", "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  // Cut before the modem commands, which are not part of the colours: yellow screen, white and
  // yellow questions, cyan closing line.
  EXPECT_EQ(out.substr(0, out.find("ATH")),
            "\x1b[0;1;33;40m" + kClear + "SO LONG\r\n" + "\x1b[0;1;37;40m" +
                Asked("Disconnect, are you sure (Y/N)? ") + "\x1b[0;1;33;40m" +
                Asked("Leave any comments (Y/N)? ") + "\x1b[0;1;36;40m" + kBlank);
}

TEST(Goodbye, WithoutACarrierNothingHappens) {
  // GoodbyeCall would start the dialogue with the carrier still up, so this test sets up the
  // caller itself and drops the carrier first.
  MessageCall c;
  c.Users({{"ANN LEE", 5}});
  c.Caller(1, 5);
  c.h.dir().Write("GOODBYE.ASC", "SO LONG\r\n");
  c.Run([&c](Board& b) {
    c.h.DropCarrier();
    b.platform.machine.Settle();
    Goodbye(b);
  });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), "");
}

}  // namespace
