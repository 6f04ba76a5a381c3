// The built program on a copy of the starter board, called over loopback by
// the system's telnet client: the caller gets the board's first output, a
// second caller during the call is told the line is busy, the caller hanging
// up brings the board back to waiting for the next call, and the board's own
// hang-up closes the caller's connection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/lines/virtual_modem.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/telnet_caller.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"
#include "tests/platform/line_test_support.h"

namespace {

using e2e::Child;
using e2e::FreePort;
using e2e::LayOutBoard;
using e2e::Listening;
using e2e::TelnetClient;
using platform::testing::LoopbackCaller;
namespace fs = std::filesystem;
const char* const kNamePrompt = "What Is Your First & Last Name? ";

TEST(TelnetCall, CallBusyHangUpAndTheNextCall) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  TempDir dir;
  const uint16_t port = FreePort();
  ASSERT_TRUE(LayOutBoard(dir, port));
  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int log = open(dir.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Child board({ORBINEX_PROGRAM}, dir.path(), null_in, log);
  close(null_in);
  close(log);
  for (int i = 0; i < 500 && !Listening(port) && board.running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(Listening(port)) << dir.Read("orbinex.out");

  {
    TelnetClient caller(port);
    ASSERT_TRUE(caller.WaitFor("Connected to 127.0.0.1.")) << caller.printed();
    ASSERT_TRUE(caller.WaitFor(kNamePrompt)) << caller.printed();

    // A second caller during the call is turned away; the call goes on.
    LoopbackCaller second(port);
    EXPECT_EQ(second.ReadToEnd(), std::string(platform::kBusyLine));
    caller.Type("AB\r");
    EXPECT_TRUE(caller.WaitFor(kNamePrompt)) << caller.printed();
    // The caller hangs up.
  }

  // The board is back waiting: the next caller is answered and asked again.
  TelnetClient next(port);
  ASSERT_TRUE(next.WaitFor(kNamePrompt)) << next.printed();
  // Five names too short to be names, and the board hangs up.
  for (int i = 0; i < 4; ++i) {
    next.Type("AB\r");
    ASSERT_TRUE(next.WaitFor(kNamePrompt)) << next.printed();
  }
  next.Type("AB\r");
  EXPECT_TRUE(next.WaitFor("Access Denied!\r\n")) << next.printed();
  EXPECT_TRUE(next.WaitFor("Connection closed by foreign host.")) << next.printed();
  EXPECT_EQ(next.process().Wait(), 0);
  EXPECT_TRUE(board.running());
}

// A wrong password is a line of the activity log naming where the caller
// connected from: the board tells callers apart by their address, so a
// guesser's lock-out is the guesser's alone.
TEST(TelnetCall, AWrongPasswordIsLoggedWithTheCallersAddress) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  TempDir dir;
  const uint16_t port = FreePort();
  ASSERT_TRUE(LayOutBoard(dir, port));
  e2e::StoreCaller(dir);
  const std::unique_ptr<Child> board = e2e::StartBoard(dir, port);
  ASSERT_TRUE(board) << dir.Read("orbinex.out");
  e2e::TelnetCaller caller(port, false, "127.0.0.2");
  ASSERT_TRUE(caller.WaitFor(kNamePrompt)) << caller.printed();
  ASSERT_TRUE(e2e::AnswerLine(caller, "ann lee", "Password    ? ")) << caller.printed();
  ASSERT_TRUE(e2e::AnswerLine(caller, "guess", "Password    ? ", '*')) << caller.printed();
  EXPECT_TRUE(WaitForFileText(dir.File("USERS/BOARDREC.BBS"),
                              ":  ANN LEE WRONG PASSWORD FROM 127.0.0.2\r\n"))
      << dir.Read("USERS/BOARDREC.BBS");
  ASSERT_TRUE(e2e::AnswerLine(caller, "pass", "Press Enter To Continue ", '*')) << caller.printed();
}

}  // namespace
