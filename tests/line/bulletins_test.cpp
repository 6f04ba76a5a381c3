// The bulletin menu as the caller sees it: the BULLET screen, the number
// question with its limits, the bulletins themselves and a missing one.
#include "line/bulletins.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/messages/message_call_fixture.h"

namespace {

using namespace shown;

// Serves both as the prompt to wait for and as expected output, so its leading and trailing blanks
// matter.
const std::string kAsk = " Select Option or Press (ENTER) To Exit: ";

// A caller at the bulletin menu; BULLET.ASC and the bulletins 1 and 2 are in
// the board's directory (BULLDRV and MENUDRV are empty).
struct BulletinCall : MessageCall {
  // Bulletins 3 to 7 are left out on purpose of the directory: they are valid numbers without a
  // file, which the missing-bulletin test needs.
  BulletinCall() {
    Users({{"ANN LEE", 5}});
    Caller(1, 5);
    h.dir().Write("BULLET.ASC", "[1] ONE [2] TWO\r\n");
    h.dir().Write("BULL1.TXT", "FIRST NEWS\r\n");
    h.dir().Write("BULL2.TXT", "SECOND NEWS\r\nMORE\r\n");
  }
  void Start(uint8_t screen_type = 1) {
    // The screen type is captured by value, so the operation does not depend on Start's parameter
    // still existing when it runs.
    Run([screen_type](Board& b) {
      b.call.ScreenType = screen_type;
      ShowBulletins(b);
    });
  }
};

// The menu as it comes back each time.
std::string Menu() {
  // The question is not part of this, because a number that is too large brings back the question
  // without the menu.
  return kBlank + kClear + "[1] ONE [2] TWO\r\n" + kBlank;
}

std::string Bulletin(std::string_view lines) {
  return kClear + std::string(lines) + kBlank + Asked("Press Enter To Continue ");
}

// Answer 2 shows BULL2.TXT, Enter leaves it, and the menu is drawn a second time; the empty answer
// then ends ShowBulletins and with it the run.
TEST(ShowBulletins, ShowsTheBulletinAskedForAndTheMenuAgain) {
  BulletinCall c;
  c.Start();
  c.Play({{kAsk, "2\r"}, {"Press Enter To Continue ", "\r"}, {kAsk, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Menu() + Answered(kAsk, "2") + Bulletin("SECOND NEWS\r\nMORE\r\n") +
                                 Menu() + Answered(kAsk, ""));
}

TEST(ShowBulletins, AStarIsBulletinOne) {
  BulletinCall c;
  c.Start();
  c.Play({{kAsk, "*\r"}, {"Press Enter To Continue ", "\r"}, {kAsk, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Menu() + Answered(kAsk, "*") + Bulletin("FIRST NEWS\r\n") + Menu() +
                                 Answered(kAsk, ""));
}

// Each answer gets a new call, and the output must stop right after it: one menu, no message.
TEST(ShowBulletins, EnterAQuestionMarkOrZeroEndTheMenu) {
  for (const std::string answer : {"", "?", "0"}) {
    BulletinCall c;
    c.Start();
    c.Play({{kAsk, answer + "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0) << answer;
    EXPECT_EQ(c.h.AllOutput(), Menu() + Answered(kAsk, answer)) << answer;
  }
}

// The limit is 7, printed right-aligned in five places, hence the four blanks before it.
TEST(ShowBulletins, EightIsTooLargeAndTheQuestionComesAgain) {
  BulletinCall c;
  c.Start();
  c.Play({{kAsk, "8\r"}, {kAsk, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Menu() + Answered(kAsk, "8") +
                                 Line(" Number Too Large:    7 Maximum.") + Answered(kAsk, ""));
}

// 7 is the highest number accepted, so this reaches the file lookup. The screen is cleared twice,
// and no Enter is asked for before the menu returns.
TEST(ShowBulletins, AMissingBulletinSaysSoAndTheMenuComesBack) {
  BulletinCall c;
  c.Start();
  c.Play({{kAsk, "7\r"}, {kAsk, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Menu() + Answered(kAsk, "7") + kClear + kClear + kBlank +
                                 Line("File Non-existent") + kBlank + Menu() + Answered(kAsk, ""));
}

// A DOS path was at most 25 characters; a board directory on Linux is often
// longer, and its bulletins must still be found.
TEST(ShowBulletins, ABulletinDirectoryOfAnyLengthIsFound) {
  BulletinCall c;
  const std::string directory = c.h.dir().path() + "/a-bulletin-directory-with-a-long-name/";
  c.h.dir().Write("a-bulletin-directory-with-a-long-name/BULL3.TXT", "THIRD NEWS\r\n");
  // Only BULLDRV changes, so the menu still comes from the board's directory. BULL3.TXT exists
  // just in the long directory, whose own name alone exceeds 25 characters.
  c.Run([directory](Board& b) {
    b.config.BULLDRV = directory;
    ShowBulletins(b);
  });
  c.Play({{kAsk, "3\r"}, {"Press Enter To Continue ", "\r"}, {kAsk, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Menu() + Answered(kAsk, "3") + Bulletin("THIRD NEWS\r\n") + Menu() +
                                 Answered(kAsk, ""));
}

TEST(ShowBulletins, AColourCallerGetsTheMenuAndBulletinInTheirColours) {
  BulletinCall c;
  c.Start(3);
  c.Play({{kAsk, "1\r"}, {"Press Enter To Continue ", "\r"}, {kAsk, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string yellow = "\x1b[0;1;33;40m";
  const std::string green = "\x1b[0;1;32;40m";
  // The menu sets yellow before clearing and a bulletin after it, so Menu() and Bulletin() with
  // colours added in front would not match. Green is set for the question.
  const std::string menu = kBlank + yellow + kClear + "[1] ONE [2] TWO\r\n" + kBlank + green;
  EXPECT_EQ(c.h.AllOutput(), menu + Answered(kAsk, "1") + kClear + yellow + "FIRST NEWS\r\n" +
                                 kBlank + Asked("Press Enter To Continue ") + menu +
                                 Answered(kAsk, ""));
}

TEST(ShowBulletins, WithoutACarrierNothingIsShown) {
  BulletinCall c;
  c.Run([&c](Board& b) {
    c.h.DropCarrier();
    // Settling lets the machine deliver the carrier's drop before ShowBulletins starts; otherwise
    // the board might still take the caller to be there.
    b.platform.machine.Settle();
    ShowBulletins(b);
  });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), "");
}

}  // namespace
