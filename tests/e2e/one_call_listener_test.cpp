// The one-call mode as inetd or a systemd socket unit runs it: a listener
// that starts one board per connection (socat here, forking for each caller)
// in one board directory. Two callers at once: the directory's lock lets one
// in and gives the other the busy line, and the files the served call wrote
// are whole and consistent afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/lines/virtual_modem.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/shell_command.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::LoopbackCaller;

const std::string kNamePrompt = "What Is Your First & Last Name? ";

// A caller on plain TCP that types and reads as the telnet client does (the
// board's telnet offers go unanswered, as a raw client leaves them).
class TcpCaller {
 public:
  explicit TcpCaller(uint16_t port) : line_(port) {}
  bool connected() const { return line_.connected(); }
  void Type(const std::string& keys) { line_.Send(keys); }
  bool WaitFor(const std::string& text) {
    while (printed_.find(text, seen_) == std::string::npos) {
      const std::string more = line_.Read(1);
      if (more.empty()) return false;
      printed_ += more;
    }
    seen_ = printed_.find(text, seen_) + text.size();
    return true;
  }
  // True when the board greeted the caller (its name prompt is still to be
  // waited for), false for the busy line (or nothing).
  bool Served() {
    while (printed_.find(kNamePrompt) == std::string::npos) {
      if (printed_.find(platform::kBusyLine) != std::string::npos) return false;
      const std::string more = line_.Read(1);
      if (more.empty()) return false;
      printed_ += more;
    }
    return true;
  }
  std::string ReadToEnd() { return printed_ + line_.ReadToEnd(); }
  const std::string& printed() const { return printed_; }
  void HangUp() { line_.Close(); }

 private:
  LoopbackCaller line_;
  std::string printed_;
  size_t seen_ = 0;
};

TEST(OneCallListener, TwoCallersAtOnceOneServedOneBusyAndTheFilesConsistent) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) GTEST_SKIP() << "no starter board";
  if (RunShellCommand("command -v socat").exit_code != 0) GTEST_SKIP() << "socat is not installed";
  TempDir dir;
  ASSERT_TRUE(e2e::LayOutBoard(dir, e2e::FreePort()));
  const uint16_t port = e2e::FreePort();
  // No console: the one-call board would take the tests' terminal.
  setenv("TERM", "dumb", 1);
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out =
      open(dir.File("socat.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  e2e::Child listener(
      {"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
       std::string("EXEC:") + ORBINEX_PROGRAM + " 2400 socket call"},
      dir.path(), null_in, out);
  close(null_in);
  close(out);
  for (int i = 0; i < 500 && !e2e::Listening(port) && listener.running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(e2e::Listening(port)) << dir.Read("socat.out");

  TcpCaller a(port);
  TcpCaller b(port);
  ASSERT_TRUE(a.connected() && b.connected());
  const bool a_served = a.Served();
  TcpCaller& served = a_served ? a : b;
  TcpCaller& turned_away = a_served ? b : a;
  if (!a_served) {
    ASSERT_TRUE(b.Served()) << a.printed() << b.printed();
  }
  EXPECT_EQ(turned_away.ReadToEnd(), platform::kBusyLine);

  ASSERT_TRUE(e2e::Register(served, "cal inetd", "Socket7")) << served.printed();
  served.HangUp();

  // The served board saves the call and ends with it, letting go of the
  // directory: a caller who dials again is soon served.
  bool served_again = false;
  for (int attempt = 0; attempt < 50 && !served_again; ++attempt) {
    TcpCaller next(port);
    served_again = next.Served();
    if (!served_again) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(served_again);
  listener.Kill();
  EXPECT_NE(dir.Read("USERS/USERIDS.BBS").find(std::string("\x09") + "CAL INETD"),
            std::string::npos);
  EXPECT_EQ(dir.Read("USERS/USERIDS.BBS").size() % 152, 0u);
  const CommandOutput check =
      RunShellCommand(ShellQuoted(ORBINEX_CHECK_PROGRAM) + " " + ShellQuoted(dir.path()) + " 2>&1");
  EXPECT_EQ(check.exit_code, 0) << check.out;
}

}  // namespace
