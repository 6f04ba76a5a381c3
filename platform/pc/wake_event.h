// The eventfd a thread polls beside its other descriptors (a device thread
// beside its line, the program runner beside its child), so that another
// thread can wake it: signalled when there is something new to do, drained
// when the thread wakes.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

inline void SignalWake(int fd) {
  if (fd < 0) return;
  const uint64_t one = 1;
  // A full counter already wakes the thread, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

inline void DrainWake(int fd) {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
}

}  // namespace platform
