// The one-call mode of the built program: another program has answered the
// call and hands it over on standard input and output (here one end of a
// socket pair, as inetd would). The board speaks telnet on it, serves the one
// call, and its hang-up closes the stream and ends the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::LoopbackCaller;

// Reads until the text has come; everything read so far.
std::string ReadUntil(LoopbackCaller& caller, const std::string& text) {
  std::string got;
  while (got.find(text) == std::string::npos) {
    std::string part = caller.Read(1);
    if (part.empty()) break;
    got += part;
  }
  return got;
}

TEST(OneCall, TelnetOnStandardStreamsUntilTheBoardHangsUp) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  TempDir dir;
  ASSERT_TRUE(e2e::LayOutBoard(dir, e2e::FreePort()));
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // No console: the sysop's terminal, if the tests run in one, is left alone.
  setenv("TERM", "dumb", 1);
  e2e::Child board({ORBINEX_PROGRAM, "2400", "X", "Y"}, dir.path(), pair[1], pair[1]);
  close(pair[1]);
  LoopbackCaller caller(pair[0]);

  const std::string offers("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00", 15);
  EXPECT_EQ(caller.Read(offers.size()), offers);
  // A client that stays out of binary: the board's CR comes as CR NUL.
  caller.Send(std::string("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfe\x00\xff\xfc\x00", 15));
  std::string first = ReadUntil(caller, "What Is Your First & Last Name? ");
  EXPECT_NE(first.find(std::string("Orbinex\r\0\n", 10)), std::string::npos) << first;
  EXPECT_NE(first.find("What Is Your First & Last Name? "), std::string::npos) << first;
  for (int i = 0; i < 5; ++i) {
    caller.Send("AB\r");
    ReadUntil(caller, i < 4 ? "What Is Your First & Last Name? " : "Access Denied!");
  }
  // The board's hang-up closes the stream, and the one call ends the program.
  EXPECT_EQ(caller.ReadToEnd(), std::string("\r\0\n", 3));
  EXPECT_EQ(board.Wait(), 0);
}

}  // namespace
