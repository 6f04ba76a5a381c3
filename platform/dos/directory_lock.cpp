#include "platform/dos/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) close(fd_);
}

DirectoryLock::Outcome DirectoryLock::Take(const std::string& directory, std::string* error) {
  // Close-on-exec, so a door or transfer started by the board never keeps the
  // directory locked after the board has gone.
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return Outcome::kFailed;
  }
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int cause = errno;
    close(fd);
    if (cause == EWOULDBLOCK) return Outcome::kHeldElsewhere;
    if (error != nullptr) *error = std::strerror(cause);
    return Outcome::kFailed;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return Outcome::kTaken;
}

std::string AbsoluteDirectory(const std::string& directory) {
  char resolved[PATH_MAX];
  if (realpath(directory.c_str(), resolved) == nullptr) return directory;
  return resolved;
}

}  // namespace platform
