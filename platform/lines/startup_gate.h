// The limits on connections that have not become calls yet, for the
// listeners whose callers take a while to get there (SSH: the key exchange,
// the log-in and the shell request; the web: page loads and the WebSocket's
// handshake), kept as OpenSSH keeps its MaxStartups and PerSourceMaxStartups,
// so that idle connections cannot keep real callers out:
//
// - One address has at most per_address connections starting at once. One
//   more from it waits, unanswered, until one of its own has finished
//   starting (so a burst of real clients from one address all get through,
//   one after another); at most waiting_per_address wait for one address and
//   waiting_total in all, and none longer than the listener's wait limit:
//   past those they are closed.
// - Once `start` connections are starting, a new one is closed with a chance
//   of rate_percent, rising in a straight line to every one at `full` (random
//   early drop), so many addresses together cannot hold every place either.
//
// per_address stays well below start: while a flood from one address holds
// its places, a caller from another address starts at once. The listener
// tells the gate when a connection it started has finished starting (it has
// become a call, or it has gone), and is handed a waiting one of the same
// address to start in its place. One thread (the listener's) uses a gate.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace platform {

struct StartupLimits {
  size_t per_address = 8;
  size_t waiting_per_address = 16;
  size_t waiting_total = 64;
  size_t start = 20;
  unsigned rate_percent = 30;
  size_t full = 64;
};

class StartupGate {
 public:
  using Clock = std::chrono::steady_clock;

  // A connection the listener is to answer now.
  struct Start {
    int fd = -1;
    std::string address;
  };

  explicit StartupGate(StartupLimits limits = {}, uint32_t seed = std::random_device{}());
  ~StartupGate();
  StartupGate(const StartupGate&) = delete;
  StartupGate& operator=(const StartupGate&) = delete;

  // A new connection from the address: true when the listener is to answer
  // it now; otherwise the gate holds it (and closes it when its wait is
  // over) or has closed it already.
  bool Arrive(int fd, const std::string& address, Clock::time_point now);
  // A connection the listener answered has finished starting: a waiting one
  // of the same address to answer now in its place, if any.
  std::optional<Start> Finish(const std::string& address);
  // Closes the waiting connections that have waited the limit; when the next
  // of the others will have, if there are any.
  std::optional<Clock::time_point> CloseLongWaits(Clock::time_point now, Clock::duration limit);

  size_t starting() const { return starting_total_; }
  size_t waiting() const { return waiting_total_; }

 private:
  struct Waiting {
    int fd;
    Clock::time_point since;
  };

  // The random early drop for one more connection.
  bool Dropped();

  const StartupLimits limits_;
  std::mt19937 random_;
  std::map<std::string, size_t> starting_;
  size_t starting_total_ = 0;
  std::map<std::string, std::deque<Waiting>> waiting_;
  size_t waiting_total_ = 0;
};

}  // namespace platform
