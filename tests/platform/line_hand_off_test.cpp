#include "platform/line_hand_off.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/line_test_support.h"

namespace platform {
namespace {

using testing::RecordingPort;

// Whether the device thread would be woken now (its wake-up descriptor is readable).
bool WakeSignalled(LineHandOff& hand_off) {
  pollfd p = hand_off.WakePollFd();
  return poll(&p, 1, 0) == 1;
}

TEST(LineHandOff, TransmittedBytesComeOutInOrderAcrossTheRingsWrap) {
  LineHandOff hand_off;
  ASSERT_TRUE(hand_off.Ready());
  std::string sent;
  std::string got;
  for (int round = 0; round < 5; ++round) {
    for (size_t i = 0; i < LineHandOff::kTransmitRing * 3 / 4; ++i) {
      const char c = static_cast<char>('a' + (sent.size() % 26));
      ASSERT_TRUE(hand_off.Transmit(static_cast<uint8_t>(c)));
      sent.push_back(c);
    }
    EXPECT_EQ(hand_off.Collect(got), LineHandOff::kTransmitRing * 3 / 4);
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(hand_off.Collect(got), 0u);
}

TEST(LineHandOff, AFullRingRefusesUntilTheDeviceTakes) {
  LineHandOff hand_off;
  for (size_t i = 0; i < LineHandOff::kTransmitRing; ++i)
    ASSERT_TRUE(hand_off.Transmit('x'));
  EXPECT_FALSE(hand_off.Transmit('y'));
  EXPECT_FALSE(hand_off.Idle());
  std::string got;
  EXPECT_EQ(hand_off.Collect(got), LineHandOff::kTransmitRing);
  EXPECT_TRUE(hand_off.Transmit('y'));
  got.clear();
  hand_off.Collect(got);
  EXPECT_EQ(got, "y");
  EXPECT_TRUE(hand_off.Idle());
}

TEST(LineHandOff, TheDeviceThreadIsWokenOnlyWhileItSleeps) {
  LineHandOff hand_off;
  // Nobody sleeps: a byte costs no wake-up.
  hand_off.Transmit('a');
  EXPECT_FALSE(WakeSignalled(hand_off));
  // Bytes already there: Poll does not sleep at all.
  std::vector<pollfd> fds{hand_off.WakePollFd()};
  EXPECT_EQ(hand_off.Poll(fds, -1), 0);
  std::string got;
  hand_off.Collect(got);

  // A sleeping thread is woken by the first byte of a burst, and only once.
  int ready = -1;
  std::thread device([&] {
    std::vector<pollfd> wait{hand_off.WakePollFd()};
    ready = hand_off.Poll(wait, 10'000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  hand_off.Transmit('b');
  hand_off.Transmit('c');
  device.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(ready, 1);
  EXPECT_FALSE(WakeSignalled(hand_off)) << "the wake-up was taken, and the second byte made none";
  hand_off.Collect(got);
  EXPECT_EQ(got, "abc");
}

TEST(LineHandOff, AWakeAskedForBeforeTheSleepIsNotLost) {
  LineHandOff hand_off;
  hand_off.Wake();
  std::vector<pollfd> fds{hand_off.WakePollFd()};
  EXPECT_EQ(hand_off.Poll(fds, 10'000), 0) << "returns at once";
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    hand_off.Wake();
  });
  EXPECT_EQ(hand_off.Poll(fds, 10'000), 1);
  waker.join();
}

TEST(LineHandOff, DeliveredBytesGoOverAsTheUartHasRoom) {
  LineHandOff hand_off;
  RecordingPort port;
  hand_off.Attach(&port);
  port.SetRoom(3);
  hand_off.Deliver("abcdef");
  EXPECT_EQ(port.Pending(), "abc");
  EXPECT_TRUE(hand_off.HoldsInput()) << "the line is not read while bytes wait";
  EXPECT_FALSE(hand_off.Idle());
  port.SetRoom(2);
  hand_off.ReceiveRoomAvailable();
  EXPECT_EQ(port.Pending(), "abcde");
  port.SetRoom(RecordingPort::kUnlimited);
  hand_off.SetPaused(true);
  hand_off.ReceiveRoomAvailable();
  EXPECT_EQ(port.Pending(), "abcde") << "paused: nothing goes over";
  hand_off.SetPaused(false);
  EXPECT_EQ(port.Pending(), "abcdef");
  EXPECT_FALSE(hand_off.HoldsInput());
  EXPECT_TRUE(hand_off.Idle());
  hand_off.Attach(nullptr);
}

TEST(LineHandOff, EmptyingTheQueueWakesTheDeviceToReadItsLineAgain) {
  LineHandOff hand_off;
  RecordingPort port;
  hand_off.Attach(&port);
  port.SetRoom(0);
  hand_off.Deliver("abc");
  int ready = -1;
  std::thread device([&] {
    std::vector<pollfd> fds{hand_off.WakePollFd()};
    ready = hand_off.Poll(fds, 10'000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  port.SetRoom(1);
  hand_off.ReceiveRoomAvailable();
  EXPECT_FALSE(WakeSignalled(hand_off)) << "bytes still wait: no reason to wake";
  port.SetRoom(RecordingPort::kUnlimited);
  hand_off.ReceiveRoomAvailable();
  device.join();
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(port.Pending(), "abc");
  hand_off.Attach(nullptr);
}

TEST(LineHandOff, ModemStatusIsToldWhenItChangesAndAgainAfterAttach) {
  LineHandOff hand_off;
  RecordingPort port;
  hand_off.SetModemStatus({true, true, false, false});
  EXPECT_TRUE(port.Statuses().empty()) << "not attached";
  hand_off.Attach(&port);
  hand_off.SetModemStatus({true, true, false, false});
  hand_off.SetModemStatus({true, true, false, false});
  hand_off.SetModemStatus({true, true, false, true});
  hand_off.Attach(&port);
  hand_off.SetModemStatus({true, true, false, true});
  EXPECT_EQ(port.Statuses(),
            (std::vector<ModemStatus>{
                {true, true, false, false}, {true, true, false, true}, {true, true, false, true}}));
  hand_off.Attach(nullptr);
}

TEST(LineHandOff, BytesBeyondTheLimitForTheBoardAreDropped) {
  LineHandOff hand_off;
  RecordingPort port;
  hand_off.Attach(&port);
  port.SetRoom(0);
  hand_off.Deliver(std::string(LineHandOff::kDeliverLimit, 'a'));
  hand_off.Deliver("b");
  port.SetRoom(RecordingPort::kUnlimited);
  hand_off.ReceiveRoomAvailable();
  hand_off.Deliver("c");
  EXPECT_EQ(port.Pending(), std::string(LineHandOff::kDeliverLimit, 'a') + "c");
  hand_off.Attach(nullptr);
}

}  // namespace
}  // namespace platform
