// The program's command line and its hold on the board directory: --help and
// --version answer without touching the directory, any other command line
// but none or three arguments is a usage error, and one board at a time runs
// in a directory; a second one stops, or in the one-call mode turns its
// caller away with the busy line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/lines/virtual_modem.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/shell_command.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;
using platform::testing::LoopbackCaller;

constexpr std::string_view kUsage =
    "Usage: orbinex              serve one call after another from the board in the\n"
    "                            current directory (the one holding ORBI.CNF)\n"
    "       orbinex SPEED X Y    serve the one call another program has answered and\n"
    "                            handed over on standard input and output, at SPEED\n"
    "                            bits per second (X and Y are not used)\n"
    "       orbinex --help       this text\n"
    "       orbinex --version    the program's version\n";

// The program run in dir with the arguments, standard output and standard
// error kept apart.
struct ProgramRun {
  std::string out;
  std::string err;
  int exit_code = -1;
};

ProgramRun RunProgram(const TempDir& dir, const std::string& arguments) {
  ProgramRun run;
  const CommandOutput out = RunShellCommand("cd " + ShellQuoted(dir.path()) + " && TERM=dumb " +
                                            ShellQuoted(ORBINEX_PROGRAM) + " " + arguments +
                                            " </dev/null 2>" + ShellQuoted(dir.File(".err")));
  run.out = out.out;
  run.exit_code = out.exit_code;
  run.err = dir.Read(".err");
  fs::remove(dir.File(".err"));
  return run;
}

bool Empty(const TempDir& dir) {
  return fs::is_empty(dir.path());
}

TEST(CommandLine, HelpAndVersionAnswerWithoutTouchingTheDirectory) {
  TempDir dir;
  const ProgramRun help = RunProgram(dir, "--help");
  EXPECT_EQ(help.out, kUsage);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.exit_code, 0);
  const ProgramRun version = RunProgram(dir, "--version");
  EXPECT_EQ(version.out, std::string("orbinex ") + ORBINEX_VERSION + "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.exit_code, 0);
  // No ORBI.DAT, no lock file, nothing.
  EXPECT_TRUE(Empty(dir));
}

TEST(CommandLine, AnyOtherArgumentCountButNoneOrThreeIsAUsageError) {
  for (const char* arguments : {"2400", "2400 X", "2400 X Y Z", "--help X", "--verbose", "-h"}) {
    TempDir dir;
    const ProgramRun run = RunProgram(dir, arguments);
    EXPECT_EQ(run.out, "") << arguments;
    EXPECT_EQ(run.err, kUsage) << arguments;
    EXPECT_EQ(run.exit_code, 2) << arguments;
    EXPECT_TRUE(Empty(dir)) << arguments;
  }
}

// A board listening for telnet callers in the directory, or nullptr.
std::unique_ptr<Child> StartBoard(const TempDir& dir, uint16_t port) {
  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int log = open(dir.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  auto board =
      std::make_unique<Child>(std::vector<std::string>{ORBINEX_PROGRAM}, dir.path(), null_in, log);
  close(null_in);
  close(log);
  for (int i = 0; i < 500 && !e2e::Listening(port) && board->running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!e2e::Listening(port)) return nullptr;
  return board;
}

TEST(BoardDirectory, ASecondBoardInTheSameDirectoryStopsAndTheFirstGoesOn) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) GTEST_SKIP() << "no starter board";
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  std::unique_ptr<Child> first = StartBoard(dir, port);
  ASSERT_NE(first, nullptr) << dir.Read("orbinex.out");
  const std::string visitors = dir.Read("ORBI.DAT");

  // The second board, even on another port, touches nothing.
  e2e::SetConfigLine(dir, "COM1DEV", "TELNET 127.0.0.1:" + std::to_string(e2e::FreePort()));
  const ProgramRun second = RunProgram(dir, "");
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "orbinex: another board is already running in " +
                            fs::canonical(dir.path()).string() +
                            "; only one board may use a board directory at a time\n");
  EXPECT_EQ(dir.Read("ORBI.DAT"), visitors);

  // The first board still answers.
  e2e::TelnetClient caller(port);
  EXPECT_TRUE(caller.WaitFor("What Is Your First & Last Name? ")) << caller.printed();
}

TEST(BoardDirectory, TheOneCallModeTurnsItsCallerAwayWhileABoardRunsThere) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) GTEST_SKIP() << "no starter board";
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  std::unique_ptr<Child> standing = StartBoard(dir, port);
  ASSERT_NE(standing, nullptr) << dir.Read("orbinex.out");

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  Child one_call({ORBINEX_PROGRAM, "2400", "X", "Y"}, dir.path(), pair[1], pair[1]);
  close(pair[1]);
  LoopbackCaller caller(pair[0]);
  EXPECT_EQ(caller.ReadToEnd(), platform::kBusyLine);
  caller.Close();
  EXPECT_EQ(one_call.Wait(), 0);
  EXPECT_TRUE(standing->running());
}

}  // namespace
