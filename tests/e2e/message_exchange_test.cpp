// Two callers exchange messages over telnet on a copy of the starter board:
// one writes to the other and hangs up; the other finds it in the mailbox
// check at log-on, reads it and replies; the first sees the reply under the
// thread's tag. The index and the text files are looked at afterwards. And a
// text full of escape sequences, read by a caller while the board runs in a
// real terminal, reaches that terminal only as the console drew it, and the
// caller only as colours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using e2e::LogOn;
using e2e::Register;
using e2e::TelnetClient;
using e2e::TypeShown;

const std::string kMainMenu = " Select Option: ";
const std::string kMessageMenu = " Select Option or Press (ENTER) To Exit: ";

// A message typed line by line after the entry screen's first line prompt.
bool TypeMessage(TelnetClient& caller, const std::string& line) {
  return caller.WaitFor(" 1: ") && AnswerLine(caller, line, " 2: ") &&
         AnswerKey(caller, '\r', "Select Option: ");
}

TEST(TelnetMessages, AMessageIsFoundInTheMailboxReadAndAnswered) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int log =
      open(dir.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  e2e::Child board({ORBINEX_PROGRAM}, dir.path(), null_in, log);
  close(null_in);
  close(log);
  for (int i = 0; i < 500 && !e2e::Listening(port) && board.running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(e2e::Listening(port)) << dir.Read("orbinex.out");

  {
    TelnetClient bob(port);
    ASSERT_TRUE(Register(bob, "bob reader", "Reader7")) << bob.printed();
    ASSERT_TRUE(bob.WaitFor(" Sorry, no new mail")) << bob.printed();
    ASSERT_TRUE(bob.WaitFor(kMainMenu)) << bob.printed();
  }
  {
    TelnetClient ann(port);
    ASSERT_TRUE(Register(ann, "ann writer", "Writer7")) << ann.printed();
    ASSERT_TRUE(ann.WaitFor(kMainMenu)) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, 'm', kMessageMenu)) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, 'e', "A Message To: ")) << ann.printed();
    ASSERT_TRUE(AnswerLine(ann, "bob reader", "Subject (14 Character Maximum): ")) << ann.printed();
    ASSERT_TRUE(AnswerLine(ann, "Lunch", "Which Section (List = ?): ")) << ann.printed();
    ASSERT_TRUE(AnswerLine(ann, "1", "?): ")) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, 'p', "  Continue (Y/N)? ")) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, 'y', "")) << ann.printed();
    ASSERT_TRUE(TypeMessage(ann, "Lunch at noon?")) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, 's', kMessageMenu)) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, '\r', kMainMenu)) << ann.printed();
  }
  {
    TelnetClient bob(port);
    ASSERT_TRUE(LogOn(bob, "bob reader", "READER7")) << bob.printed() << dir.Read("orbinex.out");
    ASSERT_TRUE(bob.WaitFor("  To: BOB READER   From: ANN WRITER  Subject: Lunch\r\n"))
        << bob.printed();
    ASSERT_TRUE(bob.WaitFor("  Message: #1   Section: General Discussion   Date: "))
        << bob.printed();
    ASSERT_TRUE(bob.WaitFor("Lunch at noon?\r\n")) << bob.printed();
    ASSERT_TRUE(bob.WaitFor("(S)ee Replies -> ")) << bob.printed();
    ASSERT_TRUE(AnswerKey(bob, 'r', "(A)SCII Upload or (T)ype The Message? ")) << bob.printed();
    ASSERT_TRUE(AnswerKey(bob, 't', "?): ")) << bob.printed();
    ASSERT_TRUE(AnswerKey(bob, 'p', "  Continue (Y/N)? ")) << bob.printed();
    ASSERT_TRUE(AnswerKey(bob, 'y', "")) << bob.printed();
    ASSERT_TRUE(TypeMessage(bob, "Yes, see you there.")) << bob.printed();
    ASSERT_TRUE(AnswerKey(bob, 's', "  (Reply Follows) \r\n")) << bob.printed();
    ASSERT_TRUE(bob.WaitFor("(S)ee Replies -> ")) << bob.printed();
    ASSERT_TRUE(AnswerKey(bob, '\r', kMainMenu)) << bob.printed();
  }
  {
    TelnetClient ann(port);
    ASSERT_TRUE(LogOn(ann, "ann writer", "WRITER7")) << ann.printed();
    ASSERT_TRUE(ann.WaitFor("  To: ANN WRITER   From: BOB READER  Subject: MSG 1\r\n"))
        << ann.printed();
    ASSERT_TRUE(ann.WaitFor("  Message: #2   Section: General Discussion   Date: "))
        << ann.printed();
    ASSERT_TRUE(ann.WaitFor("Yes, see you there.\r\n")) << ann.printed();
    ASSERT_TRUE(ann.WaitFor("(S)ee Replies -> ")) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, '\r', kMainMenu)) << ann.printed();
  }
  // Both messages are on disk, the reply under the thread's tag.
  const std::string index = dir.Read("MSGS/MESSAGES.BBS");
  ASSERT_EQ(index.size(), 2u * 27u) << dir.Read("orbinex.out");
  EXPECT_EQ(index.substr(6, 6), "\x05Lunch");
  EXPECT_EQ(index.substr(27 + 6, 6), "\x05MSG 1");
  EXPECT_EQ(dir.Read("MSGS/O1.MSG"), "Lunch at noon?\r\n");
  EXPECT_EQ(dir.Read("MSGS/O2.MSG"), "Yes, see you there.\r\n");
}

// What the author wrote: a window title, a leave of the alternate screen and
// colour, each of which would change the sysop's terminal if it got there.
const std::string kEscapeText = "\x1b]2;PWNED\x07\x1b[?1049l\x1b[31mRED\x1b[0m TEXT";

TEST(TelnetMessages, EscapeSequencesInATextReachTheSysopsTerminalOnlyThroughTheConsole) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  e2e::StoreMessage(dir, "ANSI ART", kEscapeText);
  TmuxPane pane("cd " + TmuxPane::Quote(dir.path()) + " && " + ORBINEX_PROGRAM +
                " 2> orbinex.err; exec sleep 600");
  ASSERT_TRUE(pane.ok());
  for (int i = 0; i < 500 && !e2e::Listening(port); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(e2e::Listening(port)) << dir.Read("orbinex.err");
  ASSERT_TRUE(pane.WaitForFormat("#{alternate_on}", "1"));
  const std::string title = pane.Format("#{pane_title}");

  TelnetClient ann(port);
  ASSERT_TRUE(Register(ann, "ann writer", "Writer7")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kMainMenu)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'm', kMessageMenu)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'a', " Begin with which message? ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "1", "(R)eply  -> ")) << ann.printed();
  // The caller gets the colours the author wrote, and neither the title nor
  // the leave of the alternate screen: those would change the caller's
  // terminal as they would the sysop's.
  EXPECT_NE(ann.printed().find("\x1b[31mRED\x1b[0m TEXT\r\n"), std::string::npos);
  EXPECT_EQ(ann.printed().find("PWNED"), std::string::npos);
  EXPECT_EQ(ann.printed().find("\x1b[?1049l"), std::string::npos);
  // The console drew the text; the terminal kept its screen and its title.
  EXPECT_TRUE(pane.WaitFor([](const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
      if (row.find("RED TEXT") != std::string::npos) return true;
    }
    return false;
  })) << dir.Read("orbinex.err");
  for (const std::string& row : pane.Capture()) {
    EXPECT_EQ(row.find("[?1049l"), std::string::npos) << row;
    EXPECT_EQ(row.find("[31m"), std::string::npos) << row;
  }
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
  EXPECT_EQ(pane.Format("#{pane_title}"), title);
  ASSERT_TRUE(AnswerKey(ann, '\r', kMessageMenu)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kMainMenu)) << ann.printed();
}

}  // namespace
