// Against a caller guessing passwords or holding the line before log-on: a
// wrong password costs a growing pause, a console line and a log line, the
// address that gave too many wrong passwords is refused for a while (never
// the name's owner elsewhere), and a connection that has not logged on
// within LOGTIME minutes is hung up however busily it types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/board_harness.h"
#include "tests/harness/whole_calls.h"

namespace {

bool ScreenShows(BoardHarness& h, const std::string& text) {
  for (int row = 1; row <= platform::TextScreen::kRows; ++row)
    if (h.ScreenRow(row).find(text) != std::string::npos) return true;
  return false;
}

void Type(BoardHarness& h, const std::string& keys) {
  for (char c : keys) {
    h.Send(std::string(1, c));
    h.Settle(20);
  }
}

// The activity log's lines that hold the text.
std::vector<std::string> LogLines(BoardHarness& h, const std::string& text) {
  std::vector<std::string> lines;
  const std::string log = h.dir().Exists("BOARDREC.BBS") ? h.dir().Read("BOARDREC.BBS") : "";
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find("\r\n", at);
    const std::string line = log.substr(at, end - at);
    if (line.find(text) != std::string::npos) lines.push_back(line);
    at = end == std::string::npos ? log.size() : end + 2;
  }
  return lines;
}

TEST(PasswordGuessing, EachWrongPasswordCostsAGrowingPauseAConsoleLineAndALogLine) {
  BoardHarness h(FixtureOptions());
  LayFixtureBoard(h.dir());
  h.modem().SetCallerAddress("192.0.2.7");
  h.Start();
  ASSERT_TRUE(h.Call());
  ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
  Type(h, "ann lee\r");
  ASSERT_TRUE(h.Expect("Password    ? "));
  for (const uint64_t pause_ms : {2000u, 4000u, 8000u}) {
    Type(h, "guess\r");
    const uint64_t answered = h.clock().MonotonicMs();
    ASSERT_TRUE(h.Expect("Password    ? "));
    const uint64_t waited = h.clock().MonotonicMs() - answered;
    EXPECT_GE(waited + 200, pause_ms);
    EXPECT_LT(waited, pause_ms + 1000);
  }
  EXPECT_TRUE(ScreenShows(h, "WRONG PASSWORD FOR ANN LEE FROM 192.0.2.7 (3 IN "));
  const std::vector<std::string> logged = LogLines(h, "WRONG PASSWORD");
  ASSERT_EQ(logged.size(), 3u);
  for (const std::string& line : logged)
    EXPECT_TRUE(line.ends_with(":  ANN LEE WRONG PASSWORD FROM 192.0.2.7")) << line;
  Type(h, "pass\r");
  EXPECT_TRUE(h.Expect("Press Enter To Continue "));
}

// Ten wrong passwords within half an hour from one address, here in three
// calls: that address is refused the password prompt, for that name and any
// other, even with the right password, and the refusal is logged; the
// name's owner calling from elsewhere logs on. Where the line cannot tell
// the address, the guessed name alone is refused.
TEST(PasswordGuessing, TheAddressThatGuessesIsRefusedNeverTheNamesOwner) {
  struct Case {
    const char* what;
    const char* guesser;
    const char* owner;
    const char* other_name;
    bool other_name_refused;
  };
  for (const Case& k : {Case{"by address", "192.0.2.7", "198.51.100.9", "sysop", true},
                        Case{"no address", "", "", "sysop", false}}) {
    SCOPED_TRACE(k.what);
    BoardHarness h(FixtureOptions());
    LayFixtureBoard(h.dir());
    h.modem().SetCallerAddress(k.guesser);
    h.Start();
    // Four wrong passwords end a call; the tenth comes in the third call.
    for (int call = 0; call < 3; ++call) {
      ASSERT_TRUE(h.Call());
      ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
      Type(h, "ann lee\r");
      for (int tries = 0; tries < 4 && h.Await("Password    ? ", 60'000); ++tries)
        Type(h, call == 2 && tries == 2 ? "pass\r" : "guess\r");
      h.DropCarrier();
    }
    const std::string refused = "Too many wrong passwords from here: please call again later.\r\n";
    ASSERT_TRUE(h.Call());
    ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
    Type(h, "ann lee\r");
    EXPECT_TRUE(h.Expect(refused));
    EXPECT_FALSE(h.AllOutput().ends_with("Password    ? "));
    const std::string whence = *k.guesser ? k.guesser : "AN UNKNOWN ADDRESS";
    EXPECT_TRUE(h.ExpectScreen("LOG-ON REFUSED: ANN LEE FROM " + whence + ", 10 WRONG PASSWORDS"));
    EXPECT_EQ(LogLines(h, "WRONG PASSWORD FROM " + whence).size(), 10u);
    EXPECT_EQ(LogLines(h, "ANN LEE LOG-ON REFUSED FROM " + whence).size(), 1u);
    h.DropCarrier();

    ASSERT_TRUE(h.Call());
    ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
    Type(h, std::string(k.other_name) + "\r");
    if (k.other_name_refused) {
      EXPECT_TRUE(h.Expect(refused));
    } else {
      EXPECT_TRUE(h.Expect("Password    ? "));
    }
    h.DropCarrier();

    if (!*k.owner) continue;
    h.modem().SetCallerAddress(k.owner);
    ASSERT_TRUE(h.Call());
    ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
    Type(h, "ann lee\r");
    ASSERT_TRUE(h.Expect("Password    ? "));
    Type(h, "pass\r");
    EXPECT_TRUE(h.Expect("Press Enter To Continue "));
  }
}

TEST(LogOnTime, ACallerNotLoggedOnWithinLogtimeIsHungUpHoweverBusy) {
  BoardHarness h(HarnessOptions{.config = HarnessOptions::ConfigWith({"LOGTIME 1"})});
  LayFixtureBoard(h.dir());
  h.Start();
  ASSERT_TRUE(h.Call());
  const uint64_t connected = h.clock().MonotonicMs();
  ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
  const size_t prompted = h.AllOutput().size();
  // A key and a backspace every five seconds: never six minutes of silence.
  // The hang-up shows as the modem's reset command after it.
  auto hung_up = [&] { return h.AllOutput().find("ATZ\r", prompted) != std::string::npos; };
  for (int i = 0; i < 16 && !hung_up(); ++i) {
    Type(h, "a\b");
    h.RunFor(5'000);
  }
  ASSERT_TRUE(hung_up());
  const uint64_t held = h.clock().MonotonicMs() - connected;
  EXPECT_GE(held, 60'000u);
  EXPECT_LT(held, 70'000u);
}

TEST(LogOnTime, ALoggedOnCallerIsNotHungUpByIt) {
  BoardHarness h(HarnessOptions{.config = HarnessOptions::ConfigWith({"LOGTIME 1"})});
  LayFixtureBoard(h.dir());
  h.Start();
  ASSERT_TRUE(h.Call());
  ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
  Type(h, "ann lee\r");
  ASSERT_TRUE(h.Expect("Password    ? "));
  Type(h, "pass\r");
  ASSERT_TRUE(h.Expect("Press Enter To Continue "));
  h.RunFor(90'000);
  Type(h, "\r");
  EXPECT_TRUE(h.Expect("Press Enter To Continue "));
  EXPECT_FALSE(ScreenShows(h, "LINE HUNG UP"));
}

}  // namespace
