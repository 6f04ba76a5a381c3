/*
 * Holds one process-wide fault in atomics, counts the operations of its kinds and fails the one
 * whose number comes up.
 */
#include "platform/file_faults.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<bool> g_armed{false};
std::atomic<FileOpSet> g_ops{0};
std::atomic<uint32_t> g_nth{0};
std::atomic<int> g_error{0};
std::atomic<uint32_t> g_counted{0};
std::atomic<bool> g_fired{false};

}  // namespace

void InjectFileFault(const FileFault& fault) {
  g_armed.store(false);
  g_ops.store(fault.ops);
  g_nth.store(fault.nth);
  g_error.store(fault.error);
  g_counted.store(0);
  g_fired.store(false);
  // With nth 0 it stays disarmed, and then nothing is counted either.
  g_armed.store(fault.nth != 0);
}

uint32_t CountedFileOps() {
  return g_counted.load();
}

bool FileFaultFired() {
  return g_fired.load();
}

bool FileOpFails(FileOp op) {
  if (!g_armed.load(std::memory_order_relaxed)) return false;
  if ((g_ops.load() & OpBit(op)) == 0) return false;
  // Only the exact number fails; later operations succeed again and are still counted.
  if (g_counted.fetch_add(1) + 1 != g_nth.load()) return false;
  g_fired.store(true);
  errno = g_error.load();
  return true;
}

}  // namespace platform
