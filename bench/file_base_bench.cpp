// The file base's listing and keyword search, to a loopback telnet caller who
// answers every prompt with Enter, next to the terminal output's own cost for
// the same lines (SendLine, one after another, no prompts):
//   - ListSection of 1,000, 10,000 and 40,000 lines (a page prompt every 16);
//   - KeywordSearch over 20 sections of 1,000 and 10,000 lines each, with a
//     keyword on every line ("K", in every size column) and with one that is
//     on one line per section;
//   - heap_peak_kb: the most heap in use during a run above what was in use
//     before it (sampled every millisecond), which stays flat while the lines
//     grow: nothing beyond one line is held.
// Run from the build tree: bench/file_base_bench (the 200,000-line runs take
// about half a minute each).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_board.h"
#include "core/terminal_output.h"
#include "files/file_browse.h"
#include "files/file_search.h"
#include "files/listing.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr int kSections = 20;
const std::vector<std::string> kPrompts = {
    "-> ",                       // page, end and section prompts
    "Press Enter To Continue ",  // the end of a search
};

std::string Line(int section, int i) {
  const std::string name = "F" + std::to_string(section) + "X" + std::to_string(i) + ".ZIP";
  return ListingLine(name, 1000 + static_cast<uint64_t>(i) * 37,
                     platform::PackDosStamp(1993, 2, 1, 12, 0, 0),
                     "Sample file " + std::to_string(i) + " of section " + std::to_string(section));
}

// Sections 1..sections with `lines` lines each; line 77 of each holds NEEDLE.
void WriteListings(LoopbackBoard& b, int sections, int lines) {
  b.board.config.TOTFILE = static_cast<uint8_t>(sections);
  b.board.config.UploadsSection = static_cast<uint8_t>(sections - 1);
  b.board.config.PrivateSection = static_cast<uint8_t>(sections);
  b.board.call.AccessLevel = 9;
  for (int s = 1; s <= sections; ++s) {
    b.board.config.FLDESCR[static_cast<size_t>(s)] = "Section " + std::to_string(s);
    b.board.config.SECDESC[static_cast<size_t>(s)] = "S" + std::to_string(s) + "/";
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 80);
    for (int i = 1; i <= lines; ++i) {
      std::string line = Line(s, i);
      if (i == 77) line.replace(38, 6, "NEEDLE");
      text += line + "\r\n";
    }
    b.dir.Write("S" + std::to_string(s) + "/DIR" + std::to_string(s) + ".BBS", text);
  }
}

// The most heap in use while it runs, above what was in use at its start.
class HeapSampler {
 public:
  HeapSampler() : base_(InUse()), thread_([this] { Sample(); }) {}
  ~HeapSampler() { Stop(); }
  size_t Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    return peak_ > base_ ? peak_ - base_ : 0;
  }

 private:
  static size_t InUse() { return mallinfo2().uordblks; }
  void Sample() {
    while (!stop_) {
      const size_t now = InUse();
      if (now > peak_) peak_ = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  size_t base_;
  size_t peak_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

template <typename Operation>
void RunToCaller(benchmark::State& state, LoopbackBoard& b, Operation operation) {
  if (!CarrierPresent(b.board))
    return state.SkipWithError("the loopback caller did not get through");
  int iteration = 0;
  size_t heap_peak = 0;
  const uint64_t before = b.received.load();
  for (auto _ : state) {
    HeapSampler heap;
    operation();
    b.AwaitCaller(++iteration);
    heap_peak = std::max(heap_peak, heap.Stop());
  }
  const uint64_t bytes = b.received.load() - before;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["heap_peak_kb"] = static_cast<double>(heap_peak) / 1024.0;
  state.counters["caller_kb"] = static_cast<double>(bytes) / 1024.0 / state.iterations();
}

void BM_ListSection(benchmark::State& state) {
  LoopbackBoard b(kPrompts);
  WriteListings(b, 1, static_cast<int>(state.range(0)));
  RunToCaller(state, b, [&] { ListSection(b.board, 1); });
  state.counters["lines"] = static_cast<double>(state.range(0));
}

// The same lines through the terminal output alone.
void BM_SendListingLines(benchmark::State& state) {
  LoopbackBoard b(kPrompts);
  std::vector<std::string> lines;
  for (int i = 1; i <= state.range(0); ++i)
    lines.push_back(Line(1, i));
  RunToCaller(state, b, [&] {
    for (const std::string& line : lines)
      SendLine(b.board, line);
  });
  state.counters["lines"] = static_cast<double>(state.range(0));
}

void BM_KeywordSearchEveryLine(benchmark::State& state) {
  LoopbackBoard b(kPrompts);
  WriteListings(b, kSections, static_cast<int>(state.range(0)));
  RunToCaller(state, b, [&] { KeywordSearch(b.board, "K"); });
  state.counters["lines"] = static_cast<double>(state.range(0) * kSections);
}

void BM_KeywordSearchOneLinePerSection(benchmark::State& state) {
  LoopbackBoard b(kPrompts);
  WriteListings(b, kSections, static_cast<int>(state.range(0)));
  RunToCaller(state, b, [&] { KeywordSearch(b.board, "NEEDLE"); });
  state.counters["lines"] = static_cast<double>(state.range(0) * kSections);
}

void BM_SendSearchLines(benchmark::State& state) {
  LoopbackBoard b(kPrompts);
  std::vector<std::string> lines;
  for (int s = 1; s <= kSections; ++s) {
    for (int i = 1; i <= state.range(0); ++i)
      lines.push_back(Line(s, i));
  }
  RunToCaller(state, b, [&] {
    for (const std::string& line : lines)
      SendLine(b.board, line);
  });
  state.counters["lines"] = static_cast<double>(lines.size());
}

BENCHMARK(BM_ListSection)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_SendListingLines)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_KeywordSearchOneLinePerSection)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_KeywordSearchEveryLine)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_SendSearchLines)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
