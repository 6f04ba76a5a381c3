// The built program on a copy of the starter board, measured from outside,
// each figure next to its baseline measured in the same run:
//   - key to echo at the name prompt (a letter, then a backspace, each
//     echoed), with random gaps of 0-10 ms and back to back: p50 and p99,
//     next to a plain TCP echo of the same bytes;
//   - processor time and wake-ups over 30 s while the board waits for a caller
//     and while a caller sits at the name prompt, next to a process blocked
//     in accept() and recv();
//   - a 64 KiB main-menu screen to a logged-on caller, headless and with the
//     console in a terminal (a pseudo-terminal that is read as fast as the
//     board writes): bytes per second and processor time per MiB, next to
//     one write of the same bytes to a socket;
//   - after 10,000 connections that close at once, the time until the next
//     caller has the name question.
// Run from the build tree: bench/whole_board_bench. ORBINEX_BENCH_PROGRAM
// names another build of the program to measure instead (an older one, say).
#include <benchmark/benchmark.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/menu_screen.h"
#include "bench/running_board.h"

namespace {

using bench::Dial;
using bench::kMenuPrompt;
using bench::kScreenBytes;
using bench::LogOn;
using bench::MenuScreen;
using bench::ReadUntil;
using bench::RunningBoard;
using bench::Usage;
using bench::UsageOf;
using platform::testing::LoopbackCaller;
using Clock = std::chrono::steady_clock;

// A plain TCP echo server: what it reads it sends back as the board's line
// editor does (a letter as itself, a backspace as backspace, blank,
// backspace).
class PlainEcho {
 public:
  PlainEcho() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    server_ = std::thread([this] {
      const int fd = accept(listener_, nullptr, nullptr);
      int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      char key = 0;
      while (recv(fd, &key, 1, 0) == 1) {
        const std::string echo = key == '\b' ? std::string("\b \b") : std::string(1, key);
        send(fd, echo.data(), echo.size(), MSG_NOSIGNAL);
      }
      close(fd);
    });
  }
  ~PlainEcho() {
    server_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread server_;
};

// Key-to-echo times in microseconds: a letter and a backspace in turn, each
// after a gap of 0 to max_gap_ms (0: back to back).
std::vector<double> EchoTimes(LoopbackCaller& caller, int keys, int max_gap_ms) {
  std::mt19937 random(19);
  std::uniform_int_distribution<int> gap(0, max_gap_ms * 1000);
  std::vector<double> times;
  for (int i = 0; i < keys; ++i) {
    if (max_gap_ms > 0) std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
    const bool letter = i % 2 == 0;
    const auto start = Clock::now();
    caller.Send(letter ? "A" : "\b");
    if (caller.Read(letter ? 1 : 3).size() != (letter ? 1u : 3u)) return {};
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return times;
}

double Percentile(std::vector<double> times, double p) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[static_cast<size_t>(p * static_cast<double>(times.size() - 1))];
}

void KeyToEcho(benchmark::State& state, int max_gap_ms) {
  RunningBoard b(false);
  if (!b.listening()) return state.SkipWithError("the board did not start");
  auto caller = Dial(b.port());
  if (!caller) return state.SkipWithError("no name prompt");
  PlainEcho plain;
  LoopbackCaller plain_caller(plain.port());
  const int keys = static_cast<int>(state.range(0));
  std::vector<double> board_times;
  std::vector<double> plain_times;
  for (auto _ : state) {
    board_times = EchoTimes(*caller, keys, max_gap_ms);
    plain_times = EchoTimes(plain_caller, keys, max_gap_ms);
  }
  if (board_times.empty() || plain_times.empty()) return state.SkipWithError("no echo");
  state.counters["board_p50_us"] = Percentile(board_times, 0.5);
  state.counters["board_p99_us"] = Percentile(board_times, 0.99);
  state.counters["tcp_p50_us"] = Percentile(plain_times, 0.5);
  state.counters["tcp_p99_us"] = Percentile(plain_times, 0.99);
}
void BM_KeyToEchoRandomGaps(benchmark::State& state) {
  KeyToEcho(state, 10);
}
void BM_KeyToEchoBackToBack(benchmark::State& state) {
  KeyToEcho(state, 0);
}
BENCHMARK(BM_KeyToEchoRandomGaps)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_KeyToEchoBackToBack)
    ->Arg(4000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// A process that only waits: blocked in accept(), or in recv() once called.
class BlockedProcess {
 public:
  explicit BlockedProcess(bool connected) {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    pid_ = fork();
    if (pid_ == 0) {
      char byte = 0;
      if (connected) {
        [[maybe_unused]] const ssize_t n = recv(pair[1], &byte, 1, 0);
      } else {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        listen(listener, 1);
        accept(listener, nullptr, nullptr);
      }
      _exit(0);
    }
    close(pair[1]);
    peer_ = pair[0];
  }
  ~BlockedProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(peer_);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int peer_ = -1;
};

constexpr auto kIdleTime = std::chrono::seconds(30);

void Idle(benchmark::State& state, bool caller_at_prompt) {
  RunningBoard b(false);
  if (!b.listening()) return state.SkipWithError("the board did not start");
  std::unique_ptr<LoopbackCaller> caller;
  if (caller_at_prompt && !(caller = Dial(b.port()))) return state.SkipWithError("no name prompt");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  BlockedProcess plain(caller_at_prompt);
  for (auto _ : state) {
    const Usage board_before = UsageOf(b.pid());
    const Usage plain_before = UsageOf(plain.pid());
    std::this_thread::sleep_for(kIdleTime);
    const Usage board_after = UsageOf(b.pid());
    const Usage plain_after = UsageOf(plain.pid());
    const double seconds = std::chrono::duration<double>(kIdleTime).count();
    state.counters["board_cpu_pct"] = (board_after.cpu_ns - board_before.cpu_ns) / seconds / 1e7;
    state.counters["board_wakeups_per_s"] =
        (board_after.switches - board_before.switches) / seconds;
    state.counters["plain_cpu_pct"] = (plain_after.cpu_ns - plain_before.cpu_ns) / seconds / 1e7;
    state.counters["plain_wakeups_per_s"] =
        (plain_after.switches - plain_before.switches) / seconds;
  }
}
void BM_IdleAtTheWaitScreen(benchmark::State& state) {
  Idle(state, false);
}
void BM_IdleAtAPrompt(benchmark::State& state) {
  Idle(state, true);
}
BENCHMARK(BM_IdleAtTheWaitScreen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_IdleAtAPrompt)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Screen(benchmark::State& state, bool console) {
  RunningBoard b(console);
  if (!b.listening()) return state.SkipWithError("the board did not start");
  auto caller = Dial(b.port());
  if (!caller || !LogOn(*caller)) return state.SkipWithError("no main menu");
  size_t bytes = 0;
  const Usage before = UsageOf(b.pid());
  for (auto _ : state) {
    // A key that is no command shows the menu again.
    caller->Send("Z");
    const size_t got = ReadUntil(*caller, kMenuPrompt);
    if (got < kScreenBytes) return state.SkipWithError("the menu did not come");
    bytes += got;
  }
  const Usage after = UsageOf(b.pid());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["board_cpu_s_per_MiB"] =
      (after.cpu_ns - before.cpu_ns) / 1e9 / (static_cast<double>(bytes) / (1 << 20));
}
void BM_MenuScreen64KHeadless(benchmark::State& state) {
  Screen(state, false);
}
void BM_MenuScreen64KWithConsole(benchmark::State& state) {
  Screen(state, true);
}
BENCHMARK(BM_MenuScreen64KHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MenuScreen64KWithConsole)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same number of bytes written to a loopback socket at once.
void BM_Screen64KPlainSocket(benchmark::State& state) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  LoopbackCaller client(ntohs(address.sin_port));
  const int server = accept(listener, nullptr, nullptr);
  const std::string screen = MenuScreen();
  for (auto _ : state) {
    std::thread writer([&] { send(server, screen.data(), screen.size(), MSG_NOSIGNAL); });
    benchmark::DoNotOptimize(client.Read(screen.size()));
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
  close(server);
  close(listener);
}
BENCHMARK(BM_Screen64KPlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NameQuestionAfterTenThousandAbandonedCalls(benchmark::State& state) {
  RunningBoard b(false);
  if (!b.listening()) return state.SkipWithError("the board did not start");
  for (auto _ : state) {
    for (int i = 0; i < 10'000; ++i) {
      LoopbackCaller abandoned(b.port());
      if (!abandoned.connected()) return state.SkipWithError("a connection was refused");
    }
    const auto start = Clock::now();
    if (!Dial(b.port())) return state.SkipWithError("no name prompt");
    state.counters["seconds_to_name_question"] =
        std::chrono::duration<double>(Clock::now() - start).count();
  }
}
BENCHMARK(BM_NameQuestionAfterTenThousandAbandonedCalls)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
