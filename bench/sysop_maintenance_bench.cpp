// The sysop's maintenance over big files, in a local call on the virtual
// clock (pauses cost no time; every text goes to the local screen):
//
// - a purge by level and a restore over USERIDS.BBS of 25,000 to 100,000
//   records, half of them below the level asked for, with 200 messages in the
//   index (their senders among the purged users), next to the same changes
//   flushed one record at a time and to one durable write of the whole file;
// - the paged view of the log-on lines and the thinning of those lines over a
//   BOARDREC.BBS of 25 to 100 MB, a third of its lines of each kind.
//
// Besides the time, each run reports how far the process's peak resident set
// rose above what it was before the run (peak_rss_growth_kb): it must not
// grow with the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "bench/local_board.h"
#include "bench/peak_memory.h"
#include "core/display_screens.h"
#include "messages/message_base.h"
#include "platform/dos/dos_file.h"
#include "sysop/log_thinning.h"
#include "sysop/user_purge.h"

namespace {

using bench::LocalBoard;
using bench::UserFile;

// The records of the user file whose active byte is 0: what a run changed.
int InactiveRecords(const LocalBoard& b) {
  const std::string users = b.dir.Read("USERIDS.BBS");
  int inactive = 0;
  for (size_t at = 0; at + kUserRecordSize <= users.size(); at += kUserRecordSize)
    inactive += users[at + user_field::kActive] == 0 ? 1 : 0;
  return inactive;
}

// 200 messages, each from an even-numbered user (one the purge takes).
void LoadMessages(Board& board) {
  MessageIndex& index = board.messages.index;
  index.count = kMessageSlots;
  for (int p = 1; p <= kMessageSlots; ++p) {
    MessageRecord& m = index.slots[static_cast<size_t>(p)];
    m = MessageRecord{};
    m.Number = static_cast<uint16_t>(p);
    m.Sender = static_cast<int16_t>(2 * p);
    m.Subject = "HELLO";
    m.Section = 1;
  }
}

void BM_PurgeByLevel(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  LocalBoard b;
  const std::string users = UserFile(records);
  PeakGrowth peak;
  for (auto _ : state) {
    state.PauseTiming();
    CloseUserFile(b.board);
    b.dir.Write("USERIDS.BBS", users);
    LoadMessages(b.board);
    b.keys.Script("y2\r");  // minimum access 2: every level-1 user goes
    peak.Start();
    state.ResumeTiming();
    PurgeByLevel(b.board);
    state.PauseTiming();
    peak.Stop();
    state.ResumeTiming();
  }
  if (InactiveRecords(b) != records / 2) state.SkipWithError("the purge did not take half");
  state.counters["records"] = records;
  state.counters["peak_rss_growth_kb"] = static_cast<double>(peak.most_kb);
  state.SetItemsProcessed(state.iterations() * records);
}

// A file in which every even-numbered user has been purged.
void BM_RestoreUsers(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  LocalBoard b;
  std::string users = UserFile(records);
  for (int n = 2; n <= records; n += 2)
    users[static_cast<size_t>(n - 1) * kUserRecordSize + 34] = 0;
  PeakGrowth peak;
  for (auto _ : state) {
    state.PauseTiming();
    CloseUserFile(b.board);
    b.dir.Write("USERIDS.BBS", users);
    peak.Start();
    state.ResumeTiming();
    RestoreUsers(b.board);
    state.PauseTiming();
    peak.Stop();
    state.ResumeTiming();
  }
  if (InactiveRecords(b) != 0) state.SkipWithError("the restore left users inactive");
  state.counters["records"] = records;
  state.counters["peak_rss_growth_kb"] = static_cast<double>(peak.most_kb);
  state.SetItemsProcessed(state.iterations() * records);
}

// The baselines on the same disk: the purge's changes written the way each
// record used to be, in place and flushed to disk one by one; and the floor of
// one durable batch, the whole file written once beside itself, flushed and
// renamed over it.
void BM_EachChangeFlushedAlone(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  LocalBoard b;
  const std::string users = UserFile(records);
  for (auto _ : state) {
    state.PauseTiming();
    CloseUserFile(b.board);
    b.dir.Write("USERIDS.BBS", users);
    state.ResumeTiming();
    UserRecord record;
    for (uint32_t n = 2; n <= static_cast<uint32_t>(records); n += 2) {
      ReadUserRecord(b.board, n, record);
      record.Active = 0;
      WriteUserRecord(b.board, n, record);
    }
  }
  if (InactiveRecords(b) != records / 2) state.SkipWithError("not every change was written");
  state.counters["records"] = records;
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_WholeFileWrittenOnce(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  LocalBoard b;
  const std::string users = UserFile(records);
  for (auto _ : state)
    platform::ReplaceFileAtomically(b.dir.File("USERIDS.BBS"), users);
  state.counters["records"] = records;
  state.SetItemsProcessed(state.iterations() * records);
}

BENCHMARK(BM_EachChangeFlushedAlone)->Arg(65000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeFileWrittenOnce)->Arg(65000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A log of about this many megabytes, made once per size and kept for the
// run; its lines cycle through the three kinds.
const std::string& LogOf(int megabytes) {
  static std::map<int, std::string> made;
  static TempDir dir;
  auto found = made.find(megabytes);
  if (found != made.end()) return found->second;
  const std::string path = dir.File("LOG" + std::to_string(megabytes));
  platform::DosFile file;
  file.Open(path, platform::DosFile::Mode::kCreate);
  const size_t size = static_cast<size_t>(megabytes) * 1024 * 1024;
  size_t written = 0;
  for (int n = 0; written < size; ++n) {
    std::string line;
    switch (n % 3) {
      case 0:
        line = "* LOG *  :  CALLER NUMBER " + std::to_string(n) +
               "...... ON: 3-5-93 9:7       OFF: 3-5-93 9:41";
        break;
      case 1:
        line =
            "_3-5-93  :  CALLER NUMBER " + std::to_string(n) + " DOWNLOADED ORBINEX.ZIP - ZMODEM";
        break;
      default:
        line = ".  a comment line left for the sysop, number " + std::to_string(n);
        break;
    }
    file.WriteLine(line);
    written += line.size() + 2;
  }
  file.Close();
  return made.emplace(megabytes, path).first->second;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
}

void BM_ViewLogOnLines(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  const std::string& log = LogOf(megabytes);
  LocalBoard b;
  CopyFile(log, b.dir.File("BOARDREC.BBS"));
  b.board.screens.NoFinalPause = true;
  PeakGrowth peak;
  for (auto _ : state) {
    state.PauseTiming();
    peak.Start();
    state.ResumeTiming();
    ShowTextFile(b.board, b.dir.File("BOARDREC.BBS"), false, 'L');
    state.PauseTiming();
    peak.Stop();
    state.ResumeTiming();
  }
  state.counters["megabytes"] = megabytes;
  state.counters["peak_rss_growth_kb"] = static_cast<double>(peak.most_kb);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(megabytes) * 1024 * 1024);
}

void BM_TrimLogOnLines(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  const std::string& log = LogOf(megabytes);
  LocalBoard b;
  PeakGrowth peak;
  for (auto _ : state) {
    state.PauseTiming();
    CopyFile(log, b.dir.File("BOARDREC.BBS"));
    peak.Start();
    state.ResumeTiming();
    TrimActivityLog(b.board, '*');
    state.PauseTiming();
    peak.Stop();
    state.ResumeTiming();
  }
  state.counters["megabytes"] = megabytes;
  state.counters["peak_rss_growth_kb"] = static_cast<double>(peak.most_kb);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(megabytes) * 1024 * 1024);
}

BENCHMARK(BM_PurgeByLevel)
    ->Arg(25000)
    ->Arg(65000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_RestoreUsers)
    ->Arg(25000)
    ->Arg(65000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ViewLogOnLines)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_TrimLogOnLines)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
