// A whole call to the built program on a copy of the starter board, which
// runs in a real terminal (a tmux pane) as the sysop's console: the caller
// reads a bulletin, pages the sysop, whose terminal rings; the sysop answers
// with Ctrl-A at the console and each side sees the other's typing; the
// caller says goodbye, the connection closes and the log-off line is written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using e2e::TelnetClient;
using e2e::TypeShown;

const std::string kMainMenu = " Select Option: ";
const std::string kBulletinMenu = " Select Option or Press (ENTER) To Exit: ";

TEST(PageAndGoodbye, ABulletinAPageAnsweredAtTheConsoleAChatAndGoodbye) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  TmuxPane pane("cd " + TmuxPane::Quote(dir.path()) + " && " + ORBINEX_PROGRAM +
                " 2> orbinex.err; exec sleep 600");
  ASSERT_TRUE(pane.ok());
  for (int i = 0; i < 500 && !e2e::Listening(port); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(e2e::Listening(port)) << dir.Read("orbinex.err");
  ASSERT_TRUE(PaneShows(pane, "Awaiting Caller: "));
  pane.SendKeys("F1");  // the sysop is available for a chat

  TelnetClient ann(port);
  ASSERT_TRUE(e2e::Register(ann, "ann caller", "Caller7")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kMainMenu)) << ann.printed();

  // Bulletin 1 of the starter board, its first page, and back.
  ASSERT_TRUE(AnswerKey(ann, 'b', "[1] About this board")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kBulletinMenu)) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "1", "ABOUT THIS BOARD")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("Press Enter To Continue OR (Q) = QUIT -> ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'q', kBulletinMenu)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kMainMenu)) << ann.printed();

  // The page rings the sysop's terminal; Ctrl-A there answers it.
  EXPECT_EQ(pane.Format("#{window_bell_flag}"), "0");
  ASSERT_TRUE(AnswerKey(ann, 'p', "PAGING THE SYSOP  ")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("* \a")) << ann.printed();
  EXPECT_TRUE(pane.WaitForFormat("#{window_bell_flag}", "1"));
  ASSERT_TRUE(PaneShows(pane, "PAGING THE SYSOP  * "));
  pane.SendKeys("C-a");
  ASSERT_TRUE(ann.WaitFor("ANN CALLER, this is the sysop.\r\n")) << ann.printed();
  ASSERT_TRUE(PaneShows(pane, "ANN CALLER, this is the sysop."));
  EXPECT_TRUE(PaneShows(pane, "Sysop, press ^Q to exit."));

  // Each side sees the other's typing.
  ASSERT_TRUE(TypeShown(ann, "hello sysop")) << ann.printed();
  EXPECT_TRUE(PaneShows(pane, "hello sysop"));
  for (char c : std::string("hi ann")) {
    pane.SendKeys("-l " + TmuxPane::Quote(std::string(1, c)));
    ASSERT_TRUE(ann.WaitFor(std::string(1, c))) << ann.printed();
  }
  EXPECT_TRUE(PaneShows(pane, "hello sysophi ann"));
  pane.SendKeys("C-q");
  ASSERT_TRUE(ann.WaitFor(kMainMenu)) << ann.printed();

  // Goodbye: the board hangs up and writes the call's log-off line.
  ASSERT_TRUE(AnswerKey(ann, 'g', "Disconnect, are you sure (Y/N)? ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'y', "Leave any comments (Y/N)? ")) << ann.printed();
  ann.Type("n");
  EXPECT_TRUE(ann.WaitFor("Connection closed by foreign host.")) << ann.printed();
  EXPECT_EQ(ann.process().Wait(), 0);
  ASSERT_TRUE(WaitForFileText(dir.File("USERS/BOARDREC.BBS"), "* LOG *  :  ANN CALLER"))
      << dir.Read("USERS/BOARDREC.BBS");
  const std::string log = dir.Read("USERS/BOARDREC.BBS");
  EXPECT_NE(log.find(":  ANN CALLER VIEWED THE BULLETINS\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(":  ANN CALLER ATTEMPTED TO PAGE THE SYSOP\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("* LOG *  :  ANN CALLER................ ON: "), std::string::npos) << log;
  EXPECT_TRUE(PaneShows(pane, "Awaiting Caller: "));
}

}  // namespace
