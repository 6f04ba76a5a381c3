// DOS doors in DOSBox against the built program, whose console is a real
// terminal (a tmux pane). Two test doors written in assembly are built with
// nasm (tests/e2e/dos): one drives the UART's registers, the other goes
// through the BIOS serial interrupt. The board's DOOR.BAT is a DOS batch
// file that changes to the door's directory on drive D: (a DRIVE_D line)
// and runs it with DOOR.SYS's DOS name. Over telnet, in binary both ways,
// the caller meets each door, which greets by the name DOOR.SYS gives, echoes
// every byte exactly (0xFF and NUL among them) and ends on Q; the menu comes
// back. The sysop's screen shows the door as the caller sees it. A level-9
// caller gets DOSBox's prompt from a DOS RCTTY.BAT and types EXIT. A caller
// who hangs up in the middle of a door ends DOSBox: no process and no file
// of the run are left.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/telnet_caller.h"
#include "tests/harness/shell_command.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::TelnetCaller;

const std::string kMainMenu = " Select Option: ";
const std::string kSysopMenu = " Select Option or Press (ENTER) To Exit: ";

bool OnPath(const std::string& program) {
  return RunShellCommand("command -v " + program + " >/dev/null").exit_code == 0;
}

// The DOSBox processes running in a directory (DOSBox starts in the board's).
std::vector<pid_t> EmulatorsIn(const std::string& dir) {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  const std::string wanted = fs::canonical(dir).string();
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string base = "/proc/" + std::string(entry->d_name);
    const std::string comm = e2e::ReadProcFile(base + "/comm");
    std::error_code error;
    const fs::path cwd = fs::read_symlink(base + "/cwd", error);
    if (comm == "dosbox\n" && !error && cwd == wanted) pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

// The directory of a DOSBox run's own files, from its command line.
std::string RunDirectoryOf(pid_t pid) {
  std::string line = e2e::ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline");
  const size_t at = line.find("/orbinex-dos-");
  if (at == std::string::npos) return "";
  const size_t start = line.rfind('\0', at) + 1;
  return fs::path(line.substr(start, line.find('\0', at) - start)).parent_path().string();
}

// The starter board with DOS doors on drive D: (GAMES/) and a DOS RCTTY.BAT,
// in a tmux pane, listening for telnet callers.
struct DosDoorBoard {
  DosDoorBoard() : port(e2e::FreePort()) {
    e2e::LayOutBoard(dir, port);
    e2e::SetConfigLine(dir, "DRIVE_D", dir.File("GAMES"));
    fs::create_directories(dir.File("GAMES/UART"));
    fs::create_directories(dir.File("GAMES/BIOS"));
    for (const auto& [source, target] :
         {std::pair<std::string, std::string>{"uart_door.asm", "GAMES/UART/UARTDOOR.COM"},
          {"bios_door.asm", "GAMES/BIOS/BIOSDOOR.COM"}}) {
      const std::string sources = ORBINEX_DOS_DOORS_DIR;
      assembled = assembled && RunShellCommand("nasm -f bin -I " + ShellQuoted(sources + "/") +
                                               " -o " + ShellQuoted(dir.File(target)) + " " +
                                               ShellQuoted(sources + "/" + source))
                                       .exit_code == 0;
    }
    // DOS batch files, as a board moved over from DOS has them.
    UseDoor("UART", "UARTDOOR.COM");
    dir.WriteProgram("RCTTY.BAT", "@ECHO OFF\r\nCOMMAND <COM1 >COM1\r\n", 0644);
    pane = std::make_unique<TmuxPane>("cd " + TmuxPane::Quote(dir.path()) + " && " +
                                      ORBINEX_PROGRAM + " 2> orbinex.err; exec sleep 600");
    for (int i = 0; i < 500 && !e2e::Listening(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  void UseDoor(const std::string& folder, const std::string& program) {
    dir.WriteProgram("DOOR.BAT",
                     "@ECHO OFF\r\nD:\r\nCD \\" + folder + "\r\n" + program + " C:\\DOOR.SYS\r\n",
                     0644);
  }
  bool Ready() const {
    return assembled && pane->ok() && e2e::Listening(port) && PaneShows(*pane, "Awaiting Caller: ");
  }

  TempDir dir;
  uint16_t port;
  bool assembled = true;
  std::unique_ptr<TmuxPane> pane;
};

// Every byte value a caller may send but the door's Q, in one burst.
std::string EveryByteButQ() {
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    if (b != 'Q') bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST(DosDoor, CallersPlayDosDoorsInDosboxAndAHangUpEndsDosbox) {
  if (!OnPath("dosbox") || !OnPath("nasm") || !TmuxPane::Installed())
    GTEST_SKIP() << "no dosbox, nasm or tmux";
  DosDoorBoard board;
  ASSERT_TRUE(board.Ready()) << board.dir.Read("orbinex.err");
  TelnetCaller ann(board.port, true);
  ASSERT_TRUE(e2e::Register(ann, "ann caller", "Caller7") && ann.WaitFor(kMainMenu))
      << ann.printed();

  struct Door {
    const char* folder;
    const char* program;
    const char* name;
  };
  for (const Door& door :
       {Door{"UART", "UARTDOOR.COM", "UART door"}, Door{"BIOS", "BIOSDOOR", "BIOS door"}}) {
    board.UseDoor(door.folder, door.program);
    const std::string greeting = std::string(door.name) + ": hello, ANN CALLER!\r\n";
    ASSERT_TRUE(AnswerKey(ann, 'd', greeting + "Type away; Q leaves.\r\n")) << ann.printed();
    // The sysop sees the door as the caller does.
    EXPECT_TRUE(PaneShows(*board.pane, greeting.substr(0, greeting.size() - 2))) << door.name;
    ann.Type(EveryByteButQ());
    EXPECT_TRUE(ann.WaitFor(EveryByteButQ())) << door.name;
    ASSERT_TRUE(AnswerKey(ann, 'Q', "\r\nBye for now.\r\n")) << ann.printed();
    ASSERT_TRUE(ann.WaitFor(kMainMenu)) << ann.printed();
    EXPECT_TRUE(EmulatorsIn(board.dir.path()).empty()) << door.name;
  }
  EXPECT_EQ(board.dir.Read("DOOR.SYS").substr(0, 15), "ANN CALLER\r\n1\r\n");

  // The remote shell: the sysop at the console gives the caller level 9.
  board.pane->SendKeys("F4");
  ASSERT_TRUE(PaneShows(*board.pane, "New Access For User (0-9)"));
  board.pane->SendKeys("-l 9");
  ASSERT_TRUE(PaneShows(*board.pane, "The New Access Level Is:  9"));
  ASSERT_TRUE(AnswerKey(ann, '#', kSysopMenu)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'd', "Type EXIT <CR> to return to Orbinex")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("C:\\>")) << ann.printed();
  ann.Type("VER\r");
  ASSERT_TRUE(ann.WaitFor("Reported DOS version")) << ann.printed();
  ann.Type("EXIT\r");
  ASSERT_TRUE(ann.WaitFor(kSysopMenu)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kMainMenu)) << ann.printed();

  // A hang-up in the middle of a door.
  ASSERT_TRUE(AnswerKey(ann, 'd', "Type away; Q leaves.\r\n")) << ann.printed();
  const std::vector<pid_t> running = EmulatorsIn(board.dir.path());
  ASSERT_EQ(running.size(), 1u);
  const std::string run_files = RunDirectoryOf(running[0]);
  ASSERT_TRUE(fs::exists(run_files)) << run_files;
  ann.HangUp();
  const auto until = std::chrono::steady_clock::now() + e2e::kPatience;
  while (!EmulatorsIn(board.dir.path()).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(EmulatorsIn(board.dir.path()).empty());
  EXPECT_TRUE(PaneShows(*board.pane, "Awaiting Caller: "));
  EXPECT_FALSE(fs::exists(run_files)) << run_files;
  EXPECT_TRUE(WaitForFileText(board.dir.File("USERS/BOARDREC.BBS"), "ANN CALLER"));
}

}  // namespace
