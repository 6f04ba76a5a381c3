// The startup gate on its own: each connection is one end of a socket pair,
// so the test sees from the other end whether the gate has closed it.
#include "platform/lines/startup_gate.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = StartupGate::Clock;

// A connection as the gate gets it, and the caller's end of it.
struct Connection {
  Connection() {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    fd = pair[0];
    caller = pair[1];
  }
  ~Connection() { close(caller); }
  // Whether the gate has closed its end.
  bool closed() const {
    char byte = 0;
    return recv(caller, &byte, 1, MSG_DONTWAIT) == 0;
  }
  int fd = -1;
  int caller = -1;
};

const Clock::time_point kNow{};

TEST(StartupGate, AnAddressAtItsLimitWaitsItsTurnAndOthersStartAtOnce) {
  StartupGate gate(
      {.per_address = 2, .waiting_per_address = 2, .waiting_total = 10, .start = 100, .full = 200});
  std::vector<Connection> a(5);
  EXPECT_TRUE(gate.Arrive(a[0].fd, "10.0.0.1", kNow));
  EXPECT_TRUE(gate.Arrive(a[1].fd, "10.0.0.1", kNow));
  // Past its two: two wait, unanswered and open; the fifth is closed.
  EXPECT_FALSE(gate.Arrive(a[2].fd, "10.0.0.1", kNow));
  EXPECT_FALSE(gate.Arrive(a[3].fd, "10.0.0.1", kNow));
  EXPECT_FALSE(gate.Arrive(a[4].fd, "10.0.0.1", kNow));
  EXPECT_FALSE(a[2].closed());
  EXPECT_FALSE(a[3].closed());
  EXPECT_TRUE(a[4].closed());
  Connection other;
  EXPECT_TRUE(gate.Arrive(other.fd, "10.0.0.2", kNow));
  EXPECT_EQ(gate.starting(), 3u);
  EXPECT_EQ(gate.waiting(), 2u);

  // As the address's own finish starting, its waiting ones take their
  // places, in the order they came; then the places are given up.
  const auto first = gate.Finish("10.0.0.1");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->fd, a[2].fd);
  EXPECT_EQ(first->address, "10.0.0.1");
  const auto second = gate.Finish("10.0.0.1");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->fd, a[3].fd);
  EXPECT_EQ(gate.starting(), 3u);
  EXPECT_EQ(gate.waiting(), 0u);
  EXPECT_FALSE(gate.Finish("10.0.0.1"));
  EXPECT_FALSE(gate.Finish("10.0.0.2"));
  EXPECT_EQ(gate.starting(), 1u);
  for (int fd : {a[0].fd, a[1].fd, a[2].fd, a[3].fd, other.fd})
    close(fd);
}

TEST(StartupGate, AllWaitingConnectionsTogetherAreBounded) {
  StartupGate gate(
      {.per_address = 1, .waiting_per_address = 5, .waiting_total = 3, .start = 100, .full = 200});
  std::vector<Connection> c(6);
  // Three addresses, each with one starting and one waiting: the total of
  // three waiting is reached, and the next to wait is closed.
  for (int i = 0; i < 6; ++i) {
    const std::string address = "10.0.0." + std::to_string(i % 3 + 1);
    EXPECT_EQ(gate.Arrive(c[static_cast<size_t>(i)].fd, address, kNow), i < 3);
  }
  Connection fourth;
  gate.Arrive(fourth.fd, "10.0.0.1", kNow);
  EXPECT_TRUE(fourth.closed());
  EXPECT_EQ(gate.waiting(), 3u);
  for (int i = 0; i < 3; ++i)
    close(c[static_cast<size_t>(i)].fd);
}

TEST(StartupGate, AConnectionWaitsNoLongerThanTheLimit) {
  StartupGate gate({.per_address = 1, .start = 100, .full = 200});
  Connection started, early, late;
  EXPECT_TRUE(gate.Arrive(started.fd, "10.0.0.1", kNow));
  EXPECT_FALSE(gate.Arrive(early.fd, "10.0.0.1", kNow));
  EXPECT_FALSE(gate.Arrive(late.fd, "10.0.0.1", kNow + 4s));
  EXPECT_EQ(gate.CloseLongWaits(kNow + 9s, 10s), kNow + 10s);
  EXPECT_FALSE(early.closed());
  EXPECT_EQ(gate.CloseLongWaits(kNow + 10s, 10s), kNow + 14s);
  EXPECT_TRUE(early.closed());
  EXPECT_FALSE(late.closed());
  // The one left waiting takes the place when it is given up.
  const auto next = gate.Finish("10.0.0.1");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->fd, late.fd);
  EXPECT_EQ(gate.CloseLongWaits(kNow + 20s, 10s), std::nullopt);
  EXPECT_FALSE(late.closed());
  close(started.fd);
  close(late.fd);
}

// Past `start` starting connections a new one is dropped with a chance of
// rate_percent, rising in a straight line to all of them at `full`.
TEST(StartupGate, PastTheStartLimitNewConnectionsAreDroppedAtRandomMoreTheFuller) {
  struct Case {
    size_t starting;
    size_t fewest_dropped;  // of 1000
    size_t most_dropped;
  };
  const Case cases[] = {
      {9, 0, 0}, {10, 250, 350}, {15, 600, 700}, {19, 900, 970}, {20, 1000, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.starting);
    StartupGate gate({.per_address = 1000, .start = 10, .rate_percent = 30, .full = 20}, 7);
    // Filled up to the count (past `start` some on the way are dropped).
    std::vector<std::unique_ptr<Connection>> held;
    while (gate.starting() < c.starting) {
      auto h = std::make_unique<Connection>();
      if (gate.Arrive(h->fd, "10.0.0.1", kNow)) held.push_back(std::move(h));
    }
    size_t dropped = 0;
    for (int trial = 0; trial < 1000; ++trial) {
      Connection one;
      if (gate.Arrive(one.fd, "10.0.0.2", kNow)) {
        EXPECT_FALSE(gate.Finish("10.0.0.2"));
        close(one.fd);
      } else {
        EXPECT_TRUE(one.closed());
        ++dropped;
      }
    }
    EXPECT_GE(dropped, c.fewest_dropped);
    EXPECT_LE(dropped, c.most_dropped);
    for (const auto& h : held)
      close(h->fd);
  }
}

}  // namespace
}  // namespace platform
