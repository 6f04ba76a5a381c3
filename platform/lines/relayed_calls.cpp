/*
 * Queues callers under a mutex and keeps an eventfd readable while any wait, so another thread can
 * poll for them: Offer queues and signals, Accept takes one and signals again if more remain.
 */
#include "platform/lines/relayed_calls.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/pc/wake_event.h"

namespace platform {

RelayedCalls::RelayedCalls() : ready_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (ready_fd_ < 0) ready_error_ = errno;
}

RelayedCalls::~RelayedCalls() {
  // Only ends still queued are closed here; those Offer returned belong to the listener.
  for (const ArrivingCall& call : waiting_)
    close(call.fd);
  if (ready_fd_ >= 0) close(ready_fd_);
}

bool RelayedCalls::Ready(std::string* error) const {
  if (ready_fd_ >= 0) return true;
  if (error != nullptr) *error = std::string("eventfd: ") + std::strerror(ready_error_);
  return false;
}

int RelayedCalls::Offer(ArrivingCall call) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) return -1;
  call.fd = pair[1];
  call.telnet = false;
  std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(call));
  SignalWake(ready_fd_);
  return pair[0];
}

std::optional<ArrivingCall> RelayedCalls::Accept() {
  std::lock_guard lock(mutex_);
  // Drained under the lock Offer signals under, so no signal for a newly queued caller is lost.
  DrainWake(ready_fd_);
  if (waiting_.empty()) return std::nullopt;
  ArrivingCall call = std::move(waiting_.front());
  waiting_.pop_front();
  if (!waiting_.empty()) SignalWake(ready_fd_);
  return call;
}

}  // namespace platform
