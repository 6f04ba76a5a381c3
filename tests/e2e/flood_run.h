// A flood of callers while one caller is on line, against the built program:
// connections opened all at once, each of which must hear the busy line and
// be closed, while the caller on line keeps typing at the name prompt and
// its key-to-echo times are taken before and during the flood. And the
// board's descriptors and memory, read from /proc. The end-to-end test runs
// a small flood; bench/flood_bench.cpp the full one.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/line_test_support.h"

namespace e2e {

using FloodClock = std::chrono::steady_clock;

struct FloodOutcome {
  int opened = 0;
  int busy_in_time = 0;  // heard the busy line and were closed within the limit
  int busy_late = 0;     // heard it and were closed, but later
  int unanswered = 0;    // neither, before the run gave up on them
  double slowest_ms = 0;
};

// Opens `count` connections to the port at once and follows each until the
// board closes it, for at most `patience`.
inline FloodOutcome Flood(uint16_t port, int count, std::chrono::milliseconds limit,
                          std::chrono::milliseconds patience) {
  // One descriptor each, and the caller on line, the board's own, the
  // client's pipes.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < static_cast<rlim_t>(count) + 256) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, static_cast<rlim_t>(count) + 256);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  struct Connection {
    int fd = -1;
    FloodClock::time_point opened;
    std::string heard;
    bool closed = false;
    double ms = 0;
  };
  std::vector<Connection> connections(static_cast<size_t>(count));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  FloodOutcome outcome;
  for (Connection& c : connections) {
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    c.opened = FloodClock::now();
    if (c.fd < 0) break;
    const int r = connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (r != 0 && errno != EINPROGRESS) {
      close(c.fd);
      c.fd = -1;
      continue;
    }
    ++outcome.opened;
  }
  const auto give_up = FloodClock::now() + patience;
  std::vector<pollfd> waiting;
  std::vector<Connection*> owners;
  for (;;) {
    waiting.clear();
    owners.clear();
    for (Connection& c : connections) {
      if (c.fd < 0 || c.closed) continue;
      waiting.push_back({c.fd, POLLIN, 0});
      owners.push_back(&c);
    }
    if (waiting.empty() || FloodClock::now() >= give_up) break;
    if (poll(waiting.data(), waiting.size(), 50) < 0) break;
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents == 0) continue;
      Connection& c = *owners[i];
      char buffer[512];
      const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        c.heard.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      c.closed = true;
      c.ms = std::chrono::duration<double, std::milli>(FloodClock::now() - c.opened).count();
    }
  }
  for (Connection& c : connections) {
    if (c.fd < 0) continue;
    close(c.fd);
    const bool busy = c.closed && c.heard.find("busy") != std::string::npos;
    if (!busy) {
      ++outcome.unanswered;
    } else if (c.ms <= static_cast<double>(limit.count())) {
      ++outcome.busy_in_time;
    } else {
      ++outcome.busy_late;
    }
    outcome.slowest_ms = std::max(outcome.slowest_ms, c.ms);
  }
  return outcome;
}

// Key-to-echo times in microseconds at the name prompt, a letter and a
// backspace in turn, until `count` echoes or `go_on` turns false.
inline std::vector<double> EchoTimes(platform::testing::LoopbackCaller& caller, int count,
                                     const std::atomic<bool>* go_on = nullptr) {
  std::vector<double> times;
  bool key = true;
  for (int i = 0; i < count && (go_on == nullptr || *go_on); ++i) {
    const auto sent = FloodClock::now();
    caller.Send(key ? "A" : "\b");
    // A letter comes back as itself, a backspace as backspace, blank, backspace.
    if (caller.Read(key ? 1 : 3).empty()) break;
    times.push_back(std::chrono::duration<double, std::micro>(FloodClock::now() - sent).count());
    key = !key;
  }
  return times;
}

inline double Percentile(std::vector<double> times, double fraction) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  const size_t at = std::min(times.size() - 1, static_cast<size_t>(fraction * times.size()));
  return times[at];
}

// The board process's open descriptors.
inline int OpenDescriptors(pid_t pid) {
  std::error_code error;
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++count;
  return count;
}

// The board process's resident memory in kilobytes.
inline long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace e2e
