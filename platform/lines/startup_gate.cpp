/*
 * Counts the connections still starting, per address and in total, and holds the descriptors of
 * those that must wait. Arrive admits, queues or closes a new one. Finish has to follow for each
 * one admitted, since it gives the place back or hands it to the oldest waiting connection of that
 * address. CloseLongWaits ends the waits that have reached the limit.
 */
#include "platform/lines/startup_gate.h"

#include <unistd.h>

#include <iterator>

namespace platform {

StartupGate::StartupGate(StartupLimits limits, uint32_t seed) : limits_(limits), random_(seed) {}

StartupGate::~StartupGate() {
  for (const auto& [address, queue] : waiting_) {
    for (const Waiting& w : queue)
      close(w.fd);
  }
}

bool StartupGate::Dropped() {
  const size_t n = starting_total_;
  if (n < limits_.start) return false;
  if (n >= limits_.full) return true;
  const size_t span = limits_.full - limits_.start;
  // With the default limits and 42 connections starting, the chance is 30 + 70 * 22 / 44 = 65
  // percent. The returns above leave only n from start up to just below full, so span is not zero
  // here.
  const size_t chance =
      limits_.rate_percent + (100 - limits_.rate_percent) * (n - limits_.start) / span;
  return random_() % 100 < chance;
}

bool StartupGate::Arrive(int fd, const std::string& address, Clock::time_point now) {
  size_t& own = starting_[address];
  if (own < limits_.per_address) {
    if (Dropped()) {
      // The lookup above made a zero entry for a new address; it is taken out again so that
      // dropped addresses do not pile up in the map.
      if (own == 0) starting_.erase(address);
      close(fd);
      return false;
    }
    ++own;
    ++starting_total_;
    return true;
  }
  std::deque<Waiting>& queue = waiting_[address];
  if (queue.size() >= limits_.waiting_per_address || waiting_total_ >= limits_.waiting_total) {
    close(fd);
    return false;
  }
  queue.push_back({fd, now});
  ++waiting_total_;
  return false;
}

std::optional<StartupGate::Start> StartupGate::Finish(const std::string& address) {
  const auto own = starting_.find(address);
  if (own == starting_.end() || own->second == 0) return std::nullopt;
  const auto queue = waiting_.find(address);
  if (queue != waiting_.end() && !queue->second.empty()) {
    // The waiting one takes the place: the counts stay as they are.
    const int fd = queue->second.front().fd;
    queue->second.pop_front();
    --waiting_total_;
    if (queue->second.empty()) waiting_.erase(queue);
    return Start{fd, address};
  }
  --starting_total_;
  if (--own->second == 0) starting_.erase(own);
  return std::nullopt;
}

std::optional<StartupGate::Clock::time_point> StartupGate::CloseLongWaits(Clock::time_point now,
                                                                          Clock::duration limit) {
  std::optional<Clock::time_point> next;
  for (auto queue = waiting_.begin(); queue != waiting_.end();) {
    std::deque<Waiting>& q = queue->second;
    // Each queue is in the order of arrival.
    while (!q.empty() && now - q.front().since >= limit) {
      close(q.front().fd);
      q.pop_front();
      --waiting_total_;
    }
    // The front of a queue is its oldest, so comparing the fronts alone finds the earliest
    // deadline left.
    if (!q.empty() && (!next || q.front().since + limit < *next)) next = q.front().since + limit;
    queue = q.empty() ? waiting_.erase(queue) : std::next(queue);
  }
  return next;
}

}  // namespace platform
