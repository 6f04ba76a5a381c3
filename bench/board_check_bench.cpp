// orbinex-check over a full board: 65,535 users, 200 messages with a text of
// 20 lines each, and 20 file sections whose listings hold 10,000 lines each
// (FILES.BBS at its 200 entries, ten a section, with their files on disk).
// The board is clean, so every record and line is read to the end:
//   - the time of one whole check (CheckBoard, as the program runs it);
//   - peak_rss_growth_kb: the most resident memory the check took above what
//     the process held before it.
// Run from the build tree: bench/board_check_bench.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/peak_memory.h"
#include "check/board_check.h"
#include "tests/check/check_fixture.h"
#include "tests/harness/temp_dir.h"

namespace {

using namespace check_fixture;

constexpr int kUsers = 65'535;
constexpr int kMessages = 200;
constexpr int kSections = 20;
constexpr int kLinesPerSection = 10'000;
constexpr int kEntriesPerSection = 10;

std::string SectionDir(int n) {
  return "FILES\\S" + std::to_string(n) + "\\";
}

void WriteBigBoard(const TempDir& dir) {
  std::string config =
      CnfText({"COMPORT 1", "BBSNAME Big Board", "MAINDRV ", "MENUDRV ", "MESSDRV MSGS\\",
               "BULLDRV ", "USERDRV USERS\\", "TFACTOR 30", "TOTMESS 4", "PMSAREA 4", "MESSPRV 5",
               "TOTFILE " + std::to_string(kSections), "SECDESC "});
  for (int n = 1; n <= kSections; ++n)
    config += "SECDESC " + SectionDir(n) + "\r\n";
  dir.Write("ORBI.CNF", config);
  dir.Write("ORBI.DAT", "123456");

  std::string users;
  users.reserve(static_cast<size_t>(kUsers) * 152);
  for (int n = 1; n <= kUsers; ++n) {
    users += UserBytes("CALLER NUMBER " + std::to_string(n), static_cast<uint8_t>(1 + n % 9), 1,
                       static_cast<uint8_t>(1 + n % 3), "SECRET");
  }
  dir.Write("USERS/USERIDS.BBS", users);

  std::string index;
  std::string text;
  for (int line = 1; line <= 20; ++line)
    text += "Line " + std::to_string(line) + " of a message of a full board, typed out.\r\n";
  for (int n = 1; n <= kMessages; ++n) {
    index += MessageBytes(static_cast<uint16_t>(n), static_cast<int16_t>(1 + n * 97 % kUsers), 0,
                          "Subject " + std::to_string(n), static_cast<uint8_t>(1 + n % 3));
    dir.Write("MSGS/O" + std::to_string(n) + ".MSG", text);
  }
  dir.Write("MSGS/MESSAGES.BBS", index);

  std::string files;
  for (int s = 1; s <= kSections; ++s) {
    const std::string folder = "FILES/S" + std::to_string(s) + "/";
    std::string listing;
    listing.reserve(static_cast<size_t>(kLinesPerSection) * 80);
    for (int n = 1; n <= kLinesPerSection; ++n) {
      const std::string name = "F" + std::to_string(s * 100'000 + n) + ".ZIP";
      listing += ListingLineBytes(name, "  12", "03-05-93",
                                  "A file of the big board, number " + std::to_string(n));
      if (n > kEntriesPerSection) continue;
      files += FileEntryBytes(name, static_cast<uint8_t>(s));
      dir.Write(folder + name, "PK");
    }
    dir.Write(folder + "DIR" + std::to_string(s) + ".BBS", listing);
  }
  dir.Write("FILES.BBS", files);
}

const TempDir& BigBoard() {
  static const TempDir* dir = [] {
    auto* d = new TempDir;
    WriteBigBoard(*d);
    return d;
  }();
  return *dir;
}

void BM_CheckFullBoard(benchmark::State& state) {
  const TempDir& dir = BigBoard();
  PeakGrowth peak;
  size_t findings = 0;
  for (auto _ : state) {
    peak.Start();
    const CheckReport report = CheckBoard(dir.path());
    peak.Stop();
    findings = report.findings.size();
    benchmark::DoNotOptimize(findings);
  }
  if (findings != 0) state.SkipWithError("the big board is not clean");
  state.counters["peak_rss_growth_kb"] = static_cast<double>(peak.most_kb);
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_CheckFullBoard)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
