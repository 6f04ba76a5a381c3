// The built program's resident memory on a copy of the starter board, at the
// wait screen and with a caller on line (logged on, five 64 KiB main-menu
// screens shown): telnet only, headless and with the console in a terminal,
// headless over 65,000 users, and with every listener of the virtual modem
// (TELNET, RAW, SSH, WEB).
// Next to it, in the same run, a plain program that only waits (cat on a
// pipe): what any process of the system's C library costs.
//
// Each run reports, in KiB: the resident set with the call (call_rss_kb) and
// its peak over the whole run (peak_rss_kb); what of it is the board's own
// (own_kb: its heap, stacks and other private memory, and the program's own
// pages) and what the shared libraries' pages (libraries_kb); the resident
// set at the wait screen (wait_rss_kb); and the baseline (plain_rss_kb). The
// label lists the biggest mappings.
// Run from the build tree: bench/board_memory_bench.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/running_board.h"

namespace {

using bench::Dial;
using bench::kMenuPrompt;
using bench::kScreenBytes;
using bench::LogOn;
using bench::ReadUntil;
using bench::RunningBoard;

struct Memory {
  long rss_kb = 0;
  long peak_kb = 0;
  long own_kb = 0;
  long libraries_kb = 0;
  std::vector<std::pair<std::string, long>> mappings;  // by resident size, biggest first
};

long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return 0;
}

// The resident set by mapping, from /proc/<pid>/smaps: anonymous memory,
// the stack and the heap as themselves, files by their base name.
Memory MemoryOf(pid_t pid, const std::string& program) {
  Memory m;
  m.rss_kb = StatusKb(pid, "VmRSS");
  m.peak_kb = StatusKb(pid, "VmHWM");
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, long> by_name;
  std::string line;
  std::string name;
  while (std::getline(smaps, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      std::string field;
      for (int i = 0; i < 4; ++i)
        words >> field;
      name.clear();
      words >> name;
      if (name.empty()) name = "[anonymous]";
    } else if (first == "Rss:") {
      long kb = 0;
      words >> kb;
      by_name[name] += kb;
    }
  }
  for (const auto& [path, kb] : by_name) {
    const bool library = path.find(".so") != std::string::npos && path != program;
    (library ? m.libraries_kb : m.own_kb) += kb;
    m.mappings.emplace_back(path.substr(path.find_last_of('/') + 1), kb);
  }
  std::sort(m.mappings.begin(), m.mappings.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  return m;
}

// A process of the C library that only waits, blocked in a read.
long PlainProcessKb() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[0], 0);
    close(pipe_fds[1]);
    execl("/bin/cat", "cat", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[0]);
  // Waits until cat is blocked in its read.
  for (int i = 0; i < 200; ++i) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    wchan >> where;
    if (where.find("pipe_read") != std::string::npos || where.find("wait") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const long kb = StatusKb(pid, "VmRSS");
  close(pipe_fds[1]);
  waitpid(pid, nullptr, 0);
  return kb;
}

void BoardMemory(benchmark::State& state, bool console, bool every_listener, int callers = 1) {
  const std::string more = every_listener
                               ? "RAW 127.0.0.1:" + std::to_string(e2e::FreePort()) +
                                     " SSH 127.0.0.1:" + std::to_string(e2e::FreePort()) +
                                     " WEB 127.0.0.1:" + std::to_string(e2e::FreePort())
                               : "";
  RunningBoard b(console, more, callers - 1);
  if (!b.listening()) return state.SkipWithError("the board did not start");
  const std::string program = bench::Program();
  Memory waiting;
  Memory on_line;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    waiting = MemoryOf(b.pid(), program);
    auto caller = Dial(b.port());
    if (!caller || !LogOn(*caller)) return state.SkipWithError("no main menu");
    for (int i = 0; i < 5; ++i) {
      caller->Send("Z");
      if (ReadUntil(*caller, kMenuPrompt) < kScreenBytes)
        return state.SkipWithError("the menu did not come");
    }
    on_line = MemoryOf(b.pid(), program);
  }
  state.counters["wait_rss_kb"] = static_cast<double>(waiting.rss_kb);
  state.counters["call_rss_kb"] = static_cast<double>(on_line.rss_kb);
  state.counters["peak_rss_kb"] = static_cast<double>(on_line.peak_kb);
  state.counters["own_kb"] = static_cast<double>(on_line.own_kb);
  state.counters["libraries_kb"] = static_cast<double>(on_line.libraries_kb);
  state.counters["plain_rss_kb"] = static_cast<double>(PlainProcessKb());
  std::string label;
  for (size_t i = 0; i < on_line.mappings.size() && i < 8; ++i)
    label += (i ? " " : "") + on_line.mappings[i].first + "=" +
             std::to_string(on_line.mappings[i].second);
  state.SetLabel(label);
}

void BM_TelnetOnlyHeadless(benchmark::State& state) {
  BoardMemory(state, false, false);
}
void BM_TelnetOnlyWithConsole(benchmark::State& state) {
  BoardMemory(state, true, false);
}
// The index of a big user file (built by the log-on's search) is the
// board's own too.
void BM_TelnetOnlyHeadless65000Users(benchmark::State& state) {
  BoardMemory(state, false, false, 65'000);
}
void BM_EveryListenerHeadless(benchmark::State& state) {
  BoardMemory(state, false, true);
}
void BM_EveryListenerWithConsole(benchmark::State& state) {
  BoardMemory(state, true, true);
}
BENCHMARK(BM_TelnetOnlyHeadless)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TelnetOnlyWithConsole)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TelnetOnlyHeadless65000Users)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EveryListenerHeadless)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EveryListenerWithConsole)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
