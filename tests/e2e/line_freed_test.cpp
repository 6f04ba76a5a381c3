// The built program's line is free for the next caller however the last ones
// left it: a caller who stopped the board's output with Ctrl-S and typed ahead
// before hanging up, and a burst of callers who hung up while the line rang.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::LoopbackCaller;

constexpr const char* kNamePrompt = "What Is Your First & Last Name? ";

// Reads what the caller got until it holds the text (or patience runs out).
bool ReadUntil(LoopbackCaller& caller, const std::string& text) {
  std::string got;
  while (got.find(text) == std::string::npos) {
    const std::string part = caller.Read(1);
    if (part.empty()) return false;
    got += part;
  }
  return true;
}

class LineFreed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF"))
      GTEST_SKIP() << "the starter board has no ORBI.CNF";
    ASSERT_TRUE(e2e::LayOutBoard(dir_, port_));
    e2e::StoreCaller(dir_);
    // A welcome screen far longer than the transmit ring.
    std::string welcome;
    while (welcome.size() < 16 * 1024)
      welcome += "A long welcome screen, so that the board is still sending it.\r\n";
    dir_.Write("MENUS/WELCOME.ASC", welcome);
    board_ = e2e::StartBoard(dir_, port_);
    ASSERT_NE(board_, nullptr) << dir_.Read("orbinex.out");
  }

  TempDir dir_;
  uint16_t port_ = e2e::FreePort();
  std::unique_ptr<e2e::Child> board_;
};

// Ctrl-S during a long screen, kilobytes typed ahead, then the hang-up: the
// board's output waits for an XON that never comes and it takes no more keys,
// the modem is told to hold the caller's bytes, and yet the hang-up is seen
// and the line is free for the next caller.
TEST_F(LineFreed, ACallerWhoStopsTheOutputTypesAheadAndHangsUpLeavesTheLineFree) {
  {
    LoopbackCaller caller(port_);
    ASSERT_TRUE(caller.connected());
    ASSERT_TRUE(ReadUntil(caller, kNamePrompt));
    caller.Send("ANN LEE\r");
    ASSERT_TRUE(ReadUntil(caller, "Password    ? "));
    caller.Send(std::string("PASS\r\x13") + std::string(64 * 1024, 'a'));
    // An orderly hang-up: the caller's end closed after all it sent, what it
    // got read (a close with bytes unread would reset the connection, which
    // even a modem that reads nothing notices).
    shutdown(caller.fd(), SHUT_WR);
    char unread[4096];
    while (recv(caller.fd(), unread, sizeof unread, MSG_DONTWAIT) > 0) {
    }
  }
  e2e::TelnetClient next(port_);
  EXPECT_TRUE(next.WaitFor(kNamePrompt)) << next.printed();
}

// Ten thousand callers who hang up while the line rings: the next caller is
// answered and gets the name question within seconds, not after the board
// has waited out its result reads.
TEST_F(LineFreed, AfterTenThousandAbandonedCallsTheNextCallerGetsThrough) {
  const auto storm = std::chrono::steady_clock::now();
  for (int i = 0; i < 10'000; ++i) {
    LoopbackCaller abandoned(port_);
    ASSERT_TRUE(abandoned.connected()) << i;
    // Connections the modem does not take up in time are dialled again by
    // the kernel a second later: the burst would last for many minutes.
    ASSERT_LT(std::chrono::steady_clock::now() - storm, std::chrono::seconds(60)) << i;
  }
  // The next caller may still hear the busy line of the last abandoned one,
  // and dials again, as a caller does.
  const auto start = std::chrono::steady_clock::now();
  e2e::TelnetClient next(port_);
  EXPECT_TRUE(next.WaitFor(kNamePrompt)) << next.printed();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
