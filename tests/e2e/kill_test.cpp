// The built program killed with SIGKILL at random moments while callers
// register, write and delete messages, upload and download: a short run of
// the benchmark's few hundred kills (bench/kill_bench.cpp), each followed by
// a look at every data file, and the next start and call; and a kill during
// each change of the sysop's file maintenance.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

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

// The board killed a moment after each change of the sysop's file
// maintenance is made (an upload's listing, an install, a rename, a section
// change, a new description, a removal): the files are whole, and whatever
// the index, the listings and the disk disagree about is the changed file.
TEST(KillAtAnyMoment, AFileChangeCutShortLeavesWholeFilesThatTheCheckerAccountsFor) {
  if (!std::filesystem::exists(std::filesystem::path(ORBINEX_BOARD_DIR) / "DSZ.COM"))
    GTEST_SKIP() << "the starter board has no DSZ.COM";
  const e2e::KillRunTotals totals = e2e::KillDuringFileChanges(
      std::chrono::milliseconds(4), ::testing::UnitTest::GetInstance()->random_seed());
  for (const std::string& fault : totals.faults)
    ADD_FAILURE() << fault;
  EXPECT_EQ(totals.kills, 6);
  std::printf("%d kills survived, %d data files checked\n", totals.kills, totals.files_checked);
}

}  // namespace
