// What the console terminal adds to a screen shown to a caller: a 64 KiB
// menu put on the text screen a byte at a time, each byte after two looks at
// the keyboard (as a display screen did before it sent its bytes in blocks:
// the console's cost for each look shows), headless and with the console on
// a pseudo-terminal of 80 x 25 whose output a thread reads and drops; at the
// end of each showing the board waits, as it does for the caller's next key.
// Apart, the looks at the keyboard alone, and the cost of one draw of a screen
// that scrolled all its rows.
//
// The console needs a terminal on its standard input and output, so each
// measurement runs in a child in a session of its own on the pseudo-terminal,
// and sends its time back through a pipe.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "bench/menu_screen.h"
#include "platform/console/console_terminal.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"

namespace {

using bench::kScreenBytes;
using bench::MenuScreen;
constexpr int kShowings = 40;
constexpr int kDraws = 200;

enum class Work {
  kHeadless,
  kWithConsole,
  kLooksHeadless,  // the two looks at the keyboard for each byte, nothing shown
  kLooksWithConsole,
  kDrawAfterScroll
};

struct Figures {
  double ns = -1;      // per byte shown, or per draw
  double cpu_ns = -1;  // of them on the processor
};

double CpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Runs in the child, on the terminal.
Figures Measure(Work work) {
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::RealClock clock;
  platform::ConsoleTerminal console(screen, keyboard);
  if (!console.Open(platform::ConsoleTerminal::Where::kStandardStreams)) return {};
  const std::string text = MenuScreen();
  using Clock = std::chrono::steady_clock;
  if (work == Work::kDrawAfterScroll) {
    Clock::duration drawing{};
    double cpu = 0;
    for (int i = 0; i < kDraws; ++i) {
      // A line of its own on every row, so every row changes with the scroll.
      screen.PutText(text.substr(static_cast<size_t>(i % 50) * 80, 80 * 25));
      const auto start = Clock::now();
      const double cpu_start = CpuNs();
      console.Draw(false);
      cpu += CpuNs() - cpu_start;
      drawing += Clock::now() - start;
    }
    return {std::chrono::duration<double, std::nano>(drawing).count() / kDraws, cpu / kDraws};
  }
  const bool shown = work == Work::kHeadless || work == Work::kWithConsole;
  if (work == Work::kWithConsole || work == Work::kLooksWithConsole) {
    keyboard.SetSource(&console);
    clock.SetIdleWork(&console);
  }
  const auto start = Clock::now();
  const double cpu_start = CpuNs();
  for (int showing = 0; showing < kShowings; ++showing) {
    for (const char c : text) {
      if (keyboard.KeyWaiting()) keyboard.ReadKey();
      if (keyboard.KeyWaiting()) continue;
      if (shown) screen.PutChar(static_cast<uint8_t>(c));
    }
    clock.Delay(0);
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  const double cpu = CpuNs() - cpu_start;
  clock.SetIdleWork(nullptr);
  keyboard.SetSource(nullptr);
  const auto bytes = static_cast<double>(kShowings * text.size());
  return {ns / bytes, cpu / bytes};
}

// The measurement in a child on a fresh pseudo-terminal; -1 when it failed.
Figures MeasureOnATerminal(Work work) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  const winsize size{25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  const std::string slave = ptsname(master);
  int result[2];
  if (pipe2(result, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);
    if (fd < 0) _exit(1);
    dup2(fd, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    setenv("TERM", "xterm-256color", 1);
    const Figures figures = Measure(work);
    [[maybe_unused]] const ssize_t n = write(result[1], &figures, sizeof figures);
    _exit(0);
  }
  close(result[1]);
  std::thread drain([master] {
    char buffer[65536];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  });
  Figures figures;
  if (read(result[0], &figures, sizeof figures) != sizeof figures) figures = {};
  close(result[0]);
  waitpid(pid, nullptr, 0);
  close(master);
  drain.join();
  return figures;
}

void Run(benchmark::State& state, Work work, const std::string& per) {
  double cpu_ns = 0;
  for (auto _ : state) {
    const Figures figures = MeasureOnATerminal(work);
    if (figures.ns < 0) return state.SkipWithError("no console on the pseudo-terminal");
    state.SetIterationTime(figures.ns / 1e9);
    cpu_ns += figures.cpu_ns;
  }
  state.counters["cpu_ns_per_" + per] = cpu_ns / static_cast<double>(state.iterations());
}

void BM_ScreenShownHeadless(benchmark::State& state) {
  Run(state, Work::kHeadless, "byte");
}
void BM_ScreenShownWithConsole(benchmark::State& state) {
  Run(state, Work::kWithConsole, "byte");
}
void BM_KeyboardLooksHeadless(benchmark::State& state) {
  Run(state, Work::kLooksHeadless, "byte");
}
void BM_KeyboardLooksWithConsole(benchmark::State& state) {
  Run(state, Work::kLooksWithConsole, "byte");
}
void BM_ConsoleDrawAfterScroll(benchmark::State& state) {
  Run(state, Work::kDrawAfterScroll, "draw");
}
BENCHMARK(BM_ScreenShownHeadless)->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ScreenShownWithConsole)->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_KeyboardLooksHeadless)->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_KeyboardLooksWithConsole)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ConsoleDrawAfterScroll)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
