// The board's state in one line for scripts (orbinex-console --status): who
// is on, since when and with how many minutes left, or that the board waits
// for a caller. The board's thread publishes it whenever it draws the status
// window, shows the wait screen or changes a caller's time; the console
// server's thread reads it, so the record takes a lock of its own. Time left
// goes on counting down between two publications by the board's own rule
// (whole minutes of the clock, counted again from 0:00 after midnight).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/pc/clock.h"

struct Board;

struct ConsoleStatusFacts {
  enum class Phase : uint8_t { kWaiting, kLoggingOn, kOn };
  Phase phase = Phase::kWaiting;
  bool local = false;
  std::string name;  // CP437, as the call holds it
  int minutes_left = 0;
  bool operator==(const ConsoleStatusFacts&) const = default;
};

class ConsoleStatus {
 public:
  // The facts as of `now`: the time they began is kept while who is on and
  // how stay the same.
  void Publish(const ConsoleStatusFacts& facts, const platform::DosDateTime& now);
  // "ANN LEE on since 14:02, 45 minutes left", "waiting for a caller since
  // 9:30" (with the date when it is not today's); "starting" until the board
  // has published anything.
  std::string Line(const platform::DosDateTime& now) const;

 private:
  mutable std::mutex mutex_;
  ConsoleStatusFacts facts_;
  platform::DosDateTime since_{};
  platform::DosDateTime published_{};
  bool known_ = false;
};

// Publishes the call as it stands on the board's clock.
void PublishConsoleStatus(Board& board);
