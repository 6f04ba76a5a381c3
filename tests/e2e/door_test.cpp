// The starter board's outside programs against the built program, whose
// console is a real terminal (a tmux pane). Over telnet the caller plays the
// number-guessing door to its end and is back at the menu, the sysop's screen
// showing the door as the caller sees it, its colour sequences interpreted; a
// caller who hangs up in the middle of the door ends it (its processes gone
// within two seconds, the board waiting for the next caller); a stop signal
// in the middle of a door that ignores SIGHUP leaves no child behind; a level-9
// caller runs a command in the remote shell and types EXIT. In a local call
// the door has the sysop's terminal and the board's screen comes back after.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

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
using e2e::TelnetClient;

const std::string kMainMenu = " Select Option: ";

// A process that is there and not a zombie (a container's first process may
// never reap one).
bool Alive(pid_t pid) {
  const std::string status = e2e::ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  if (status.empty()) return false;
  const size_t paren = status.rfind(')');
  return paren == std::string::npos || paren + 2 >= status.size() || status[paren + 2] != 'Z';
}

// Gone within two seconds.
bool Gone(pid_t pid) {
  for (int i = 0; i < 100 && Alive(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !Alive(pid);
}

// The live processes whose command line names this file (the door's shell).
std::vector<pid_t> ProcessesRunning(const std::string& path) {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string text = e2e::ReadProcFile("/proc/" + std::string(entry->d_name) + "/cmdline");
    if (text.find(path) != std::string::npos && Alive(pid)) pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

// The starter board in a tmux pane, listening for telnet callers.
struct BoardInPane {
  BoardInPane() : port(e2e::FreePort()) {
    e2e::LayOutBoard(dir, port);
    pane = std::make_unique<TmuxPane>("cd " + TmuxPane::Quote(dir.path()) + " && " +
                                      ORBINEX_PROGRAM + " 2> orbinex.err; exec sleep 600");
    for (int i = 0; i < 500 && !e2e::Listening(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool Ready() const {
    return pane->ok() && e2e::Listening(port) && PaneShows(*pane, "Awaiting Caller: ");
  }

  TempDir dir;
  uint16_t port;
  std::unique_ptr<TmuxPane> pane;
};

// A new caller's registration, up to the main menu.
bool AtTheMenu(TelnetClient& caller, const std::string& name, char screen_type = 0) {
  return e2e::Register(caller, name, "Caller7", screen_type) && caller.WaitFor(kMainMenu);
}

bool Skip() {
  return !fs::exists(fs::path(ORBINEX_BOARD_DIR) / "DOOR.BAT") || !TmuxPane::Installed();
}

TEST(Door, ACallerPlaysTheStarterDoorToItsEndAndTheSysopWatches) {
  if (Skip()) GTEST_SKIP() << "no starter door or no tmux";
  BoardInPane board;
  ASSERT_TRUE(board.Ready()) << board.dir.Read("orbinex.err");
  TelnetClient ann(board.port);
  // A new caller gets level 2 at once (AUTOVAL), the starter board's door level.
  ASSERT_TRUE(AtTheMenu(ann, "ann caller", '2')) << ann.printed();

  ASSERT_TRUE(AnswerKey(ann, 'd', "*** THE NUMBER CAVE ***")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("Welcome, ANN CALLER!")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(" minutes left on the board today.")) << ann.printed();
  // The sysop sees the door as the caller does, its colours interpreted.
  EXPECT_TRUE(PaneShows(*board.pane, "*** THE NUMBER CAVE ***"));
  EXPECT_TRUE(PaneShows(*board.pane, "Welcome, ANN CALLER!"));
  for (const std::string& row : board.pane->Capture())
    EXPECT_EQ(row.find("[0;1;"), std::string::npos) << row;

  // Seven halvings find any number from 1 to 100.
  int low = 1;
  int high = 100;
  bool found = false;
  for (int guess_number = 1; guess_number <= 7 && !found; ++guess_number) {
    ASSERT_TRUE(ann.WaitFor("Guess #" + std::to_string(guess_number) + ": ")) << ann.printed();
    const int guess = (low + high) / 2;
    e2e::TypeShown(ann, std::to_string(guess));
    ann.Type("\r");
    switch (ann.WaitForAny({"Higher than", "Lower than", "You found it: "})) {
      case 0:
        low = guess + 1;
        break;
      case 1:
        high = guess - 1;
        break;
      case 2:
        found = true;
        EXPECT_TRUE(ann.WaitFor(std::to_string(guess) + ", in " + std::to_string(guess_number) +
                                " guesses.  Well played, ANN CALLER!"))
            << ann.printed();
        break;
      default:
        FAIL() << ann.printed();
    }
  }
  EXPECT_TRUE(found) << ann.printed();
  // The door has ended and the call goes on.
  ASSERT_TRUE(ann.WaitFor(kMainMenu)) << ann.printed();
  EXPECT_TRUE(ProcessesRunning(board.dir.File("DOOR.BAT")).empty());
  EXPECT_EQ(board.dir.Read("DOOR.SYS").substr(0, 12), "ANN CALLER\r\n");
  ASSERT_TRUE(AnswerKey(ann, 'g', "Thanks for calling")) << ann.printed();
}

TEST(Door, HangingUpInTheDoorEndsItAndTheBoardWaitsForTheNextCaller) {
  if (Skip()) GTEST_SKIP() << "no starter door or no tmux";
  BoardInPane board;
  ASSERT_TRUE(board.Ready()) << board.dir.Read("orbinex.err");
  {
    TelnetClient ann(board.port);
    ASSERT_TRUE(AtTheMenu(ann, "ann caller")) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, 'd', "Guess #1: ")) << ann.printed();
    EXPECT_EQ(ProcessesRunning(board.dir.File("DOOR.BAT")).size(), 1u);
  }
  // The caller has hung up.
  const auto hung_up = std::chrono::steady_clock::now();
  while (!ProcessesRunning(board.dir.File("DOOR.BAT")).empty() &&
         std::chrono::steady_clock::now() - hung_up < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::seconds(2));
  EXPECT_TRUE(PaneShows(*board.pane, "Awaiting Caller: "));
  // The log-off of the dropped call is written, and the next caller gets in.
  EXPECT_TRUE(WaitForFileText(board.dir.File("USERS/BOARDREC.BBS"), "ANN CALLER"));
  TelnetClient next(board.port);
  EXPECT_TRUE(next.WaitFor("What Is Your First & Last Name? ")) << next.printed();
}

TEST(Door, StoppingTheBoardInTheMiddleOfADoorLeavesNoChildBehind) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "DOOR.BAT")) GTEST_SKIP() << "no starter door";
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  // A door that will not end by itself, nor on SIGHUP.
  dir.WriteProgram("DOOR.BAT",
                   "#!/bin/sh\ntrap '' HUP\nsleep 30 &\necho $! > KID\necho stubborn\nwait\n");
  std::unique_ptr<e2e::Child> program = e2e::StartBoard(dir, port);
  ASSERT_NE(program, nullptr) << dir.Read("orbinex.out");
  TelnetClient ann(port);
  ASSERT_TRUE(AtTheMenu(ann, "ann caller")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'd', "stubborn")) << ann.printed();
  // (The shell's fork for sleep may not have become sleep yet.)
  EXPECT_FALSE(ProcessesRunning(dir.File("DOOR.BAT")).empty());
  kill(program->pid(), SIGTERM);
  EXPECT_EQ(program->Wait(), 0) << dir.Read("orbinex.out");
  // The door and what it started are gone with the board.
  EXPECT_TRUE(ProcessesRunning(dir.File("DOOR.BAT")).empty());
  const std::string kid = dir.Read("KID");
  ASSERT_FALSE(kid.empty());
  EXPECT_TRUE(Gone(static_cast<pid_t>(std::atoi(kid.c_str()))));
}

TEST(Door, ALevelNineCallerRunsACommandInTheRemoteShellAndTypesExit) {
  if (Skip()) GTEST_SKIP() << "no starter door or no tmux";
  BoardInPane board;
  ASSERT_TRUE(board.Ready()) << board.dir.Read("orbinex.err");
  TelnetClient sysop(board.port);
  ASSERT_TRUE(AtTheMenu(sysop, "sam sysop")) << sysop.printed();
  // The sysop at the console gives the caller level 9.
  board.pane->SendKeys("F4");
  ASSERT_TRUE(PaneShows(*board.pane, "New Access For User (0-9)"));
  board.pane->SendKeys("-l 9");
  ASSERT_TRUE(PaneShows(*board.pane, "The New Access Level Is:  9"));
  ASSERT_TRUE(AnswerKey(sysop, '#', " Select Option or Press (ENTER) To Exit: "))
      << sysop.printed();
  ASSERT_TRUE(AnswerKey(sysop, 'd', "Type EXIT <CR> to return to Orbinex")) << sysop.printed();
  const std::string prompt = board.dir.path() + "> ";
  ASSERT_TRUE(sysop.WaitFor(prompt)) << sysop.printed();
  ASSERT_TRUE(e2e::AnswerLine(sysop, "echo shell says $((6 * 7))", "shell says 42"))
      << sysop.printed();
  ASSERT_TRUE(sysop.WaitFor(prompt)) << sysop.printed();
  // The console shows the shell on the line as the caller sees it.
  EXPECT_TRUE(PaneShows(*board.pane, "shell says 42"));
  // EXIT as the board told, and the sysop menu is back.
  ASSERT_TRUE(e2e::AnswerLine(sysop, "EXIT", " Select Option or Press (ENTER) To Exit: "))
      << sysop.printed();
  EXPECT_TRUE(ProcessesRunning(board.dir.File("RCTTY.BAT")).empty());
}

TEST(Door, ALocalDoorHasTheSysopsTerminalAndTheBoardComesBackAfterIt) {
  if (Skip()) GTEST_SKIP() << "no starter door or no tmux";
  BoardInPane board;
  ASSERT_TRUE(board.Ready()) << board.dir.Read("orbinex.err");
  {
    TelnetClient ann(board.port);
    ASSERT_TRUE(AtTheMenu(ann, "ann caller")) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, 'g', "Thanks for calling")) << ann.printed();
  }
  TmuxPane& pane = *board.pane;
  ASSERT_TRUE(PaneShows(pane, "Awaiting Caller: "));
  pane.SendKeys("F5");
  ASSERT_TRUE(PaneShows(pane, "ENTERING LOCAL ->"));
  pane.SendKeys("Enter");
  // (The pane's rows are read without their trailing blanks.)
  ASSERT_TRUE(PaneShows(pane, "What Is Your First & Last Name?"));
  ASSERT_TRUE(PaneTypeShown(pane, "What Is Your First & Last Name? ", "ann caller"));
  pane.SendKeys("Enter");
  ASSERT_TRUE(PaneShows(pane, "Password    ?"));
  pane.SendKeys("-l Caller7");  // the password AtTheMenu gave
  pane.SendKeys("Enter");
  // The log-on screens, each waiting for Enter, up to the menu.
  const std::string menu = " Select Option:";
  bool at_menu = false;
  for (int i = 0; i < 10 && !at_menu; ++i) {
    ASSERT_TRUE(pane.WaitFor([&](const std::vector<std::string>& rows) {
      for (const std::string& row : rows) {
        if (row.find(menu) != std::string::npos) at_menu = true;
        if (at_menu || row.find("Press Enter To Continue") != std::string::npos) return true;
      }
      return false;
    }));
    if (!at_menu) {
      pane.SendKeys("Enter");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
  ASSERT_TRUE(at_menu);
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");

  // The door runs on the terminal itself: the board's screen has stepped aside.
  pane.SendKeys("-l d");
  ASSERT_TRUE(PaneShows(pane, "Guess #1:"));
  EXPECT_TRUE(PaneShows(pane, "Welcome, ANN CALLER!"));
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(board.dir.Read("DOOR.SYS").substr(0, 15), "ANN CALLER\r\n0\r\n");
  pane.SendKeys("-l q");
  pane.SendKeys("Enter");
  // Back on the board's screen, drawn again, and the call goes on.
  EXPECT_TRUE(pane.WaitForFormat("#{alternate_on}", "1"));
  EXPECT_TRUE(PaneShows(pane, menu));
  EXPECT_TRUE(ProcessesRunning(board.dir.File("DOOR.BAT")).empty());
  pane.SendKeys("F10");
}

}  // namespace
