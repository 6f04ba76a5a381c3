// Test-only file faults: every file operation the board makes goes through
// platform/dos/dos_file, which counts it here, and a test can make one of them
// fail as a failing disk (EIO) or a full one (ENOSPC) would. The operation
// then fails as the real call would have failed, with that errno, and the
// code above it answers as it answers every real failure: a probe reports the
// file missing, anything else is the file-error stop.
//
// Nothing arms a fault outside tests; unarmed, the count costs one relaxed
// atomic load per operation.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class FileOperation { kOpen, kRead, kWrite, kFlush, kRename, kErase, kClose };
std::string_view FileOperationName(FileOperation operation);

struct FileFault {
  // The operation that fails, counted from 1 since ArmFileFault; 0 fails none
  // and only counts (and observes).
  uint64_t nth = 0;
  int error = EIO;
  // Only operations of this kind count (all kinds when empty).
  std::optional<FileOperation> only;
  // Only operations on paths starting with this text count (all when empty).
  std::string under;
  // Called for every counted operation, before it is made, with its number;
  // `fails` is true for the one that fails. Runs on the thread that makes the
  // operation, under the hook's lock: it must not make file operations.
  std::function<void(uint64_t n, FileOperation operation, const std::string& path, bool fails)>
      observe;

  // The Nth operation of any kind, anywhere, fails with this error.
  static FileFault Nth(uint64_t n, int error = EIO) {
    FileFault fault;
    fault.nth = n;
    fault.error = error;
    return fault;
  }
};

// Starts counting from zero under this fault, replacing any earlier one.
void ArmFileFault(FileFault fault);
// Stops counting (the count stays readable); operations no longer fail.
void DisarmFileFault();
// The operations counted since the last ArmFileFault.
uint64_t CountedFileOperations();

// For platform/dos/dos_file: counts the operation and tells whether it must fail;
// when it must, errno holds the fault's error.
bool FileOperationFails(FileOperation operation, const std::string& path);

}  // namespace platform
