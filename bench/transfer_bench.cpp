// A ZMODEM download of 8 MiB from the built program on a copy of the starter
// board to a telnet caller on loopback (the caller's rz runs
// behind the tests' own telnet caller), timed from the start of the caller's
// rz to its end, for a caller in binary and one that refuses it; next to it,
// in the same run, sz piped straight into rz over a socket pair. Both report bytes per second; the
// board's rate over the direct one is the figure that matters. Run from the build tree:
// bench/transfer_bench.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/file_record.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/telnet_caller.h"
#include "tests/harness/temp_dir.h"

namespace {

constexpr size_t kFileBytes = 8u << 20;

std::string Pattern() {
  std::string bytes(kFileBytes, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return bytes;
}

// The size of the one file a receiver wrote (it may change the name's case).
uintmax_t ReceivedSize(const TempDir& dir) {
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir.path()))
    return e.file_size();
  return 0;
}

int ExitStatus(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ZmodemDirect(benchmark::State& state) {
  TempDir from;
  from.Write("BIG.BIN", Pattern());
  for (auto _ : state) {
    TempDir to;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      return state.SkipWithError("no socket pair");
    const auto start = std::chrono::steady_clock::now();
    const pid_t sender = e2e::SpawnOnLine({"/usr/bin/sz", "--", "./BIG.BIN"}, from.path(), pair[0]);
    const pid_t receiver = e2e::SpawnOnLine({"/usr/bin/rz"}, to.path(), pair[1]);
    close(pair[0]);
    close(pair[1]);
    const bool ok = ExitStatus(sender) == 0 && ExitStatus(receiver) == 0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok || ReceivedSize(to) != kFileBytes)
      return state.SkipWithError("the direct transfer failed");
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_ZmodemDirect)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// One call per iteration: a caller registers, asks for the file, answers Z
// at the time check (the file takes longer than a new caller's hour at the
// estimate's 2400 bit/s), and receives it once the pause has ended. With the
// argument 1 the caller agrees to binary; with 0 it refuses, and ZMODEM
// escapes every control character both ways.
void BM_ZmodemThroughTheBoard(benchmark::State& state) {
  const std::string bytes = Pattern();
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    const uint16_t port = e2e::FreePort();
    if (!e2e::LayOutBoard(dir, port)) return state.SkipWithError("no board");
    dir.Write("FILES/GENERAL/BIG.BIN", bytes);
    FileEntry entry;
    entry.Name = "BIG.BIN";
    entry.Section = 1;
    const FileEntryBytes record = EncodeFileEntry(entry);
    std::ofstream(dir.File("FILES.BBS"), std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(record.data()), record.size());
    std::unique_ptr<e2e::Child> board = e2e::StartBoard(dir, port);
    if (!board) return state.SkipWithError("the board did not start");
    e2e::TelnetCaller caller(port, state.range(0) != 0);
    const bool ready =
        caller.connected() && e2e::Register(caller, "ann sender", "Xfer42") &&
        caller.WaitFor(" Select Option: ") && e2e::AnswerKey(caller, 'f', "Select Option: ") &&
        e2e::AnswerKey(caller, 'd', "To Exit: ") && e2e::AnswerKey(caller, 'z', "File Name: ") &&
        e2e::AnswerLine(caller, "big.bin", "File Name: ") &&
        e2e::AnswerLine(caller, "", "Press Enter To Continue ") &&
        e2e::AnswerKey(caller, 'z', "to cancel the download.\r\n \r\n");
    if (!ready) return state.SkipWithError("the download did not start");
    TempDir got;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int status = caller.Transfer({"/usr/bin/rz"}, got.path());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0 || ReceivedSize(got) != kFileBytes)
      return state.SkipWithError("the transfer through the board failed");
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_ZmodemThroughTheBoard)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
