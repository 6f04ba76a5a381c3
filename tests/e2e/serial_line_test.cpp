// The built program with a modem on a serial device: a pseudo-terminal whose
// master side the test plays as a Hayes modem that answers by itself. The
// board initialises it, takes its connect code, serves the call over the
// device, and sends its hang-up and reset strings when it hangs up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kNamePrompt = "What Is Your First & Last Name? ";

// The master side of the pseudo-terminal, read into one buffer so that
// nothing read while looking for one text is lost for the next.
class ModemSide {
 public:
  explicit ModemSide(int master) : master_(master) {}
  // Waits until the text has come after what was already seen.
  bool WaitFor(const std::string& text, std::chrono::seconds patience = e2e::kPatience) {
    auto until = std::chrono::steady_clock::now() + patience;
    while (got_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until || !ReadSome()) return false;
    }
    seen_ = got_.find(text, seen_) + text.size();
    return true;
  }
  // The next count bytes after what was seen ("" and all there was if they do not come).
  std::string Next(size_t count) {
    auto until = std::chrono::steady_clock::now() + e2e::kPatience;
    while (got_.size() < seen_ + count && std::chrono::steady_clock::now() < until) {
      if (!ReadSome()) break;
    }
    std::string next = got_.substr(seen_, count);
    seen_ += next.size();
    return next;
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  const std::string& got() const { return got_; }

 private:
  bool ReadSome() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return true;
    char buffer[512];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    got_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_;
  std::string got_;
  size_t seen_ = 0;
};

TEST(SerialLine, ACallThroughAModemOnASerialDevice) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);

  TempDir dir;
  ASSERT_TRUE(e2e::LayOutBoard(dir, e2e::FreePort()));
  e2e::SetConfigLine(dir, "COM1DEV", "SERIAL " + device);
  // A pseudo-terminal has no ring line: the modem answers by itself, and its
  // carrier (a line without modem signals counts as a direct line) is up.
  e2e::SetConfigLine(dir, "MODMANS", "");
  e2e::SetConfigLine(dir, "MDMDELY", "0");
  setenv("TERM", "dumb", 1);
  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int log = open(dir.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  e2e::Child board({ORBINEX_PROGRAM}, dir.path(), null_in, log);
  close(null_in);
  close(log);

  ModemSide modem(master);
  // The reset and initialisation strings, "{" sent as CR.
  EXPECT_EQ(modem.Next(19), "ATZ\rATZ\rATE0V0S0=0\r") << dir.Read("orbinex.out");
  // The board discards the modem's replies to them, then waits; the modem
  // reports its connect (once more if the first report came while the board
  // was still discarding).
  bool answered = false;
  for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
    modem.Send("10\r");
    answered = modem.WaitFor(kNamePrompt, std::chrono::seconds(5));
  }
  ASSERT_TRUE(answered) << modem.got();
  // Names too short to be names until the board refuses the caller.
  bool refused = false;
  for (int i = 0; i < 8 && !refused; ++i) {
    modem.Send("AB\r");
    refused = modem.WaitFor("AB\r\n") && !modem.WaitFor(kNamePrompt, std::chrono::seconds(5));
  }
  // The last name was refused and the line hung up: the hang-up string and
  // the reset string go to the modem.
  EXPECT_NE(modem.got().find("Access Denied!\r\nATH\rATZ\r"), std::string::npos) << modem.got();
  EXPECT_TRUE(board.running());
  board.Kill();
  close(master);
}

}  // namespace
