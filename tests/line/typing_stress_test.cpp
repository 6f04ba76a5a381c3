// A caller typing at full speed against the board's key wait, on the real
// clock: the modem's thread, the hand-off, the emulated UART and its
// interrupt delivery, the driver's rings with their flow control, the halt of
// the board's thread and the echo back, all at once for a few seconds. Every
// key must come back once, in order. CI runs it under ThreadSanitizer too.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/modem.h"
#include "core/serial_driver.h"
#include "core/terminal_input.h"
#include "tests/line/board_on_virtual_modem.h"
#include "tests/platform/line_test_support.h"

namespace {

using platform::testing::LoopbackCaller;
using Clock = std::chrono::steady_clock;

constexpr auto kTyping = std::chrono::seconds(3);
constexpr auto kPatience = std::chrono::seconds(30);
// Keys the caller types ahead of the echo: several times the board's
// receive ring, so that its flow control is at work, but not the megabytes a
// loopback socket's buffers would take while the board echoes a few
// thousand keys a second under a sanitizer.
constexpr size_t kTypeAhead = 8 * 1024;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
// Keys GetKey gives back as they are (no Ctrl-C, no "{|}~", no backspace).
constexpr std::string_view kKeys = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(TypingAtFullSpeed, EveryKeyIsEchoedOnceAndInOrder) {
  BoardOnVirtualModem b(false);
  std::thread wait([&] { WaitForCaller(b.board); });
  ASSERT_TRUE(b.WaitScreenShown());
  LoopbackCaller caller(b.modem->ListeningPort());
  ASSERT_TRUE(caller.connected());
  wait.join();
  ASSERT_TRUE(CarrierPresent(b.board));

  // The board: one key after another, each echoed, until the caller is gone.
  std::thread board([&] {
    while (CarrierPresent(b.board))
      GetKey(b.board, true);
  });

  // The caller types as fast as the line takes its keys, never waiting for
  // an echo before the next key; the board's XOFF and XON are flow control
  // for its terminal, not echo.
  std::string sent;
  std::string echoed;
  const auto stop_typing = Clock::now() + kTyping;
  const auto give_up = stop_typing + kPatience;
  char buffer[4096];
  for (;;) {
    const auto now = Clock::now();
    const bool typing = now < stop_typing;
    if (!typing && echoed.size() >= sent.size()) break;
    if (now >= give_up) break;
    const bool room = typing && sent.size() - std::min(echoed.size(), sent.size()) < kTypeAhead;
    pollfd p{caller.fd(), static_cast<short>(POLLIN | (room ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 100) < 0) break;
    if ((p.revents & POLLOUT) != 0) {
      std::string chunk;
      const size_t count = std::min<size_t>(512, kTypeAhead - (sent.size() - echoed.size()));
      for (size_t i = 0; i < count; ++i)
        chunk.push_back(kKeys[(sent.size() + i) % kKeys.size()]);
      const ssize_t n = send(caller.fd(), chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) sent.append(chunk, 0, static_cast<size_t>(n));
    }
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = recv(caller.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) break;
      for (ssize_t i = 0; i < n; ++i)
        if (buffer[i] != kXon && buffer[i] != kXoff) echoed.push_back(buffer[i]);
    }
  }
  caller.Close();
  board.join();

  EXPECT_GT(sent.size(), 2 * kTypeAhead) << "a few seconds of typing";
  ASSERT_EQ(echoed.size(), sent.size());
  const auto mismatch = std::mismatch(sent.begin(), sent.end(), echoed.begin());
  EXPECT_EQ(mismatch.first, sent.end())
      << "first difference at key " << (mismatch.first - sent.begin());
}

}  // namespace
