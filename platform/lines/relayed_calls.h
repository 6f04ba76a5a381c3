// Callers whose listener ends their protocol itself (SSH, WebSocket) and
// relays their plain bytes to the modem over a socket pair. A new caller's
// pair is made here; the modem's end waits until the modem's thread takes it
// (CallListener::Accept), and the listener keeps the other end.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/lines/call_listener.h"

namespace platform {

class RelayedCalls {
 public:
  RelayedCalls();
  ~RelayedCalls();
  RelayedCalls(const RelayedCalls&) = delete;
  RelayedCalls& operator=(const RelayedCalls&) = delete;

  // False with a reason when the wake-up descriptor could not be made.
  bool Ready(std::string* error) const;
  // Readable while a caller waits for the modem.
  int ReadyFd() const { return ready_fd_; }
  // A new caller, with what the listener knows of it: the listener's end of
  // a new pair (non-blocking, close-on-exec), the other end queued for the
  // modem as the call's fd; -1 when no pair can be made.
  int Offer(ArrivingCall call);
  // The modem's end of the next waiting caller's pair, if any.
  std::optional<ArrivingCall> Accept();

 private:
  int ready_fd_ = -1;
  int ready_error_ = 0;
  std::mutex mutex_;
  std::deque<ArrivingCall> waiting_;  // new callers, with the modem's ends of their pairs
};

}  // namespace platform
