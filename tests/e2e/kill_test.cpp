// The built program killed with SIGKILL at random moments while callers
// register, write and delete messages: a short run of the benchmark's few
// hundred kills (bench/kill_bench.cpp), each followed by a look at every data
// file, and the next start and call. And the sysop's purge of users killed in
// the middle of its pass and once it is done.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/e2e/kill_run.h"

namespace {

TEST(KillAtAnyMoment, EveryDataFileStaysWholeAndTheNextCallIsNormal) {
  if (!std::filesystem::exists(std::filesystem::path(ORBINEX_BOARD_DIR) / "ORBI.CNF"))
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  const e2e::KillRunTotals totals =
      e2e::KillAtRandomMoments(8, std::chrono::milliseconds(3500), std::chrono::seconds(45),
                               ::testing::UnitTest::GetInstance()->random_seed());
  for (const std::string& fault : totals.faults)
    ADD_FAILURE() << fault;
  EXPECT_GE(totals.kills, 3);
  std::printf("%d kills survived, %d calls answered, %d whole, %d data files checked\n",
              totals.kills, totals.calls_begun, totals.calls_whole, totals.files_checked);
}

// The sysop (hot keys on) and callers of levels 1 and 5 in turn; as a purge
// with 2 as the minimum level leaves them, when asked.
std::string SysopAndCallers(int callers, bool purged) {
  std::string bytes;
  for (int n = 1; n <= callers + 1; ++n) {
    UserRecord r = e2e::StoredCaller();
    r.Name = n == 1 ? "SYSOP" : "CALLER " + std::to_string(n);
    r.Password = n == 1 ? "SYSPASS" : "PASS";
    r.AccessLevel = n == 1 ? 9 : n % 2 == 0 ? 1 : 5;
    r.UserNumber = static_cast<uint16_t>(n);
    r.Active = purged && r.AccessLevel == 1 ? 0 : 1;
    std::array<uint8_t, kUserRecordSize> record{};
    EncodeUserRecord(r, record);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

// Killed as the first of 32,500 inactivated users is listed, the purge has
// either not reached the user file at all or reached it whole: the records it
// had passed are not inactivated without the others. (A finished purge's
// file is the purge test's and the fault test's.)
TEST(KillDuringAPurge, TheUserFileHoldsEveryChangeOrNone) {
  if (!std::filesystem::exists(std::filesystem::path(ORBINEX_BOARD_DIR) / "ORBI.CNF"))
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  TempDir dir;
  ASSERT_TRUE(e2e::LayOutBoard(dir));
  const std::string before = SysopAndCallers(65'000, false);
  dir.Write("USERS/USERIDS.BBS", before);
  std::unique_ptr<e2e::BoardProcess> board = e2e::StartBoard(dir);
  ASSERT_TRUE(board) << dir.Read("orbinex.out");
  e2e::TelnetClient sysop(board->port());
  ASSERT_TRUE(e2e::LogOn(sysop, "sysop", "syspass") && sysop.WaitFor(" Select Option: ") &&
              e2e::AnswerKey(sysop, '#', " Select Option or Press (ENTER) To Exit: ") &&
              e2e::AnswerKey(sysop, 'k', "Are You Sure? (Y/N)? ") &&
              e2e::AnswerKey(sysop, 'y', "Delete By Access Level (Y/N)? ") &&
              e2e::AnswerKey(sysop, 'y', "Minimum Access To Remain: ") &&
              e2e::AnswerLine(sysop, "2", "CALLER 2 - Inactivated\r\n"))
      << sysop.printed();
  kill(-board->pid(), SIGKILL);
  board->Wait();
  const std::string after = dir.Read("USERS/USERIDS.BBS");
  EXPECT_TRUE(after == before || after == SysopAndCallers(65'000, true))
      << "the user file holds some of the changes";
}

}  // namespace
