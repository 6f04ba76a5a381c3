// The built program under a flood of callers while one caller is on line
// (tests/e2e/flood_run.h):
//   - 1,000 connections opened at once: how many heard the busy line and were
//     closed within 1 s, and the caller on line's key-to-echo p50 and p99
//     before and during the flood;
//   - 10,000 connect-and-close cycles: the board's open descriptors and
//     resident memory before and after;
//   - a caller on line that sends without pause for 60 s and never reads:
//     the board's resident memory before and after.
// Run from the build tree: bench/flood_bench.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/flood_run.h"
#include "tests/harness/temp_dir.h"

namespace {

using platform::testing::LoopbackCaller;

const std::string kNamePrompt = "What Is Your First & Last Name? ";

struct BoardOnLine {
  BoardOnLine() : port(e2e::FreePort()) {
    if (!e2e::LayOutBoard(dir, port)) return;
    board = e2e::StartBoard(dir, port);
    if (!board) return;
    on_line = std::make_unique<LoopbackCaller>(port);
    ready = !on_line->ReadUntil(kNamePrompt).empty();
  }
  TempDir dir;
  uint16_t port;
  std::unique_ptr<e2e::Child> board;
  std::unique_ptr<LoopbackCaller> on_line;
  bool ready = false;
};

void BM_FloodWhileOnLine(benchmark::State& state) {
  BoardOnLine b;
  if (!b.ready) return state.SkipWithError("the board did not answer");
  for (auto _ : state) {
    const std::vector<double> before = e2e::EchoTimes(*b.on_line, 2000);
    std::atomic<bool> flooding{true};
    e2e::FloodOutcome flood;
    std::thread flooder([&] {
      flood = e2e::Flood(b.port, 1000, std::chrono::milliseconds(1000), std::chrono::seconds(30));
      flooding = false;
    });
    std::vector<double> during;
    while (flooding) {
      const std::vector<double> some = e2e::EchoTimes(*b.on_line, 2, &flooding);
      during.insert(during.end(), some.begin(), some.end());
      if (some.empty()) break;
    }
    flooder.join();
    state.counters["opened"] = flood.opened;
    state.counters["busy_within_1s"] = flood.busy_in_time;
    state.counters["busy_later"] = flood.busy_late;
    state.counters["unanswered"] = flood.unanswered;
    state.counters["slowest_ms"] = flood.slowest_ms;
    state.counters["echo_p50_us_before"] = e2e::Percentile(before, 0.50);
    state.counters["echo_p99_us_before"] = e2e::Percentile(before, 0.99);
    state.counters["echo_p50_us_during"] = e2e::Percentile(during, 0.50);
    state.counters["echo_p99_us_during"] = e2e::Percentile(during, 0.99);
    state.counters["echoes_during"] = static_cast<double>(during.size());
  }
}
BENCHMARK(BM_FloodWhileOnLine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ConnectAndCloseCycles(benchmark::State& state) {
  BoardOnLine b;
  if (!b.ready) return state.SkipWithError("the board did not answer");
  const pid_t pid = b.board->pid();
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int fds = e2e::OpenDescriptors(pid);
    const long rss = e2e::ResidentKb(pid);
    for (int i = 0; i < 10'000; ++i) {
      LoopbackCaller cycle(b.port);
      if (!cycle.connected()) return state.SkipWithError("a connection was refused");
    }
    // The last ones are still being turned away for a moment.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    state.counters["fds_before"] = fds;
    state.counters["fds_after"] = e2e::OpenDescriptors(pid);
    state.counters["rss_kb_before"] = static_cast<double>(rss);
    state.counters["rss_kb_after"] = static_cast<double>(e2e::ResidentKb(pid));
  }
}
BENCHMARK(BM_ConnectAndCloseCycles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CallerFloodsAndNeverReads(benchmark::State& state) {
  BoardOnLine b;
  if (!b.ready) return state.SkipWithError("the board did not answer");
  const pid_t pid = b.board->pid();
  const int fd = b.on_line->fd();
  for (auto _ : state) {
    const long rss = e2e::ResidentKb(pid);
    const std::string keys(4096, 'A');
    long long sent = 0;
    long peak = rss;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      const ssize_t n = send(fd, keys.data(), keys.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) sent += n;
      if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      peak = std::max(peak, e2e::ResidentKb(pid));
    }
    state.counters["bytes_sent"] = static_cast<double>(sent);
    state.counters["rss_kb_before"] = static_cast<double>(rss);
    state.counters["rss_kb_peak"] = static_cast<double>(peak);
  }
}
BENCHMARK(BM_CallerFloodsAndNeverReads)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
