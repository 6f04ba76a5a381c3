// How a call ends when the program ends under it: the sysop's exit key, after
// which nothing more is written, and a stop from outside (SIGTERM, SIGHUP),
// which ends the call as a hang-up does, saved, and then the program.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"
#include "core/user_records.h"
#include "messages/message_record.h"
#include "platform/pc/keyboard.h"
#include "tests/harness/board_harness.h"

namespace {

std::string RecordBytes(const UserRecord& r) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  EncodeUserRecord(r, bytes);
  return std::string(bytes.begin(), bytes.end());
}

// ANN LEE (password PASS, level 5, expert, hot keys) and BOB RAY.
std::string UserFile() {
  std::string file;
  uint16_t n = 0;
  for (const char* name : {"ANN LEE", "BOB RAY"}) {
    UserRecord r;
    r.Name = name;
    r.Password = "PASS";
    r.AccessLevel = 5;
    r.UserNumber = ++n;
    r.Active = 1;
    r.HotKeys = 1;
    r.Novice = 0;
    r.LastCallText = "3-4-93 20:15";
    r.LastCallDay = 7733;
    r.ClearScreenChars = "\x0C";
    r.ScreenType = 1;
    r.LastReadMessage = 0;
    file += RecordBytes(r);
  }
  return file;
}

// Message 1 from BOB RAY to the addressee, in section 1.
std::string IndexFile(int16_t addressee) {
  MessageRecord m;
  m.Number = 1;
  m.Sender = 2;
  m.Addressee = addressee;
  m.Subject = "HELLO";
  m.Section = 1;
  const MessageRecordBytes bytes = EncodeMessageRecord(m);
  return std::string(bytes.begin(), bytes.end());
}

// Every file of the board's directory with its content.
std::map<std::string, std::string> Files(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    files[name] = dir.Read(name);
  }
  return files;
}

// A call in progress: prompts answered in turn, one key at a time.
struct Caller {
  explicit Caller(int16_t addressee = 0) {
    h.dir().Write("USERIDS.BBS", UserFile());
    h.dir().Write("MESSAGES.BBS", IndexFile(addressee));
    h.dir().Write("O1.MSG", "Hello there.\r\n");
    h.Start();
  }
  bool Play(const std::vector<std::pair<std::string, std::string>>& steps) {
    for (const auto& [prompt, keys] : steps) {
      if (!h.Expect(prompt)) return false;
      for (char key : keys) {
        h.Send(std::string(1, key));
        h.Settle(20);
      }
    }
    h.Settle();
    return true;
  }
  bool LogOnAnn() {
    return h.Call(2400) &&
           Play({{"What Is Your First & Last Name? ", "ann lee\r"}, {"Password    ? ", "pass\r"}});
  }
  BoardHarness h;
};

const std::string kMenu = "Select Option: ";
const std::string kMessageMenu = " Select Option or Press (ENTER) To Exit: ";

struct ExitCase {
  const char* where;
  int16_t addressee;  // of message 1
  bool new_caller;
  std::vector<std::pair<std::string, std::string>> steps;  // down to the prompt F10 answers
  std::string prompt;
};

// F10 at a prompt of each subsystem: the program ends there, and not one byte
// of any data file changes after the key (no " VIEWED " line, no index, no
// record of a half-registered user, no comment, no log-off line).
TEST(ExitKey, NothingIsWrittenAfterItAtAPromptOfEverySubsystem) {
  const std::vector<ExitCase> cases = {
      {"mailbox reader", 1, false, {}, "Press Enter To Continue or (D)elete"},
      {"reader", 0, false, {{kMenu, "m"}, {kMessageMenu, "n"}}, "(Q)uit .. (R)eply  -> "},
      {"entry",
       0,
       false,
       {{kMenu, "m"},
        {kMessageMenu, "e"},
        {"A Message To: ", "\r"},
        {"Subject (14 Character Maximum): ", "hi\r"},
        {"Which Section (List = ?): ", "1\r"},
        {"  Continue (Y/N)? ", "y"},
        {" 1: ", "first line\r"}},
       " 2: "},
      {"registration",
       0,
       true,
       {{"What Is Your First & Last Name? ", "new caller\r"},
        {"Your Name Is NEW CALLER (Y/N)? ", "y"},
        {"Select Password : ", "secret\r"},
        {"Once more please: ", "secret\r"},
        {"Do you want hotkeys (Y/N)? ", "y\r"},
        {"IBM Compatible Computer (Y/N)? ", "y"}},
       "(3) COLOR ONLY (ASCII + ANSI COLOR)\r\n \r\nSelect Option: "},
      {"user listing", 0, false, {{kMenu, "u"}}, "Press Enter To Continue "},
      {"comment",
       0,
       false,
       {{kMenu, "p"}, {"Leave a comment (Y/N)? ", "y"}, {"1: ", "hello sysop\r"}},
       "2: "},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.where);
    Caller caller(c.addressee);
    if (c.new_caller) {
      ASSERT_TRUE(caller.h.Call(2400));
    } else {
      ASSERT_TRUE(caller.LogOnAnn());
    }
    ASSERT_TRUE(caller.Play(c.steps));
    ASSERT_TRUE(caller.h.Expect(c.prompt));
    caller.h.Settle();
    const std::map<std::string, std::string> before = Files(caller.h.dir());
    caller.h.PressFunctionKey(platform::scan::kF10);
    EXPECT_EQ(caller.h.WaitForExit(), 0);
    EXPECT_TRUE(Files(caller.h.dir()) == before);
    EXPECT_FALSE(caller.h.dir().Exists("BOARDREC.BBS"));
  }
}

// A service stop while the caller is still in the message menu, after
// storing a message: the call ends as a hang-up ends it (the message is
// kept, the record saved, the log-off line written) and the program with 0.
TEST(StopFromOutside, DuringACallSavesItAsAHangUpAndEndsTheProgram) {
  Caller caller;
  ASSERT_TRUE(caller.LogOnAnn());
  ASSERT_TRUE(caller.Play({{kMenu, "m"},
                           {kMessageMenu, "e"},
                           {"A Message To: ", "bob ray\r"},
                           {"Subject (14 Character Maximum): ", "reply\r"},
                           {"Which Section (List = ?): ", "1\r"},
                           {"?): ", "p"},
                           {"  Continue (Y/N)? ", "y"},
                           {" 1: ", "kept for good\r"},
                           {" 2: ", "\r"},
                           {kMenu, "s"}}));
  ASSERT_TRUE(caller.h.Expect(kMessageMenu));
  caller.h.Settle();
  caller.h.board().StopRequested = true;
  EXPECT_EQ(caller.h.WaitForExit(10'000), 0);
  EXPECT_EQ(caller.h.dir().Read("O2.MSG"), "kept for good\r\n");
  const std::string index = caller.h.dir().Read("MESSAGES.BBS");
  ASSERT_EQ(index.size(), 2 * kMessageRecordSize);
  MessageRecordBytes stored{};
  std::copy(index.begin() + kMessageRecordSize, index.end(), stored.begin());
  EXPECT_EQ(DecodeMessageRecord(stored).Addressee, 2);
  const std::string log = caller.h.dir().Read("BOARDREC.BBS");
  EXPECT_NE(log.find("ANN LEE ENTERED MESSAGE(S)\r\n"), std::string::npos);
  EXPECT_NE(log.find("* LOG *  :  ANN LEE"), std::string::npos);
  std::array<uint8_t, kUserRecordSize> ann{};
  const std::string users = caller.h.dir().Read("USERIDS.BBS");
  std::copy(users.begin(), users.begin() + kUserRecordSize, ann.begin());
  EXPECT_EQ(DecodeUserRecord(ann).LastCallText, "3-5-93 9:7");
  EXPECT_EQ(caller.h.dir().Read("ORBI.DAT"), "1");
  // The line is dropped: DTR off, so a modem hangs up.
  EXPECT_FALSE(caller.h.modem().Dtr());
}

TEST(StopFromOutside, AtTheWaitScreenEndsTheProgramAtOnce) {
  BoardHarness h;
  h.dir().Write("ORBI.DAT", "7");
  h.Start();
  ASSERT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  h.board().StopRequested = true;
  EXPECT_EQ(h.WaitForExit(100), 0);
  EXPECT_EQ(h.dir().Read("ORBI.DAT"), "7");
  EXPECT_FALSE(h.dir().Exists("BOARDREC.BBS"));
}

}  // namespace
