// Reading the whole message base (200 messages, a few lines each) in a local
// call on the virtual clock, over a user file of 1,000 to 65,000 callers, the
// senders spread over the file and most of them far into it:
//
// - by a level-5 caller (the baseline: a header reads the sender's name);
// - by the sysop, whose headers also show each sender's level, found by the
//   sender's name in the user file;
// - the first search of a run, which reads the user file whole into the
//   index, next to one reading of every record (what a search by name used
//   to cost every time).
//
// Each reports the time per message (us_per_message) or per search.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/local_board.h"
#include "core/user_records.h"
#include "messages/message_base.h"
#include "messages/message_reader.h"

namespace {

using bench::LocalBoard;

void LayOutMessages(LocalBoard& b, int users) {
  b.board.config.TOTMESS = 1;
  b.board.config.PMSAREA = 2;
  b.board.config.MESSPRV = 9;
  MessageIndex& index = b.board.messages.index;
  index.count = kMessageSlots;
  index.NextNumber = kMessageSlots + 1;
  for (int p = 1; p <= kMessageSlots; ++p) {
    MessageRecord& m = index.slots[static_cast<size_t>(p)];
    m = MessageRecord{};
    m.Number = static_cast<uint16_t>(p);
    m.Sender = static_cast<int16_t>(static_cast<uint16_t>(users - (p * 37) % (users / 2)));
    m.Subject = "HELLO";
    m.Section = 1;
    b.dir.Write(MessageFileName(m.Number),
                "A message of a few lines.\r\nThe second line.\r\nThe third line.\r\n");
  }
}

void ReadEveryMessage(benchmark::State& state, uint8_t level) {
  const int users = static_cast<int>(state.range(0));
  LocalBoard b;
  b.dir.Write("USERIDS.BBS", bench::UserFile(users));
  LayOutMessages(b, users);
  b.board.call.AccessLevel = level;
  b.board.call.UserNumber = 1;
  b.board.screens.NoFinalPause = true;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    b.keys.Script("");
    ScanMessages(b.board, 1, 0, 0, 0);
  }
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  state.counters["users"] = users;
  state.counters["us_per_message"] = us / static_cast<double>(state.iterations() * kMessageSlots);
}

void BM_ReadMessagesAtLevel5(benchmark::State& state) {
  ReadEveryMessage(state, 5);
}
void BM_ReadMessagesAsSysop(benchmark::State& state) {
  ReadEveryMessage(state, 9);
}
BENCHMARK(BM_ReadMessagesAtLevel5)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMessagesAsSysop)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);

// The user file read whole into the index, and one search through it.
void BM_FirstSearchOfTheRun(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  LocalBoard b;
  b.dir.Write("USERIDS.BBS", bench::UserFile(users));
  for (auto _ : state) {
    state.PauseTiming();
    CloseUserFile(b.board);
    ForgetUserIndex(b.board.users.index);
    state.ResumeTiming();
    benchmark::DoNotOptimize(FindUser(b.board, "NOBODY BY THIS NAME"));
  }
  state.counters["users"] = users;
}
BENCHMARK(BM_FirstSearchOfTheRun)->Arg(1000)->Arg(65000)->Unit(benchmark::kMicrosecond);

// The baseline: every record read in order, one at a time.
void BM_ReadingEveryRecord(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  LocalBoard b;
  b.dir.Write("USERIDS.BBS", bench::UserFile(users));
  UserRecord record;
  for (auto _ : state) {
    state.PauseTiming();
    CloseUserFile(b.board);
    state.ResumeTiming();
    uint32_t position = 1;
    while (ReadUserRecord(b.board, position, record))
      ++position;
    benchmark::DoNotOptimize(position);
  }
  state.counters["users"] = users;
}
BENCHMARK(BM_ReadingEveryRecord)->Arg(1000)->Arg(65000)->Unit(benchmark::kMicrosecond);

// A search once the index is built: the sysop's header lookup.
void BM_SearchByName(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  LocalBoard b;
  b.dir.Write("USERIDS.BBS", bench::UserFile(users));
  const std::string last = "CALLER NUMBER " + std::to_string(users);
  for (auto _ : state)
    benchmark::DoNotOptimize(FindUser(b.board, last));
  state.counters["users"] = users;
}
BENCHMARK(BM_SearchByName)->Arg(1000)->Arg(65000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
