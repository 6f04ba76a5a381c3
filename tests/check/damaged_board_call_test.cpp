// A record the board cannot use is never made worse: over every damaged file
// the checker flags, the board starts (or, for a setting it cannot run with,
// ends its start-up with a message), serves a whole call that reads every
// message, and leaves each record it did not mean to change as it was.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/check/check_fixture.h"
#include "tests/check/damaged_files.h"
#include "tests/harness/board_harness.h"

namespace {

using namespace check_fixture;

constexpr std::string_view kMainPrompt = "Select Option: ";
constexpr std::string_view kMessagePrompt = " Select Option or Press (ENTER) To Exit: ";

class DamagedBoardCall {
 public:
  explicit DamagedBoardCall(const Damage& damage) : h_(NoConfig()) {
    WriteCleanBoard(h_.dir());
    damage.damage(h_.dir());
  }
  static HarnessOptions NoConfig() {
    HarnessOptions options;
    options.config.clear();  // the damaged board writes its own
    return options;
  }
  BoardHarness& h() { return h_; }

  // True once the board waits for a caller; false when its start-up ended.
  bool StartUp() {
    h_.Start();
    h_.RunUntil([this] { return h_.ScreenRow(2).starts_with("Awaiting Caller: "); }, 60'000);
    return !h_.Exited();
  }

  // The caller's keys one at a time, each once the board waits for it.
  void Type(std::string_view keys) {
    for (const char c : keys) {
      h_.Send(std::string(1, c));
      h_.Settle(50);
    }
  }

  // Enter to every question that takes it (a pause, the reader's prompt, the
  // review's "Continue") until the caller has been sent the text. Enter goes
  // only to such a question once it stands last in the output, so no Enter is
  // left over for the question after it.
  bool EnterUntil(std::string_view text) {
    static constexpr std::string_view kEnterQuestions[] = {"Press Enter To Continue ", "-> ",
                                                           "Continue (Y/N)? "};
    for (int i = 0; i < 400; ++i) {
      h_.Settle(200);
      const std::string all = h_.AllOutput();
      const size_t at = all.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (h_.Exited() || !h_.modem().Carrier()) break;
      if (all.size() == answered_) continue;
      for (const std::string_view question : kEnterQuestions) {
        if (!all.ends_with(question)) continue;
        answered_ = all.size();
        h_.Send("\r");
        break;
      }
    }
    const std::string after = h_.AllOutput().substr(seen_);
    ADD_FAILURE() << "never saw " << Visible(text) << " after ..."
                  << Visible(after.substr(after.size() > 600 ? after.size() - 600 : 0));
    return false;
  }

  // SYSOP logs on, reads every message from the first (with the reader and
  // with the review of headers), searches the file listings in the file menu,
  // and says goodbye.
  void ReadEverythingAndLeave() {
    ASSERT_TRUE(h_.Call());
    ASSERT_TRUE(h_.Expect("What Is Your First & Last Name? "));
    Type("SYSOP\r");
    ASSERT_TRUE(h_.Expect("Password    ? "));
    Type("SECRET\r");
    ASSERT_TRUE(EnterUntil(kMainPrompt));
    Type("M");
    ASSERT_TRUE(EnterUntil(kMessagePrompt));
    Type("A");
    ASSERT_TRUE(EnterUntil(" Begin with which message? "));
    Type("1\r");
    ASSERT_TRUE(EnterUntil(kMessagePrompt));
    Type("R");
    ASSERT_TRUE(EnterUntil(" Start scan at which message number? "));
    Type("1\r");
    ASSERT_TRUE(EnterUntil(kMessagePrompt));
    Type("\r");
    ASSERT_TRUE(EnterUntil(kMainPrompt));
    Type("F");
    ASSERT_TRUE(EnterUntil("(Q)uit (K)eyword (N)ew"));
    ASSERT_TRUE(EnterUntil(kMainPrompt));
    Type("K");
    ASSERT_TRUE(EnterUntil("Keyword or String: "));
    Type("HELLO\r");
    ASSERT_TRUE(EnterUntil("(Q)uit (K)eyword (N)ew"));
    ASSERT_TRUE(EnterUntil(kMainPrompt));
    Type("Q");
    ASSERT_TRUE(EnterUntil("(B)ulletins (C)hange Data"));
    ASSERT_TRUE(EnterUntil(kMainPrompt));
    Type("G");
    ASSERT_TRUE(EnterUntil("Disconnect, are you sure (Y/N)? "));
    Type("Y");
    ASSERT_TRUE(EnterUntil("Leave any comments (Y/N)? "));
    Type("N");
    ASSERT_TRUE(h_.RunUntil(
        [this] { return h_.dir().Read("USERS/BOARDREC.BBS").find("* LOG *") != std::string::npos; },
        60'000));
    h_.Settle(1000);
  }

 private:
  BoardHarness h_;
  size_t seen_ = 0;      // output the script has looked at
  size_t answered_ = 0;  // output when the last Enter went
};

// The records past the caller's own (record 1, which the call rewrites) and
// any broken tail, as bytes.
std::string OtherUsers(const std::string& file) {
  return file.size() > 152 ? file.substr(152) : std::string();
}

TEST(DamagedBoard, ASettingTheCheckerFlagsNeverStopsTheBoardUnannounced) {
  for (const Damage& d : ConfigDamages()) {
    SCOPED_TRACE(d.name);
    DamagedBoardCall call(d);
    const std::string config = call.h().dir().Read("ORBI.CNF");
    if (!call.StartUp()) {
      EXPECT_EQ(call.h().WaitForExit(), 0);
      EXPECT_NE(call.h().board().EndMessage, "");
    }
    EXPECT_EQ(call.h().dir().Read("ORBI.CNF"), config);
  }
}

TEST(DamagedBoard, ACallOverEachDamagedFileLeavesWhatItDidNotMeanToChange) {
  for (const Damage& d : DataDamages()) {
    SCOPED_TRACE(d.name);
    DamagedBoardCall call(d);
    TempDir& dir = call.h().dir();
    const std::string users = dir.Read("USERS/USERIDS.BBS");
    const std::string index = dir.Read("MSGS/MESSAGES.BBS");
    const std::string files = dir.Read("FILES.BBS");
    const std::string listing = dir.Read("FILES/DIR1.BBS");
    ASSERT_TRUE(call.StartUp());
    call.ReadEverythingAndLeave();
    const std::string log = dir.Read("USERS/BOARDREC.BBS");
    EXPECT_NE(log.find("MESSAGES FOR <ALL>"), std::string::npos) << log;
    EXPECT_NE(log.find("(SCAN-ALL-MESSAGES)"), std::string::npos) << log;
    EXPECT_EQ(OtherUsers(dir.Read("USERS/USERIDS.BBS")), OtherUsers(users));
    EXPECT_EQ(dir.Read("MSGS/MESSAGES.BBS"), index);
    EXPECT_EQ(dir.Read("FILES.BBS"), files);
    EXPECT_EQ(dir.Read("FILES/DIR1.BBS"), listing);
    // The keyword search read the listing.
    EXPECT_NE(call.h().AllOutput().find("A greeting"), std::string::npos);
  }
}

}  // namespace
