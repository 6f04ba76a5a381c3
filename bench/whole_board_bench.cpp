// The built program on a copy of the starter board, measured from outside:
//   - processor time it uses over 10 s while it waits for a caller, and over
//     10 s while a connected caller sits at the name prompt;
//   - key-to-echo time at the name prompt (a key and a backspace, each
//     echoed), next to line_devices_bench's plain TCP echo.
// Run from the build tree: bench/whole_board_bench.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace {

using platform::testing::LoopbackCaller;

// User and system time of a process so far, in milliseconds.
double ProcessCpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0;
  unsigned long long system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct RunningBoard {
  RunningBoard() : port(e2e::FreePort()) {
    if (!e2e::LayOutBoard(dir, port)) return;
    int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int log = open(dir.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    board = std::make_unique<e2e::Child>(std::vector<std::string>{ORBINEX_PROGRAM}, dir.path(),
                                         null_in, log);
    close(null_in);
    close(log);
    for (int i = 0; i < 500 && !e2e::Listening(port) && board->running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    listening = e2e::Listening(port);
  }
  TempDir dir;
  uint16_t port;
  std::unique_ptr<e2e::Child> board;
  bool listening = false;
};

const std::string kNamePrompt = "What Is Your First & Last Name? ";

// Reads until the text has come (or the caller's patience runs out).
bool ReadUntil(LoopbackCaller& caller, const std::string& text) {
  std::string got;
  while (got.find(text) == std::string::npos) {
    std::string part = caller.Read(1);
    if (part.empty()) return false;
    got += part;
  }
  return true;
}

void BM_BoardCpuWaitingForCaller(benchmark::State& state) {
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (auto _ : state) {
    double before = ProcessCpuMs(b.board->pid());
    std::this_thread::sleep_for(std::chrono::seconds(10));
    state.counters["cpu_ms_per_10s"] = ProcessCpuMs(b.board->pid()) - before;
  }
}
BENCHMARK(BM_BoardCpuWaitingForCaller)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_BoardCpuCallerAtPrompt(benchmark::State& state) {
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  LoopbackCaller caller(b.port);
  if (!ReadUntil(caller, kNamePrompt)) return state.SkipWithError("no name prompt");
  for (auto _ : state) {
    double before = ProcessCpuMs(b.board->pid());
    std::this_thread::sleep_for(std::chrono::seconds(10));
    state.counters["cpu_ms_per_10s"] = ProcessCpuMs(b.board->pid()) - before;
  }
}
BENCHMARK(BM_BoardCpuCallerAtPrompt)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_BoardKeyToEcho(benchmark::State& state) {
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  LoopbackCaller caller(b.port);
  if (!ReadUntil(caller, kNamePrompt)) return state.SkipWithError("no name prompt");
  bool key = true;
  for (auto _ : state) {
    // A letter comes back as itself, a backspace as backspace, blank, backspace.
    caller.Send(key ? "A" : "\b");
    if (caller.Read(key ? 1 : 3).empty()) return state.SkipWithError("no echo");
    key = !key;
  }
}
BENCHMARK(BM_BoardKeyToEcho)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
