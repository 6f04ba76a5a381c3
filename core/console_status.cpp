/*
 * Turns the call's state into a record stamped with the clock and, on request, into one line of
 * text. PublishConsoleStatus gathers the facts from the board before Publish takes the lock, so
 * the lock covers only work on the record itself. Line works from that record and the time passed
 * in, without touching the board.
 */
#include "core/console_status.h"

#include <cstdio>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/modem.h"
#include "platform/console/cp437.h"

namespace {

int MinuteOfDay(const platform::DosDateTime& t) {
  return t.hour * 60 + t.minute;
}

// Whole minutes from one time to a later one, as the call clock counts them:
// past midnight the count starts again from 0:00.
int MinutesBetween(const platform::DosDateTime& from, const platform::DosDateTime& to) {
  const int start = MinuteOfDay(from);
  const int end = MinuteOfDay(to);
  // From 23:50 (1430) to 0:10 (10) this gives 10, not 20: the minutes before midnight are not
  // counted.
  return end >= start ? end - start : end;
}

std::string TimeText(const platform::DosDateTime& t, const platform::DosDateTime& now) {
  char text[32];
  if (t.year == now.year && t.month == now.month && t.day == now.day) {
    std::snprintf(text, sizeof text, "%d:%02d", t.hour, t.minute);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
  }
  return text;
}

}  // namespace

void ConsoleStatus::Publish(const ConsoleStatusFacts& facts, const platform::DosDateTime& now) {
  std::lock_guard lock(mutex_);
  // Minutes left stay out of the comparison, so a change of the caller's time does not restart the
  // since time; the first publication has no earlier facts and sets it.
  const bool same = known_ && facts.phase == facts_.phase && facts.local == facts_.local &&
                    facts.name == facts_.name;
  if (!same) since_ = now;
  facts_ = facts;
  published_ = now;
  known_ = true;
}

std::string ConsoleStatus::Line(const platform::DosDateTime& now) const {
  std::lock_guard lock(mutex_);
  if (!known_) return "starting";
  const std::string since = " since " + TimeText(since_, now);
  switch (facts_.phase) {
    case ConsoleStatusFacts::Phase::kWaiting:
      return "waiting for a caller" + since;
    case ConsoleStatusFacts::Phase::kLoggingOn:
      return std::string(facts_.local ? "a log-on at the console" : "a caller logging on") + since;
    case ConsoleStatusFacts::Phase::kOn:
      break;
  }
  // Counted from the last publication, not from since_: 45 minutes published at 14:02 read as 37
  // at 14:10.
  int left = facts_.minutes_left - MinutesBetween(published_, now);
  if (left < 0) left = 0;
  return platform::Cp437ToUtf8(facts_.name) + (facts_.local ? " on at the console" : " on") +
         since + ", " + std::to_string(left) + (left == 1 ? " minute left" : " minutes left");
}

void PublishConsoleStatus(Board& board) {
  const CallState& call = board.call;
  ConsoleStatusFacts facts;
  const platform::DosDateTime now = board.platform.clock.Now();
  if (!CarrierPresent(board)) {
    // Name and local keep their defaults here, so repeated publications while waiting compare
    // equal.
    facts.phase = ConsoleStatusFacts::Phase::kWaiting;
  } else if (!call.LoggedOn) {
    facts.phase = ConsoleStatusFacts::Phase::kLoggingOn;
    facts.local = call.LocalCall;
  } else {
    facts.phase = ConsoleStatusFacts::Phase::kOn;
    facts.local = call.LocalCall;
    facts.name = call.CallerName;
    facts.minutes_left = MinutesLeftAt(board, static_cast<uint16_t>(MinuteOfDay(now)));
  }
  board.console_status.Publish(facts, now);
}
