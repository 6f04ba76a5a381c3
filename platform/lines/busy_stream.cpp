/*
 * Refuses a caller on a pair of descriptors in two loops, one writing the busy line and one
 * draining input. Both wait in poll against the same deadline, so time spent writing shortens the
 * draining.
 */
#include "platform/lines/busy_stream.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>

#include "platform/lines/virtual_modem.h"

namespace platform {
namespace {

constexpr auto kLingerTime = std::chrono::seconds(2);

int MillisecondsLeft(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  // Never negative, because poll takes a negative timeout as no limit at all.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

void TurnAwayStreamCaller(int in_fd, int out_fd) {
  // A pipe whose reader has gone gives EPIPE rather than ending the program
  // (which ends right after this anyway).
  signal(SIGPIPE, SIG_IGN);
  const auto until = std::chrono::steady_clock::now() + kLingerTime;
  std::string_view rest = kBusyLine;
  while (!rest.empty()) {
    pollfd p{out_fd, POLLOUT, 0};
    if (poll(&p, 1, MillisecondsLeft(until)) <= 0) break;
    const ssize_t n = send(out_fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // send works only on sockets; a pipe gives ENOTSOCK and gets a plain write instead.
    const ssize_t written =
        n < 0 && errno == ENOTSOCK ? write(out_fd, rest.data(), rest.size()) : n;
    if (written < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (written <= 0) break;
    // A short write keeps the unsent tail for the next pass.
    rest.remove_prefix(static_cast<size_t>(written));
  }
  shutdown(out_fd, SHUT_WR);
  for (;;) {
    pollfd p{in_fd, POLLIN, 0};
    if (poll(&p, 1, MillisecondsLeft(until)) <= 0) return;
    char sink[512];
    const ssize_t n = read(in_fd, sink, sizeof sink);
    // End of input means the caller hung up; EAGAIN and EINTR only lead back to poll.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

}  // namespace platform
