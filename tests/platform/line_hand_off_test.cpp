/*
 * Drives the hand-off between the board's side of a line and the device thread serving it.
 * Outgoing bytes enter a ring through Transmit or TransmitBytes and leave through Collect; a
 * device asleep in Poll is woken through a descriptor. Incoming bytes enter through Deliver and
 * reach the attached port as far as it has room, the rest waiting for ReceiveRoomAvailable.
 * Between Lend and Reclaim a child's pipes stand in the port's place. The ports are declared after
 * the hand-off and so destroyed before it, which is why tests that attach one end by detaching it.
 */
#include "platform/lines/line_hand_off.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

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
  // A zero timeout only looks: it neither waits nor takes the signal, so asking does not change
  // what a later Poll finds.
  return poll(&p, 1, 0) == 1;
}

// Each round puts in three quarters of the ring and empties it, so five rounds carry 3.75 rings'
// worth and pass the end several times. Collect appends to got, which lets the whole stream be
// compared at once.
TEST(LineHandOff, TransmittedBytesComeOutInOrderAcrossTheRingsWrap) {
  LineHandOff hand_off;
  ASSERT_TRUE(hand_off.Ready());
  std::string sent;
  std::string got;
  for (int round = 0; round < 5; ++round) {
    for (size_t i = 0; i < LineHandOff::kTransmitRing * 3 / 4; ++i) {
      // The letter follows from the total sent, not from the round, so the pattern runs on across
      // rounds and a lost or swapped byte shows.
      const char c = static_cast<char>('a' + (sent.size() % 26));
      ASSERT_TRUE(hand_off.Transmit(static_cast<uint8_t>(c)));
      sent.push_back(c);
    }
    EXPECT_EQ(hand_off.Collect(got), LineHandOff::kTransmitRing * 3 / 4);
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(hand_off.Collect(got), 0u);
}

// The ring can be filled to its full size, with no slot kept free. A refused byte is not stored:
// the single 'y' that comes out at the end is the one sent after Collect made room.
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

// A handler's pass hands its bytes over as a block: the ring takes what fits,
// across its wrap, and says how much; the rest waits for the device.
TEST(LineHandOff, ABlockGoesInAsFarAsTheRingHasRoom) {
  LineHandOff hand_off;
  std::string got;
  // Filling and emptying all but ten places brings the ring to ten short of its end, so the next
  // block has to be split there: ten bytes before the wrap and the rest after it.
  const std::vector<uint8_t> start(LineHandOff::kTransmitRing - 10, '.');
  ASSERT_EQ(hand_off.TransmitBytes(start), start.size());
  ASSERT_EQ(hand_off.Collect(got), start.size());
  std::vector<uint8_t> block;
  for (size_t i = 0; i < LineHandOff::kTransmitRing + 100; ++i)
    block.push_back(static_cast<uint8_t>('a' + i % 26));
  EXPECT_EQ(hand_off.TransmitBytes(block), LineHandOff::kTransmitRing) << "full, past the wrap";
  // A full ring takes nothing and returns 0 at once, so the caller keeps its place in the block
  // and offers the same tail again. Here that tail is the last 100 bytes.
  EXPECT_EQ(hand_off.TransmitBytes(std::span(block).subspan(LineHandOff::kTransmitRing)), 0u);
  EXPECT_FALSE(hand_off.Transmit('!'));
  got.clear();
  EXPECT_EQ(hand_off.Collect(got), LineHandOff::kTransmitRing);
  EXPECT_EQ(got, std::string(block.begin(), block.begin() + LineHandOff::kTransmitRing));
  EXPECT_EQ(hand_off.TransmitBytes(std::span(block).subspan(LineHandOff::kTransmitRing)), 100u);
  got.clear();
  hand_off.Collect(got);
  EXPECT_EQ(got, std::string(block.begin() + LineHandOff::kTransmitRing, block.end()));
  EXPECT_TRUE(hand_off.Idle());
}

TEST(LineHandOff, TheDeviceThreadIsWokenOnlyWhileItSleeps) {
  LineHandOff hand_off;
  // Nobody sleeps: a byte costs no wake-up.
  hand_off.Transmit('a');
  EXPECT_FALSE(WakeSignalled(hand_off));
  // Bytes already there: Poll does not sleep at all.
  std::vector<pollfd> fds{hand_off.WakePollFd()};
  // The timeout of -1 has no limit, so coming back at all shows that Poll did not sleep. It
  // returns 0 because no descriptor was polled as ready, though a byte waits in the ring.
  EXPECT_EQ(hand_off.Poll(fds, -1), 0);
  std::string got;
  // The ring has to be empty here, or the thread's Poll below would return 0 without sleeping.
  hand_off.Collect(got);

  // A sleeping thread is woken by the first byte of a burst, and only once.
  int ready = -1;
  std::thread device([&] {
    std::vector<pollfd> wait{hand_off.WakePollFd()};
    ready = hand_off.Poll(wait, 10'000);
  });
  // Nothing reports that the thread is asleep, so it is given time to get there. A byte sent
  // earlier would make its Poll return 0 instead of the 1 expected.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  hand_off.Transmit('b');
  hand_off.Transmit('c');
  device.join();
  // Five seconds is well under Poll's ten, so the return came from the wake-up and not from the
  // timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(ready, 1);
  EXPECT_FALSE(WakeSignalled(hand_off)) << "the wake-up was taken, and the second byte made none";
  hand_off.Collect(got);
  EXPECT_EQ(got, "abc");
}

// A Wake with nobody asleep is remembered and makes the next Poll return 0. That Poll also uses it
// up, so the second one sleeps until the other thread wakes it and returns 1 for the ready
// descriptor.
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

// Six bytes go over in three parts: "abc" with room for 3, "de" with room for 2, and "f" after the
// pause. Changing the port's room moves nothing by itself; the hand-off looks again when
// ReceiveRoomAvailable is called.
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
  // Ending the pause sends what waits by itself, with no further ReceiveRoomAvailable.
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
  // With no room all three bytes stay queued. Room for 1 then lets "a" go and leaves two waiting,
  // and only the call that passes "bc" empties the queue and wakes the sleeper.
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

// Five calls give three reports. The one made before a port is attached reaches nobody, a repeat
// of the same status is held back, and the second Attach makes an unchanged status count as new,
// since a newly attached port has not heard it.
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

// The loss falls on the newest bytes: "b" finds the queue full and is gone for good, while what
// was queued stays whole. Once the queue has drained, "c" is taken as usual.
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

// A child program's pipes as the runner lends them: the test writes what the
// child writes and reads what it reads.
struct LentPipes {
  LentPipes() {
    int in[2];
    int out[2];
    // Nonblocking ends let ChildRead return "" when nothing is there, instead of hanging the test.
    EXPECT_EQ(pipe2(in, O_CLOEXEC | O_NONBLOCK), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
    child_reads = in[0];
    input = in[1];
    output = out[0];
    child_writes = out[1];
  }
  ~LentPipes() {
    // A test that closes an end itself has to set it to -1, or it would be closed a second time
    // here.
    for (int fd : {child_reads, input, output, child_writes})
      if (fd >= 0) close(fd);
  }
  LentStreams Streams() const { return {input, output, false, nullptr}; }
  void ChildWrites(const std::string& bytes) const {
    EXPECT_EQ(write(child_writes, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string ChildRead() const {
    char buffer[256];
    const ssize_t n = read(child_reads, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }
  int child_reads = -1, input = -1, output = -1, child_writes = -1;
};

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(LineHandOff, AChildTakesTheUartsPlaceAndGivesItBack) {
  LineHandOff hand_off;
  RecordingPort port;
  hand_off.Attach(&port);
  hand_off.SetModemStatus({true, true, false, true});
  LentPipes child;
  // The board's last bytes are still on their way when the child starts.
  hand_off.Transmit('>');
  // No room at the port keeps "early" queued in the hand-off, and Lend then passes it to the child
  // ahead of anything delivered later.
  port.SetRoom(0);
  hand_off.Deliver("early");
  hand_off.Lend(child.Streams());
  // What the caller typed before is the child's first input.
  EXPECT_EQ(child.ChildRead(), "early");
  hand_off.Deliver("typed");
  EXPECT_EQ(child.ChildRead(), "typed");
  child.ChildWrites("door");
  std::string to_caller;
  // The ring's '>' was sent before the loan and has to reach the caller ahead of the child's
  // "door", however the two calls share the work.
  hand_off.Collect(to_caller);
  hand_off.Collect(to_caller);
  EXPECT_EQ(to_caller, ">door");
  // Counts only what came from the child: the 4 bytes of "door", without the board's '>'.
  EXPECT_EQ(hand_off.ChildOutputTaken(), 4u);
  // A device without room for more leaves the child's output unread.
  child.ChildWrites("more");
  hand_off.SetOutputRoom(false);
  EXPECT_EQ(hand_off.Collect(to_caller), 0u);
  hand_off.SetOutputRoom(true);
  EXPECT_EQ(hand_off.Collect(to_caller), 4u);
  // The child's output ends: the runner is told.
  close(child.child_writes);
  child.child_writes = -1;
  // The end is noticed by Collect, not by the close itself. Collect returns 0 for it just as it
  // does when there is nothing to read, so ChildOutputEnded is what tells the two apart.
  EXPECT_FALSE(hand_off.ChildOutputEnded());
  EXPECT_EQ(hand_off.Collect(to_caller), 0u);
  EXPECT_TRUE(hand_off.ChildOutputEnded());
  EXPECT_TRUE(Readable(hand_off.ChildWakeDescriptor()));
  hand_off.Reclaim();
  // The line is the board's again, both ways.
  port.SetRoom(RecordingPort::kUnlimited);
  hand_off.Deliver("board");
  EXPECT_EQ(port.Pending(), "board");
  hand_off.Transmit('!');
  to_caller.clear();
  hand_off.Collect(to_caller);
  EXPECT_EQ(to_caller, "!");
  // Neither "board" nor anything else delivered after Reclaim went into the child's pipe.
  EXPECT_EQ(child.ChildRead(), "");
  hand_off.Attach(nullptr);
}

TEST(LineHandOff, TheRunnerHearsTheCarrierGo) {
  LineHandOff hand_off;
  RecordingPort port;
  hand_off.Attach(&port);
  // The fourth value is the carrier. It is set before the loan, so Carrier starts true and the
  // wake descriptor stays quiet until the carrier drops.
  hand_off.SetModemStatus({true, true, false, true});
  LentPipes child;
  hand_off.Lend(child.Streams());
  EXPECT_TRUE(hand_off.Carrier());
  EXPECT_FALSE(Readable(hand_off.ChildWakeDescriptor()));
  hand_off.SetModemStatus({true, true, false, false});
  EXPECT_FALSE(hand_off.Carrier());
  EXPECT_TRUE(Readable(hand_off.ChildWakeDescriptor()));
  // The UART hears it as always.
  EXPECT_FALSE(port.Status().dcd);
  hand_off.Reclaim();
  hand_off.Attach(nullptr);
}

}  // namespace
}  // namespace platform
