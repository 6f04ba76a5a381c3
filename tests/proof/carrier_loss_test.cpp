// The carrier drops at every prompt of every scripted whole call, in turn:
// after each, every data file parses (no half record, every line of the
// activity log whole) and the next call logs on and off as any call does.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/board_files.h"
#include "tests/harness/whole_calls.h"

namespace {

class CarrierLoss : public ::testing::TestWithParam<WholeCall> {};

TEST_P(CarrierLoss, AtEveryPromptLeavesWholeFilesAndANormalNextCall) {
  const WholeCall& call = GetParam();
  for (size_t drop_at = 0; drop_at < call.steps.size(); ++drop_at) {
    const std::string where = call.name + ", carrier lost at \"" + call.steps[drop_at].prompt +
                              "\" (step " + std::to_string(drop_at + 1) + ")";
    BoardHarness h(FixtureOptions());
    LayFixtureBoard(h.dir());
    h.Start();
    const CallOutcome outcome = PlayCall(h, call, drop_at);
    ASSERT_EQ(outcome.steps_done, drop_at) << where << ": the prompt never came";
    for (const std::string& fault : DataFileFaults(h.dir().path()))
      ADD_FAILURE() << where << ": " << fault;
    const std::string log = h.dir().Read("BOARDREC.BBS");
    EXPECT_TRUE(log.ends_with("\r\n")) << where;
    EXPECT_TRUE(NextCallIsNormal(h)) << where << ": the next call went astray";
    EXPECT_TRUE(h.dir().Read("BOARDREC.BBS").starts_with(log)) << where;
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(WholeCalls, CarrierLoss, ::testing::ValuesIn(WholeCalls()),
                         [](const ::testing::TestParamInfo<WholeCall>& info) {
                           return TestName(info.param);
                         });

}  // namespace
