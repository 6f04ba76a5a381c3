/*
 * Keeps one fault for the whole process, numbers the file operations that match it and fails the
 * one whose number was asked for. The mutex guards the fault and the count, while the atomic flag
 * lets callers leave without the lock when nothing is armed.
 */
#include "platform/dos/file_faults.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::atomic<bool> g_armed{false};
std::mutex g_mutex;
FileFault g_fault;
uint64_t g_count = 0;

}  // namespace

std::string_view FileOperationName(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpen:
      return "open";
    case FileOperation::kRead:
      return "read";
    case FileOperation::kWrite:
      return "write";
    case FileOperation::kFlush:
      return "flush";
    case FileOperation::kRename:
      return "rename";
    case FileOperation::kErase:
      return "erase";
    case FileOperation::kClose:
      return "close";
  }
  return "?";
}

void ArmFileFault(FileFault fault) {
  std::lock_guard lock(g_mutex);
  g_fault = std::move(fault);
  g_count = 0;
  g_armed.store(true, std::memory_order_release);
}

void DisarmFileFault() {
  std::lock_guard lock(g_mutex);
  g_armed.store(false, std::memory_order_release);
  g_fault = FileFault{};
}

uint64_t CountedFileOperations() {
  std::lock_guard lock(g_mutex);
  return g_count;
}

bool FileOperationFails(FileOperation operation, const std::string& path) {
  if (!g_armed.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(g_mutex);
  // Asked again under the lock, since a disarm may have come in after the first look.
  if (!g_armed.load(std::memory_order_relaxed)) return false;
  if (g_fault.only && *g_fault.only != operation) return false;
  if (!g_fault.under.empty() && path.compare(0, g_fault.under.size(), g_fault.under) != 0)
    return false;
  // The filters above come first, so an operation they turn away uses up no number.
  const uint64_t n = ++g_count;
  const bool fails = n == g_fault.nth;
  if (g_fault.observe) g_fault.observe(n, operation, path, fails);
  // Set after the observer has run, so nothing it does can overwrite errno.
  if (fails) errno = g_fault.error;
  return fails;
}

}  // namespace platform
