// What the writes that survive a power cut cost a call: each scripted whole
// call of the call table, on the virtual clock over a board directory on the
// disk the temporary directory is on, with the number of flushes to disk it
// made. The user record, each activity-log line and each message text are
// flushed before the board goes on; the indexes were already.
// Run from the build tree: bench/durable_writes_bench.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/dos/file_faults.h"
#include "tests/harness/whole_calls.h"

namespace {

void BM_WholeCall(benchmark::State& state, const WholeCall* call) {
  uint64_t flushes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    BoardHarness h(FixtureOptions());
    LayFixtureBoard(h.dir());
    platform::FileFault count;
    count.only = platform::FileOperation::kFlush;
    platform::ArmFileFault(count);
    state.ResumeTiming();
    h.Start();
    PlayCall(h, *call);
    state.PauseTiming();
    platform::DisarmFileFault();
    flushes = platform::CountedFileOperations();
    state.ResumeTiming();
  }
  // Flush counts both the stream's flush and the flush to disk after it.
  state.counters["flushes"] = static_cast<double>(flushes);
}

const bool kRegistered = [] {
  for (const WholeCall& call : WholeCalls()) {
    benchmark::RegisterBenchmark(("WholeCall/" + TestName(call)).c_str(), BM_WholeCall, &call)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
