// The sysop's maintenance over big files, in a local call on the virtual
// clock (pauses cost no time; every text goes to the local screen):
//
// - a purge by level and a restore over USERIDS.BBS of 25,000 to 100,000
//   records, half of them below the level asked for, with 200 messages in the
//   index (their senders among the purged users);
// - the paged view of the log-on lines and the thinning of those lines over a
//   BOARDREC.BBS of 25 to 100 MB, a third of its lines of each kind.
//
// Besides the time, each run reports how far the process's peak resident set
// rose above what it was before the run (peak_rss_growth_kb): it must not
// grow with the file.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "bench/peak_memory.h"
#include "core/board.h"
#include "core/display_screens.h"
#include "core/user_records.h"
#include "messages/message_base.h"
#include "platform/console/text_screen.h"
#include "platform/dos/dos_file.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "sysop/log_thinning.h"
#include "sysop/user_purge.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/harness/temp_dir.h"

namespace {

// Types the script's keys, then Enter for ever, one key each time the board
// has waited (virtual time has moved) since the last one, as a sysop types.
class SysopKeys final : public platform::KeySource {
 public:
  SysopKeys(platform::Keyboard& keyboard, platform::VirtualClock& clock)
      : keyboard_(keyboard), clock_(clock) {}
  void Script(std::string keys) {
    script_ = std::move(keys);
    next_ = 0;
  }
  void PollKeys() override {
    if (keyboard_.Waiting() > 0) return;
    const uint64_t now = clock_.MonotonicMs();
    if (now <= last_ms_) return;
    last_ms_ = now;
    keyboard_.Push(next_ < script_.size() ? static_cast<uint8_t>(script_[next_++]) : '\r', 0);
  }

 private:
  platform::Keyboard& keyboard_;
  platform::VirtualClock& clock_;
  std::string script_;
  size_t next_ = 0;
  uint64_t last_ms_ = 0;
};

struct LocalBoard {
  LocalBoard() : board({clock, screen, keyboard, machine, printer}, dir.path()) {
    clock.SetRunning(true);
    keyboard.SetSource(&keys);
    board.call.LocalCall = true;
    board.call.HotKeys = true;
    board.console.StatusWindow = false;
  }
  ~LocalBoard() {
    CloseUserFile(board);
    keyboard.SetSource(nullptr);
  }
  TempDir dir;
  platform::VirtualClock clock{{1993, 3, 5, 5, 9, 7, 0, 0}};
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  SysopKeys keys{keyboard, clock};
  Board board;
};

std::string UserFile(int records) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(records) * kUserRecordSize);
  std::array<uint8_t, kUserRecordSize> record{};
  for (int n = 1; n <= records; ++n) {
    UserRecord r;
    r.Name = "CALLER NUMBER " + std::to_string(n);
    r.AccessLevel = n % 2 == 0 ? 1 : 5;
    r.LastCallDay = 7700;
    r.UserNumber = static_cast<uint16_t>(n);
    r.Active = 1;
    r.Password = "SECRET";
    r.Telephone = "555-000-0000";
    r.ScreenType = 1;
    EncodeUserRecord(r, record);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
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
    b.board.users.path = b.dir.File("USERIDS.BBS");
    LoadMessages(b.board);
    b.keys.Script("y2\r");  // minimum access 2: every level-1 user goes
    peak.Start();
    state.ResumeTiming();
    PurgeByLevel(b.board);
    state.PauseTiming();
    peak.Stop();
    state.ResumeTiming();
  }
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
    b.board.users.path = b.dir.File("USERIDS.BBS");
    peak.Start();
    state.ResumeTiming();
    RestoreUsers(b.board);
    state.PauseTiming();
    peak.Stop();
    state.ResumeTiming();
  }
  state.counters["records"] = records;
  state.counters["peak_rss_growth_kb"] = static_cast<double>(peak.most_kb);
  state.SetItemsProcessed(state.iterations() * records);
}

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
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_RestoreUsers)
    ->Arg(25000)
    ->Arg(50000)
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
