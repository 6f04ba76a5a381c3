// A purge and a restore over a user file of several blocks of records (the
// first change far into it, a broken tail after the last record) with every
// file operation failing in turn, each run in a child process of its own (the
// file-error stop ends the process), by EIO or ENOSPC. After each run the
// user file is the one before the purge or the purged one, byte for byte:
// never some of the changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "core/user_records.h"
#include "platform/dos/file_faults.h"
#include "sysop/user_purge.h"
#include "tests/core/bare_board.h"

namespace {

constexpr int kRecords = 700;
const std::string kTail = "a broken tail of 27 bytes..";

std::string RecordBytes(const UserRecord& r) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  EncodeUserRecord(r, bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The sysop first; the first 300 callers of level 5, then levels 1 and 5 in
// turn; some of the level-1 callers inactive already. As a purge with 2 as
// the minimum level leaves it (true), or a restore (false), when asked.
std::string UserFile(std::optional<bool> purged_or_restored = std::nullopt) {
  std::string bytes;
  for (int n = 1; n <= kRecords; ++n) {
    UserRecord r;
    r.Name = n == 1 ? "SYSOP" : "CALLER " + std::to_string(n);
    r.AccessLevel = n == 1 ? 9 : n > 300 && n % 2 == 0 ? 1 : 5;
    r.UserNumber = static_cast<uint16_t>(n);
    r.Active = r.AccessLevel == 1 && n % 10 == 0 ? 0 : 1;
    r.Password = "PASS";
    if (purged_or_restored) r.Active = *purged_or_restored ? r.AccessLevel != 1 : 1;
    bytes += RecordBytes(r);
  }
  return bytes + kTail;
}

struct Sysop {
  const char* what;
  std::string keys;
  std::function<void(Board&)> run;
  std::string after;
};

struct FaultedRun {
  int status = -1;
  bool fired = false;
  std::string file;
};

// The sysop's work in a child with the Nth file operation failing.
FaultedRun RunFaulted(const Sysop& sysop, uint64_t nth) {
  TempDir dir;
  dir.Write("USERIDS.BBS", UserFile());
  int report[2];
  if (pipe(report) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    BareBoard b;
    b.board.users.path = dir.File("USERIDS.BBS");
    b.board.call.AccessLevel = 9;
    b.keys.Type(sysop.keys);
    platform::FileFault fault = platform::FileFault::Nth(nth, nth % 2 ? EIO : ENOSPC);
    const int out = report[1];
    fault.observe = [out](uint64_t, platform::FileOperation, const std::string&, bool fails) {
      if (fails && write(out, "F", 1) != 1) _exit(4);
    };
    platform::ArmFileFault(fault);
    sysop.run(b.board);
    platform::DisarmFileFault();
    CloseUserFile(b.board);
    _exit(0);
  }
  close(report[1]);
  FaultedRun run;
  char byte = 0;
  run.fired = read(report[0], &byte, 1) == 1;
  close(report[0]);
  waitpid(pid, &run.status, 0);
  run.file = dir.Read("USERIDS.BBS");
  return run;
}

TEST(PurgeAndRestoreFaults, EveryFailedOperationLeavesEveryChangeOrNone) {
  const std::string before = UserFile();
  const Sysop table[] = {
      {"a purge", "y2\r", [](Board& b) { PurgeByLevel(b); }, UserFile(true)},
      {"a restore", "", [](Board& b) { RestoreUsers(b); }, UserFile(false)},
  };
  for (const Sysop& sysop : table) {
    int failed = 0;
    bool through = false;
    for (uint64_t nth = 1; nth < 1000 && !through; ++nth) {
      const FaultedRun run = RunFaulted(sysop, nth);
      const std::string where = std::string(sysop.what) + ", operation " + std::to_string(nth);
      ASSERT_TRUE(WIFEXITED(run.status)) << where << ": the child crashed";
      if (!run.fired) {
        through = true;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << where;
        EXPECT_TRUE(run.file == sysop.after) << where << ": the run without a fault";
        continue;
      }
      ++failed;
      EXPECT_EQ(WEXITSTATUS(run.status), 2) << where << ": no file-error stop";
      EXPECT_TRUE(run.file == before || run.file == sysop.after)
          << where << ": the user file holds some of the changes";
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_TRUE(through) << sysop.what << " never ran through";
    std::printf("%s: %d operations failed in turn\n", sysop.what, failed);
    // Opening, reading, the copy's writes, its flush and close, the rename.
    EXPECT_GE(failed, 8) << sysop.what;
  }
}

}  // namespace
