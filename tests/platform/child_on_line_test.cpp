// A child program on the virtual modem's line: its bytes go between the child
// and the telnet caller through the modem's own telnet layer, in the UART's
// place, while the UART keeps hearing the modem status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/process/child_process.h"
#include "tests/platform/call_in_progress.h"

namespace platform {
namespace {

using testing::CallInProgress;
using testing::RecordingPort;

TEST(ChildOnLine, TheTelnetLayerStillEncodesAndDecodesTheChildsBytes) {
  CallInProgress call;
  // The child reports what it got (as hex), then writes 0xFF and a line.
  call.Script("DOOR.BAT",
              "stty raw -echo\n"
              "printf 'ready\\r\\n'\n"
              "head -c 5 | od -An -tx1 > GOT.TXT\n"
              "printf '\\377end\\r\\n'\n");
  std::thread caller([&call] {
    EXPECT_EQ(call.caller->Read(8), std::string("ready\r\0\n", 8));
    // CR NUL and CR LF are each one CR to the child; 0xFF comes doubled.
    call.caller->Send(std::string("a\r\0\xff\xff", 5) + "\r\nb");
  });
  EXPECT_EQ(call.Run("DOOR.BAT", ChildStreams::kTerminal), (ChildResult{0, 0, false}));
  caller.join();
  EXPECT_EQ(call.dir.Read("GOT.TXT"), " 61 0d ff 0d 62\n");
  EXPECT_EQ(call.caller->Read(8), std::string("\xff\xff"
                                              "end\r\0\n",
                                              8));
  // The sysop saw the child's output too; the UART got none of it.
  EXPECT_EQ(call.screen.RowText(1), "ready");
  EXPECT_EQ(call.uart.Pending(), "");
  // The line is the board's again.
  call.uart.SetRoom(RecordingPort::kUnlimited);
  call.caller->Send("after");
  EXPECT_EQ(call.uart.Take(5), "after");
  call.modem->Transmit('!');
  EXPECT_EQ(call.caller->Read(1), "!");
}

TEST(ChildOnLine, ATransferGetsEveryByteThroughPipes) {
  CallInProgress call;
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    bytes += static_cast<char>(b);
  // What the caller sends on a line that is not in binary mode: 0xFF doubled
  // and a CR followed by NUL.
  std::string wire;
  for (char c : bytes) {
    wire += c;
    if (c == '\xff') wire += '\xff';
    if (c == '\r') wire += '\0';
  }
  call.Script("DSZ.COM", "head -c 256 > GOT.BIN\ncat GOT.BIN\n");
  call.caller->Send(wire);
  EXPECT_EQ(call.Run("DSZ.COM", ChildStreams::kPipes), (ChildResult{0, 0, false}));
  EXPECT_TRUE(call.dir.Read("GOT.BIN") == bytes);
  // Back to the caller encoded the same way.
  std::string expected;
  for (char c : bytes) {
    expected += c;
    if (c == '\xff') expected += '\xff';
    if (c == '\r') expected += '\0';
  }
  EXPECT_TRUE(call.caller->Read(expected.size()) == expected);
}

// A caller sent UTF-8: the board's own bytes are translated, a door's are
// not, either way: the door gets the line's bytes and the caller the door's.
TEST(ChildOnLine, ADoorOfAUtf8CallerGetsTheLinesBytesUntranslated) {
  CallInProgress call(CallerCharset::kUtf8);
  for (char c : std::string("\xC9\r\n"))
    call.modem->Transmit(static_cast<uint8_t>(c));
  EXPECT_EQ(call.caller->Read(6), std::string("\xE2\x95\x94\r\0\n", 6));
  call.Script("DOOR.BAT",
              "stty raw -echo\n"
              "printf '\\311\\315.'\n"
              "head -c 2 | od -An -tx1 > GOT.TXT\n");
  std::thread caller([&call] {
    EXPECT_EQ(call.caller->Read(3), "\xC9\xCD.");
    call.caller->Send("\xC3\xA9");
  });
  EXPECT_EQ(call.Run("DOOR.BAT", ChildStreams::kTerminal), (ChildResult{0, 0, false}));
  caller.join();
  EXPECT_EQ(call.dir.Read("GOT.TXT"), " c3 a9\n");
  for (char c : std::string("\xBB"))
    call.modem->Transmit(static_cast<uint8_t>(c));
  EXPECT_EQ(call.caller->Read(3), "\xE2\x95\x97");
}

TEST(ChildOnLine, TheCallerHangingUpEndsTheChild) {
  CallInProgress call;
  call.Script("DOOR.BAT", "trap '' HUP\necho started\nexec sleep 30\n");
  std::thread caller([&call] {
    call.caller->Read(9);
    call.caller->Close();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call.Run("DOOR.BAT", ChildStreams::kTerminal), (ChildResult{0, 128 + 9, true}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  caller.join();
  EXPECT_FALSE(call.uart.Status().dcd);
}

}  // namespace
}  // namespace platform
