// What the caller and the sysop are told when the disk is too full for one of
// the board's files, call by call: the write of that file that the caller's
// last keys lead to finds the disk full. The caller reads what was not stored, the console
// names the file, the call goes on to its end, nothing of the refused write
// is left (no temporary file, every file in agreement with the others), and
// the next call is normal. A message that was not stored is still in the
// editor and is stored at the next try.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "messages/message_record.h"
#include "platform/dos/file_faults.h"
#include "tests/harness/board_files.h"
#include "tests/harness/whole_calls.h"

namespace {

using platform::FileOperation;

const std::string kSelect = " Select Option or Press (ENTER) To Exit: ";

struct Refusal {
  std::string what;
  std::string file;  // below the board's directory
  FileOperation operation;
  // The call; a step without keys waits for the refusal, and the disk fills
  // as the keys of the step before it are typed (as the call starts when
  // there is none).
  std::vector<CallStep> steps;
  std::string told;     // what the caller reads
  std::string console;  // the notice, on the console and standard error
  RecordingRunner::Play program = nullptr;
  // What else the refusal must have left as it was.
  std::function<void(const TempDir& dir)> unchanged = nullptr;
};

// The deleted marks of MESSAGES.BBS, record by record.
std::vector<bool> DeletedMarks(const TempDir& dir) {
  std::vector<bool> marks;
  const std::string bytes = dir.Read("MESSAGES.BBS");
  for (size_t at = 0; at + kMessageRecordSize <= bytes.size(); at += kMessageRecordSize) {
    MessageRecordBytes record{};
    std::copy_n(bytes.begin() + static_cast<long>(at), kMessageRecordSize, record.begin());
    marks.push_back(DecodeMessageRecord(record).Deleted);
  }
  return marks;
}

// The upload of NEW.ZIP that DSZ.COM receives, with the caller's description.
std::vector<CallStep> Upload() {
  return {{"Select Option: ", "f"},           {"Select Option: ", "u"}, {kSelect, "z"},
          {"File Name: ", "new.zip\r"},       {"File Name: ", "\r"},    {"Continue (Y/N)? ", "y"},
          {"Description -> ", "A new file\r"}};
}

platform::ChildResult ReceiveNewZip(const platform::ChildRequest& request) {
  std::FILE* f = std::fopen((request.directory + "/NEW.ZIP").c_str(), "wb");
  if (f != nullptr) {
    std::fputs("A new file.\r\n", f);
    std::fclose(f);
  }
  return {};
}

// The sysop in the file maintenance's editor on README.TXT, with the steps.
std::vector<CallStep> EditReadme(const std::vector<CallStep>& steps) {
  return Then(Then(Then(LogOnSteps("sysop", "syspass"), {{"(S)ee Replies -> ", "\r"},
                                                         {"Select Option: ", "f"},
                                                         {"Select Option: ", "#"},
                                                         {kSelect, "e"},
                                                         {"File Name: ", "readme.txt\r"}}),
                   steps),
              Then({{kSelect, "\r"}, {kSelect, "\r"}, {"Select Option: ", "q"}}, GoodbyeSteps()));
}

const std::vector<Refusal>& Refusals() {
  static const std::vector<Refusal> refusals = {
      {"a message", "MESSAGES.BBS.NEW", FileOperation::kCreate,
       Then(LogOnSteps("ann lee", "pass"),
            Then({{"Select Option: ", "m"},
                  {kSelect, "e"},
                  {"A Message To: ", "\r"},
                  {"Subject (14 Character Maximum): ", "greetings\r"},
                  {"Which Section (List = ?): ", "1\r"},
                  {"  Continue (Y/N)? ", "y"},
                  {" 1: ", "Hello there.\r"},
                  {" 2: ", "\r"},
                  {"Select Option: ", "s"},
                  {"Sorry, the board's disk is full: your message is not stored.", ""},
                  {"It is kept here: store it again later, or abort it.", ""},
                  {"Select Option: ", "s"},
                  {kSelect, "\r"}},
                 GoodbyeSteps())),
       "Sorry, the board's disk is full: your message is not stored.",
       "DISK FULL: MESSAGES.BBS NOT WRITTEN - MESSAGE NOT STORED"},
      {"a message's text", "O4.MSG.NEW", FileOperation::kWrite,
       Then(LogOnSteps("ann lee", "pass"),
            Then({{"Select Option: ", "m"},
                  {kSelect, "e"},
                  {"A Message To: ", "\r"},
                  {"Subject (14 Character Maximum): ", "greetings\r"},
                  {"Which Section (List = ?): ", "1\r"},
                  {"  Continue (Y/N)? ", "y"},
                  {" 1: ", "Hello there.\r"},
                  {" 2: ", "\r"},
                  {"Select Option: ", "s"},
                  {"your message is not stored.", ""},
                  {"Select Option: ", "s"},
                  {kSelect, "\r"}},
                 GoodbyeSteps())),
       "your message is not stored.", "DISK FULL: O4.MSG.NEW NOT WRITTEN - MESSAGE NOT STORED"},
      {"a comment", "BOARDREC.BBS", FileOperation::kCreate,
       Then(LogOnSteps("ann lee", "pass"), {{"Select Option: ", "g"},
                                            {"Disconnect, are you sure (Y/N)? ", "y"},
                                            {"Leave any comments (Y/N)? ", "y"},
                                            {"1: ", "Nice board.\r"},
                                            {"2: ", "\r"},
                                            {"your comment is not stored.", ""}}),
       "Sorry, the board's disk is full: your comment is not stored.",
       "DISK FULL: BOARDREC.BBS NOT WRITTEN - COMMENT NOT STORED"},
      {"the log's thinning", "TEMP.BBS", FileOperation::kCreate,
       SysopMenuSteps({{kSelect, "s"},
                       {"Delete (Y/N)? ", "y"},
                       {"Sorry, the board's disk is full: the log is not thinned.", ""}}),
       "Sorry, the board's disk is full: the log is not thinned.",
       "DISK FULL: TEMP.BBS NOT WRITTEN - ACTIVITY LOG NOT THINNED"},
      {"a pack", "MESSAGES.BBS.NEW", FileOperation::kCreate,
       SysopMenuSteps({{kSelect, "p"},
                       {"Are You Sure? (Y/N)? ", "y"},
                       {"Sorry, the board's disk is full: the messages are not packed.", ""}}),
       "Sorry, the board's disk is full: the messages are not packed.",
       "DISK FULL: MESSAGES.BBS NOT WRITTEN - MESSAGES NOT PACKED"},
      {"a purge", "USERIDS.BBS.NEW", FileOperation::kCreate,
       SysopMenuSteps({{kSelect, "k"},
                       {"Are You Sure? (Y/N)? ", "y"},
                       {"Delete By Access Level (Y/N)? ", "y"},
                       {"Minimum Access To Remain: ", "3\r"},
                       {"nothing is changed.", ""},
                       {"Delete By # Of Days Since Last On (Y/N)? ", "n"}}),
       "Sorry, the board's disk is full: nothing is changed.",
       "DISK FULL: USERIDS.BBS NOT WRITTEN - USERS NOT CHANGED", nullptr,
       // OLD TIMER's message is not deleted with him.
       [](const TempDir& dir) {
         EXPECT_EQ(DeletedMarks(dir), (std::vector<bool>{true, false, false}));
       }},
      {"a door's DOOR.SYS", "DOOR.SYS", FileOperation::kCreate,
       Then(LogOnSteps("ann lee", "pass"),
            Then({{"Select Option: ", "d"}, {"the door cannot be started now.", ""}},
                 GoodbyeSteps())),
       "Sorry, the board's disk is full: the door cannot be started now.",
       "DISK FULL: DOOR.SYS NOT WRITTEN - DOOR NOT STARTED"},
      {"the visitor count", "ORBI.DAT.NEW", FileOperation::kCreate,
       Then(LogOnSteps("ann lee", "pass"), GoodbyeSteps()), "",
       "DISK FULL: ORBI.DAT NOT WRITTEN - VISITOR COUNT NOT SAVED"},
      {"an upload's listing", "UPLOADS/DIR2.BBS", FileOperation::kCreate,
       Then(LogOnSteps("ann lee", "pass"),
            Then(Then(Upload(), {{"NEW.ZIP could not be listed.", ""},
                                 {"It waits for the sysop, who can list it later.", ""},
                                 {"Select Option: ", "q"}}),
                 GoodbyeSteps())),
       "Sorry, the board's disk is full: NEW.ZIP could not be listed.",
       "DISK FULL: UPLOADS\\DIR2.BBS NOT WRITTEN - NEW.ZIP NOT LISTED", ReceiveNewZip},
      {"an upload's entry", "FILES.BBS.NEW", FileOperation::kCreate,
       Then(LogOnSteps("ann lee", "pass"),
            Then(Then(Upload(), {{"NEW.ZIP could not be listed.", ""}, {"Select Option: ", "q"}}),
                 GoodbyeSteps())),
       "NEW.ZIP could not be listed.", "DISK FULL: FILES.BBS NOT WRITTEN - NEW.ZIP NOT LISTED",
       ReceiveNewZip},
      {"a rename", "FILES.BBS.NEW", FileOperation::kCreate,
       EditReadme({{kSelect, "1\r"},
                   {"New File Name: ", "notes.txt\r"},
                   {"Disk Full - README.TXT Not Renamed", ""}}),
       "Disk Full - README.TXT Not Renamed",
       "DISK FULL: FILES.BBS NOT WRITTEN - README.TXT NOT RENAMED"},
      {"a rename's listing", "FILES/TEMP.BBS", FileOperation::kWrite,
       EditReadme({{kSelect, "1\r"},
                   {"New File Name: ", "notes.txt\r"},
                   {"Disk Full - README.TXT Not Renamed", ""}}),
       "Disk Full - README.TXT Not Renamed",
       "DISK FULL: FILES\\DIR1.BBS NOT WRITTEN - README.TXT NOT RENAMED"},
      {"a section change", "FILES.BBS.NEW", FileOperation::kCreate,
       EditReadme(
           {{kSelect, "2\r"}, {"Which Section? ", "3\r"}, {"Disk Full - Section Not Changed", ""}}),
       "Disk Full - Section Not Changed",
       "DISK FULL: FILES.BBS NOT WRITTEN - README.TXT NOT MOVED"},
      {"a new description", "FILES/TEMP.BBS", FileOperation::kFlush,
       EditReadme({{kSelect, "3\r"},
                   {"Description -> ", "Better words\r"},
                   {"New Description OK? (Y/N) ", "y"},
                   {"Disk Full - Description Not Changed", ""}}),
       "Disk Full - Description Not Changed",
       "DISK FULL: FILES\\DIR1.BBS NOT WRITTEN - FILES\\DIR1.BBS NOT CHANGED"},
      {"a removal", "FILES.BBS.NEW", FileOperation::kCreate,
       EditReadme({{kSelect, "4\r"}, {"Disk Full - Not Deleted", ""}}), "Disk Full - Not Deleted",
       "DISK FULL: FILES.BBS NOT WRITTEN - README.TXT NOT DELETED"},
  };
  return refusals;
}

class FullDisk : public ::testing::TestWithParam<Refusal> {};

TEST_P(FullDisk, TheCallerAndTheConsoleAreToldAndTheCallGoesOn) {
  const Refusal& r = GetParam();
  BoardHarness h(FixtureOptions());
  LayFixtureBoard(h.dir());
  h.programs().SetPlay(r.program);
  // As a board without a console: every notice on standard error too.
  h.board().NoticesToStandardError = true;
  bool fired = false;
  platform::FileFault fault = platform::FileFault::Nth(1, ENOSPC);
  fault.only = r.operation;
  fault.under = h.dir().File(r.file);
  fault.observe = [&fired](uint64_t, FileOperation, const std::string&, bool fails) {
    fired = fired || fails;
  };
  size_t fill_at = 0;
  while (fill_at < r.steps.size() && !r.steps[fill_at].keys.empty())
    ++fill_at;
  fill_at = fill_at < r.steps.size() && fill_at > 0 ? fill_at - 1 : 0;
  ::testing::internal::CaptureStderr();
  if (fill_at == 0) platform::ArmFileFault(fault);
  h.Start();
  ASSERT_TRUE(h.Call());
  for (size_t i = 0; i < r.steps.size(); ++i) {
    const CallStep& step = r.steps[i];
    ASSERT_TRUE(h.Await(step.prompt, 60'000))
        << "\"" << step.prompt << "\" never came; the caller read:\n"
        << h.AllOutput();
    // The step that waits for the refusal: the console has the notice now.
    if (step.keys.empty()) {
      EXPECT_TRUE(h.ExpectScreen(r.console, 1));
    }
    if (i == fill_at && i > 0) platform::ArmFileFault(fault);
    for (char c : step.keys) {
      h.Send(std::string(1, c));
      h.Settle(20);
    }
  }
  h.DropCarrier();
  EXPECT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  platform::DisarmFileFault();
  const std::string notices = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fired) << "the write was never made";
  EXPECT_NE(h.AllOutput().find(r.told), std::string::npos) << h.AllOutput();
  EXPECT_NE(notices.find("orbinex: " + r.console + "\n"), std::string::npos) << notices;
  EXPECT_FALSE(h.Exited());
  for (const std::string& temporary : TemporaryFiles(h.dir().path()))
    ADD_FAILURE() << temporary << " is left behind";
  for (const std::string& found : DataFileFaults(h.dir().path(), false))
    ADD_FAILURE() << found;
  if (r.unchanged) r.unchanged(h.dir());
  EXPECT_TRUE(NextCallIsNormal(h));
}

// A board whose user file is missing on a full disk cannot make it: each
// call is told so and hung up, the board waits for the next, and once there
// is room again a call finds the name prompt.
TEST(FullDisk, AUserFileThatCannotBeMadeEndsTheCallNotTheBoard) {
  BoardHarness h(FixtureOptions());
  LayFixtureBoard(h.dir());
  ASSERT_TRUE(std::filesystem::remove(h.dir().File("USERIDS.BBS")));
  h.board().NoticesToStandardError = true;
  platform::FileFault fault = platform::FileFault::Nth(1, ENOSPC);
  fault.only = FileOperation::kCreate;
  fault.under = h.dir().File("USERIDS.BBS");
  ::testing::internal::CaptureStderr();
  h.Start();
  for (int call = 0; call < 2; ++call) {
    platform::ArmFileFault(fault);
    ASSERT_TRUE(h.Call());
    EXPECT_TRUE(
        h.Await("Sorry, the board's disk is full: nobody can log on now.\r\n"
                "Please call again later.\r\n"))
        << Visible(h.AllOutput());
    EXPECT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  }
  platform::DisarmFileFault();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "orbinex: DISK FULL: USERIDS.BBS NOT WRITTEN - NO CALLER CAN LOG ON\n"),
            std::string::npos);
  EXPECT_FALSE(h.Exited());
  EXPECT_FALSE(h.dir().Exists("USERIDS.BBS"));
  ASSERT_TRUE(h.Call());
  EXPECT_TRUE(h.Await("What Is Your First & Last Name? ")) << h.AllOutput();
}

INSTANTIATE_TEST_SUITE_P(Refusals, FullDisk, ::testing::ValuesIn(Refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           std::string name;
                           bool start = true;
                           for (char c : info.param.what) {
                             const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                             if (!letter) {
                               start = true;
                               continue;
                             }
                             name += start && c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
                             start = false;
                           }
                           return name;
                         });

}  // namespace
