// A flood of callers while one caller is on line: every connection of the
// flood hears the busy line and is closed, the caller on line keeps getting
// its echo and goes on with the call, and the board's descriptors come back
// to what they were. The times (busy within a second, the echo's p99 under
// the flood) are taken by bench/flood_bench.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/flood_run.h"
#include "tests/harness/temp_dir.h"

namespace {

using platform::testing::LoopbackCaller;

TEST(Flood, EveryCallerOfAFloodHearsBusyAndTheCallerOnLineGoesOn) {
  if (!std::filesystem::exists(std::filesystem::path(ORBINEX_BOARD_DIR) / "ORBI.CNF"))
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  e2e::StoreCaller(dir);
  std::unique_ptr<e2e::Child> board = e2e::StartBoard(dir, port);
  ASSERT_NE(board, nullptr) << dir.Read("orbinex.out");
  LoopbackCaller on_line(port);
  ASSERT_FALSE(on_line.ReadUntil("What Is Your First & Last Name? ").empty());
  ASSERT_EQ(e2e::EchoTimes(on_line, 20).size(), 20u);
  const int descriptors = e2e::OpenDescriptors(board->pid());

  std::atomic<bool> flooding{true};
  e2e::FloodOutcome flood;
  std::thread flooder([&] {
    flood = e2e::Flood(port, 300, std::chrono::milliseconds(10'000), std::chrono::seconds(20));
    flooding = false;
  });
  size_t echoes = 0;
  while (flooding) {
    const size_t got = e2e::EchoTimes(on_line, 2).size();
    if (got < 2) break;
    echoes += got;
  }
  flooder.join();
  EXPECT_EQ(flood.opened, 300);
  EXPECT_EQ(flood.busy_in_time, flood.opened)
      << flood.busy_late << " late, " << flood.unanswered << " never heard busy";
  EXPECT_GT(echoes, 0u) << "the caller on line got no echo during the flood";

  // The flood's connections are all let go.
  int now = e2e::OpenDescriptors(board->pid());
  for (int i = 0; i < 200 && now > descriptors; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = e2e::OpenDescriptors(board->pid());
  }
  EXPECT_EQ(now, descriptors);

  // The caller on line goes on: the name, and the password question.
  on_line.Send("ANN LEE\r");
  EXPECT_FALSE(on_line.ReadUntil("Password    ? ").empty());
}

}  // namespace
