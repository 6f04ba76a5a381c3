// The built program on a copy of the starter board, called over loopback by
// the system's telnet client: the caller gets the board's first output, a
// second caller during the call is told the line is busy, the caller hanging
// up brings the board back to waiting for the next call, and the board's own
// hang-up closes the caller's connection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/virtual_modem.h"
#include "tests/e2e/board_process.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;
using e2e::kPatience;
using platform::testing::LoopbackCaller;

const char* const kNamePrompt = "What Is Your First & Last Name? ";

// The system's telnet client on pipes: what it prints is read back, what is
// written goes to the board as typed keys.
class TelnetClient {
 public:
  explicit TelnetClient(uint16_t port) {
    int in[2];
    int out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    child_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/telnet", "127.0.0.1", std::to_string(port)}, "", in[0],
        out[1]);
    close(in[0]);
    close(out[1]);
    keys_ = in[1];
    screen_ = out[0];
  }
  ~TelnetClient() {
    child_.reset();
    if (keys_ >= 0) close(keys_);
    close(screen_);
  }
  void Type(const std::string& keys) {
    ssize_t ignored = write(keys_, keys.data(), keys.size());
    (void)ignored;
  }
  // Reads until the text has been printed; false when it never is.
  bool WaitFor(const std::string& text) {
    auto until = std::chrono::steady_clock::now() + kPatience;
    while (printed_.find(text, seen_) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      until - std::chrono::steady_clock::now())
                      .count();
      pollfd p{screen_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buffer[4096];
      ssize_t n = read(screen_, buffer, sizeof buffer);
      if (n <= 0) return false;
      printed_.append(buffer, static_cast<size_t>(n));
    }
    seen_ = printed_.find(text, seen_) + text.size();
    return true;
  }
  const std::string& printed() const { return printed_; }
  Child& process() { return *child_; }

 private:
  std::unique_ptr<Child> child_;
  int keys_ = -1;
  int screen_ = -1;
  std::string printed_;
  size_t seen_ = 0;
};

TEST(TelnetCall, CallBusyHangUpAndTheNextCall) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  e2e::LayOutBoard(ORBINEX_BOARD_DIR, dir.path(), port);
  Child board;
  ASSERT_TRUE(e2e::StartBoard(board, ORBINEX_PROGRAM, dir.path(), port)) << dir.Read("orbinex.out");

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

}  // namespace
