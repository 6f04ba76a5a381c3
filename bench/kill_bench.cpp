// The built program killed with SIGKILL at a few hundred random moments while
// callers register, write and delete messages (tests/e2e/kill_run.h); after
// each kill every data file is checked and the board started again. The end
// to end suite runs a few of these kills; this is the long form.
// Run from the build tree: bench/kill_bench.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "tests/e2e/kill_run.h"

namespace {

void BM_KillAtRandomMoments(benchmark::State& state) {
  e2e::KillRunTotals totals;
  for (auto _ : state)
    totals = e2e::KillAtRandomMoments(300, std::chrono::milliseconds(5000),
                                      std::chrono::minutes(20), 20);
  for (const std::string& fault : totals.faults)
    std::fprintf(stderr, "%s\n", fault.c_str());
  if (!totals.faults.empty()) state.SkipWithError("a kill lost or tore a file");
  state.counters["kills"] = totals.kills;
  state.counters["calls"] = totals.calls_begun;
  state.counters["whole_calls"] = totals.calls_whole;
  state.counters["files_checked"] = totals.files_checked;
}
BENCHMARK(BM_KillAtRandomMoments)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
