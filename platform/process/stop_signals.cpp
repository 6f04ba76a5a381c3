#include "platform/process/stop_signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iterator>

namespace platform {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may store it");

constexpr int kStopSignals[] = {SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kStopSignals)];
std::atomic<bool>* g_flag = nullptr;
int g_wake_fd = -1;
bool g_caught = false;

void OnStopSignal(int /*signal_number*/) {
  if (g_flag != nullptr) g_flag->store(true);
  if (g_wake_fd >= 0) {
    const int saved = errno;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(g_wake_fd, &one, sizeof one);
    errno = saved;
  }
}

}  // namespace

void CatchStopSignals(std::atomic<bool>* flag, int wake_fd) {
  g_flag = flag;
  g_wake_fd = wake_fd;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // A stop must not break the file writes of the orderly end it asks for.
    action.sa_flags = SA_RESTART;
    sigaction(kStopSignals[i], &action, g_caught ? nullptr : &g_previous[i]);
  }
  g_caught = true;
}

void ReleaseStopSignals() {
  if (!g_caught) return;
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &g_previous[i], nullptr);
  g_caught = false;
  g_flag = nullptr;
  g_wake_fd = -1;
}

}  // namespace platform
