// The built program stopped from outside: SIGTERM during a call ends the call
// as the caller's hang-up would (the message already stored is kept, the
// record and the log-off line are written) and then the program with exit
// code 0; SIGHUP at the wait screen ends it at once, also with 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using e2e::TelnetClient;

const std::string kMainMenu = " Select Option: ";
const std::string kMessageMenu = " Select Option or Press (ENTER) To Exit: ";

// The starter board in a directory, its program started headless and
// listening for telnet callers.
struct RunningBoard {
  RunningBoard() : port(e2e::FreePort()) {
    if (!e2e::LayOutBoard(dir, port)) return;
    const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int log =
        open(dir.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    program = std::make_unique<e2e::Child>(std::vector<std::string>{ORBINEX_PROGRAM}, dir.path(),
                                           null_in, log);
    close(null_in);
    close(log);
    for (int i = 0; i < 500 && !e2e::Listening(port) && program->running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool Ready() const { return program != nullptr && e2e::Listening(port); }
  // The exit status after the signal (-1 when the program goes on running).
  int StopWith(int signal_number) {
    kill(program->pid(), signal_number);
    return program->Wait();
  }
  TempDir dir;
  uint16_t port;
  std::unique_ptr<e2e::Child> program;
};

TEST(StopSignal, SigtermDuringACallKeepsTheStoredMessageAndSavesTheCall) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  RunningBoard board;
  ASSERT_TRUE(board.Ready()) << board.dir.Read("orbinex.out");
  TelnetClient ann(board.port);
  ASSERT_TRUE(e2e::Register(ann, "ann writer", "Writer7")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kMainMenu)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'm', kMessageMenu)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'e', "A Message To: ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "", "Subject (14 Character Maximum): ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "Notice", "Which Section (List = ?): ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "1", "  Continue (Y/N)? ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'y', " 1: ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "Stored before the stop.", " 2: ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', "Select Option: ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 's', kMessageMenu)) << ann.printed();
  // Still in the message menu, which would save the index on the way out.
  EXPECT_EQ(board.StopWith(SIGTERM), 0) << board.dir.Read("orbinex.out");
  EXPECT_EQ(board.dir.Read("MSGS/O1.MSG"), "Stored before the stop.\r\n");
  EXPECT_EQ(board.dir.Read("MSGS/MESSAGES.BBS").size(), 27u);
  const std::string log = board.dir.Read("USERS/BOARDREC.BBS");
  EXPECT_NE(log.find("ANN WRITER ENTERED MESSAGE(S)"), std::string::npos) << log;
  EXPECT_NE(log.find("* LOG *  :  ANN WRITER"), std::string::npos) << log;
  EXPECT_EQ(board.dir.Read("USERS/USERIDS.BBS").size(), 152u);
}

TEST(StopSignal, SighupAtTheWaitScreenEndsTheProgramAtOnce) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  RunningBoard board;
  ASSERT_TRUE(board.Ready()) << board.dir.Read("orbinex.out");
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(board.StopWith(SIGHUP), 0) << board.dir.Read("orbinex.out");
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
  EXPECT_FALSE(fs::exists(board.dir.File("USERS/BOARDREC.BBS")));
}

}  // namespace
