/*
 * Plays each scripted call on a fresh fixture board and prints whether it ran whole, or else the
 * prompt it stopped at and the last 1500 bytes of output.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "tests/proof/whole_calls.h"
TEST(Explore, Calls) {
  for (const WholeCall& call : WholeCalls()) {
    BoardHarness h(FixtureOptions());
    LayFixtureBoard(h.dir());
    h.Start();
    CallOutcome o = PlayCall(h, call);
    if (o.whole) { std::printf("=== %s: whole\n", call.name.c_str()); continue; }
    std::string all = h.AllOutput();
    std::printf("=== %s: %zu of %zu, next %s\n%s\n", call.name.c_str(), o.steps_done, call.steps.size(), call.steps[o.steps_done].prompt.c_str(), Visible(all.substr(all.size() > 1500 ? all.size() - 1500 : 0)).c_str());
  }
}
