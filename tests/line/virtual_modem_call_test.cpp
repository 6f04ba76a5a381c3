// A whole call through the board's own line code and the virtual modem: the
// serial driver over the emulated UART, the wait for a caller, the answer,
// the connect code, bytes both ways, the hang-up; the caller is a loopback
// TCP client. The board runs on the real clock with short ring cycles.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/board.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "tests/line/board_on_virtual_modem.h"
#include "tests/platform/line_test_support.h"

namespace {

using platform::testing::LoopbackCaller;

// Reads what the board received within the seconds given.
std::string BoardReads(Board& board, size_t count) {
  std::string got;
  while (got.size() < count) {
    uint16_t byte = ComReadTimed(board, 10);
    if (byte == 256) break;
    got.push_back(static_cast<char>(byte));
  }
  return got;
}

TEST(VirtualModemCall, RingAnswerConnectTalkAndHangUp) {
  BoardOnVirtualModem b(false);
  std::atomic<bool> answered = false;
  std::thread wait([&] {
    WaitForCaller(b.board);
    answered = true;
  });
  ASSERT_TRUE(b.WaitScreenShown());
  LoopbackCaller caller(b.modem->ListeningPort());
  ASSERT_TRUE(caller.connected());
  wait.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(b.board.call.ConnectSpeed, 2400);
  EXPECT_TRUE(CarrierPresent(b.board));
  // The RING code of each ring the line rang, then the connect code. A board
  // thread kept off the processor through the first ring indicator (a loaded
  // machine) answers a later ring, with one RING code more per ring it missed.
  const std::string screen = b.Screen();
  const std::string answering = "PHONE RINGING -\nANSWERING PHONE\nATA\n";
  const std::string ring = "RESULT = 50\nRESULT = 13\n";
  size_t at = screen.find(answering);
  ASSERT_NE(at, std::string::npos) << screen;
  at += answering.size();
  int rings = 0;
  for (; screen.compare(at, ring.size(), ring) == 0; at += ring.size())
    ++rings;
  EXPECT_GE(rings, 1) << screen;
  EXPECT_EQ(screen.compare(at, 24, "RESULT = 49\nRESULT = 48\n"), 0) << screen;

  for (char c : std::string("Welcome\r\n"))
    ComSendByte(b.board, static_cast<uint8_t>(c));
  EXPECT_EQ(caller.Read(9), "Welcome\r\n");
  caller.Send("Q\r");
  EXPECT_EQ(BoardReads(b.board, 2), "Q\r");

  HangUp(b.board);
  EXPECT_EQ(caller.ReadToEnd(), "");
  EXPECT_FALSE(CarrierPresent(b.board));
  // The hang-up and reset strings went to the modem, which answered them
  // (the reset brings back verbal result codes).
  EXPECT_EQ(BoardReads(b.board, 8), "0\r\r\nOK\r\n");
}

TEST(VirtualModemCall, TelnetCallerGetsTheBoardsBytesAndTheBoardItsKeys) {
  BoardOnVirtualModem b(true);
  std::thread wait([&] { WaitForCaller(b.board); });
  ASSERT_TRUE(b.WaitScreenShown());
  LoopbackCaller caller(b.modem->ListeningPort());
  const std::string offers(
      "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x18", 18);
  EXPECT_EQ(caller.Read(offers.size()), offers);
  // A client that takes echo and SGA but stays out of binary.
  caller.Send(std::string("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfe\x00\xff\xfc\x00", 15));
  wait.join();
  ASSERT_TRUE(CarrierPresent(b.board));
  caller.Send(std::string("SYSOP\r\0", 7));
  EXPECT_EQ(BoardReads(b.board, 6), "SYSOP\r");
  for (char c : std::string("\xff\r\n"))
    ComSendByte(b.board, static_cast<uint8_t>(c));
  EXPECT_EQ(caller.Read(5), std::string("\xff\xff\r\0\n", 5));
  caller.Close();
  // The caller hanging up takes the carrier away.
  for (int i = 0; i < 1000 && CarrierPresent(b.board); ++i)
    b.clock.Delay(10);
  EXPECT_FALSE(CarrierPresent(b.board));
}

}  // namespace
