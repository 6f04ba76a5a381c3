// One board per directory: an exclusive lock on the board directory itself,
// held for the life of the program. The kernel releases it when the process
// ends however it ends, so a board that died leaves nothing to clean up, and
// nothing is written into the directory to take it.
#pragma once

#include <string>

namespace platform {

class DirectoryLock {
 public:
  enum class Outcome { kTaken, kHeldElsewhere, kFailed };

  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Takes the lock without waiting. kHeldElsewhere: another process holds
  // it; kFailed: the directory could not be opened (error says why).
  Outcome Take(const std::string& directory, std::string* error);

 private:
  int fd_ = -1;
};

// The directory's absolute name, for messages; the name as given when it
// cannot be resolved.
std::string AbsoluteDirectory(const std::string& directory);

}  // namespace platform
