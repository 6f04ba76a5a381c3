// The console's waits against the built program in a real terminal (a tmux
// pane): the access and time boxes wait for the sysop's key while the board
// still notices the caller hanging up and a stop signal; a terminal that goes
// away ends the box, and the board then ends (the terminal's SIGHUP) or, when
// no SIGHUP comes (a board in a session of its own), goes on headless with
// the caller, sleeping instead of spinning on the dead terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

using e2e::TelnetClient;

constexpr const char* kNamePrompt = "What Is Your First & Last Name? ";

// The process is gone (or a zombie nobody reaps), within the patience.
bool Ended(pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + e2e::kPatience;
  while (std::chrono::steady_clock::now() < until) {
    const std::string stat = e2e::ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (stat.empty() ||
        (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z'))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The processor time a process has used, in seconds.
double CpuSeconds(pid_t pid) {
  const std::string stat = e2e::ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n >= 14) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The starter board in a pane of its own, its process number in "pid"; the
// shell around the program keeps its exit status and the terminal's modes
// when it is in the pane's session.
struct ConsoleBoard {
  explicit ConsoleBoard(bool own_session) : port(e2e::FreePort()) {
    e2e::LayOutBoard(dir, port);
    const std::string board = "echo $$ > pid; exec " + std::string(ORBINEX_PROGRAM);
    const std::string run = own_session
                                ? "setsid -w sh -c " + TmuxPane::Quote(board + " 2> orbinex.err")
                                : "stty -g > before && sh -c " + TmuxPane::Quote(board) +
                                      " 2> orbinex.err; echo $? > rc; stty -g > after";
    pane = std::make_unique<TmuxPane>("cd " + TmuxPane::Quote(dir.path()) + " && " + run +
                                      "; exec sleep 600");
  }
  bool Ready() {
    if (!pane->ok() || !PaneShows(*pane, "Awaiting Caller: ")) return false;
    pid = std::atoi(dir.Read("pid").c_str());
    return pid > 0 && e2e::Listening(port);
  }

  TempDir dir;
  uint16_t port;
  std::unique_ptr<TmuxPane> pane;
  pid_t pid = 0;
};

// The caller hangs up while the access box waits: the board is back at the
// wait screen and the next caller is answered; a stop signal while the time
// box waits ends the program with 0 and the terminal as it was.
TEST(ConsoleWaits, TheBoxesEndWhenTheCallerHangsUpOrTheBoardIsStopped) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  ConsoleBoard board(false);
  ASSERT_TRUE(board.Ready()) << board.dir.Read("orbinex.err");
  {
    TelnetClient ann(board.port);
    ASSERT_TRUE(ann.WaitFor(kNamePrompt)) << ann.printed();
    board.pane->SendKeys("F4");
    ASSERT_TRUE(PaneShows(*board.pane, "New Access For User (0-9)"));
  }
  ASSERT_TRUE(PaneShows(*board.pane, "Awaiting Caller: "));
  TelnetClient bob(board.port);
  ASSERT_TRUE(bob.WaitFor(kNamePrompt)) << bob.printed();
  board.pane->SendKeys("M-t");
  ASSERT_TRUE(PaneShows(*board.pane, "How much more time?"));
  ASSERT_EQ(kill(board.pid, SIGTERM), 0);
  ASSERT_TRUE(WaitForFileText(board.dir.File("after"), "\n")) << board.dir.Read("orbinex.err");
  EXPECT_EQ(board.dir.Read("rc"), "0\n");
  EXPECT_EQ(board.dir.Read("after"), board.dir.Read("before"));
  EXPECT_EQ(board.pane->Format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
}

// The sysop's terminal goes away while the access box waits. A board in the
// terminal's session gets its SIGHUP and ends, letting go of the line; a
// board in a session of its own gets none: the box ends, the caller is
// answered headless, the board sleeps while it waits, and it still stops on
// SIGTERM. The two boards run side by side.
TEST(ConsoleWaits, ALostTerminalEndsTheBoxAndNothingSpins) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  ConsoleBoard in_session(false);
  ConsoleBoard own_session(true);
  ASSERT_TRUE(in_session.Ready()) << in_session.dir.Read("orbinex.err");
  ASSERT_TRUE(own_session.Ready()) << own_session.dir.Read("orbinex.err");
  TelnetClient ann(in_session.port);
  TelnetClient bob(own_session.port);
  ASSERT_TRUE(ann.WaitFor(kNamePrompt)) << ann.printed();
  ASSERT_TRUE(bob.WaitFor(kNamePrompt)) << bob.printed();
  for (ConsoleBoard* board : {&in_session, &own_session}) {
    board->pane->SendKeys("F4");
    ASSERT_TRUE(PaneShows(*board->pane, "New Access For User (0-9)"));
    board->pane.reset();  // the terminal is gone
  }

  EXPECT_TRUE(Ended(in_session.pid));
  EXPECT_TRUE(ann.WaitFor("Connection closed by foreign host.")) << ann.printed();
  EXPECT_FALSE(e2e::Listening(in_session.port));

  ASSERT_TRUE(e2e::AnswerLine(bob, "bob caller", "Your Name Is BOB CALLER (Y/N)? "))
      << bob.printed();
  // Waiting for bob's answer, the board sleeps: it spends a small part of a
  // second of processor time in a second (a spin on the dead terminal would
  // spend all of it).
  const double before = CpuSeconds(own_session.pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(CpuSeconds(own_session.pid) - before, 0.25);
  ASSERT_EQ(kill(own_session.pid, SIGTERM), 0);
  EXPECT_TRUE(Ended(own_session.pid));
  EXPECT_TRUE(bob.WaitFor("Connection closed by foreign host.")) << bob.printed();
  EXPECT_FALSE(e2e::Listening(own_session.port));
}

}  // namespace
