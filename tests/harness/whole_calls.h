// The scripted whole calls that write data, as tables of prompts and the
// caller's answers, over one fixture board: a sysop and two callers, three
// messages (one of them deleted), an activity log, a file section. The fault
// sweep, the carrier-loss table and the whole-call fuzz target all run them.
//
// A new call that writes data joins every one of those tests with one row in
// WholeCalls().
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/board_harness.h"

struct CallStep {
  std::string prompt;  // what the caller waits for
  std::string keys;    // then types, one key at a time
};

struct WholeCall {
  std::string name;
  std::vector<CallStep> steps;
  // What an outside program the call runs does (none: it ends at once with
  // exit code 0).
  RecordingRunner::Play program = nullptr;
};

const std::vector<WholeCall>& WholeCalls();
// The pieces the calls are made of: a stored caller's log-on down to the main
// menu's prompt, one list of steps after another, the goodbye without a
// comment, and the sysop's call through the maintenance menu with the steps.
std::vector<CallStep> LogOnSteps(std::string_view name, std::string_view password);
std::vector<CallStep> Then(std::vector<CallStep> first, const std::vector<CallStep>& more);
std::vector<CallStep> GoodbyeSteps();
std::vector<CallStep> SysopMenuSteps(const std::vector<CallStep>& steps);
// The call's name as a test name: "message entry" is MessageEntry.
std::string TestName(const WholeCall& call);

// Lays the fixture board's files into the harness's directory.
void LayFixtureBoard(TempDir& dir);

// The options of the fixture board's harness.
HarnessOptions FixtureOptions();

// How far a call went.
struct CallOutcome {
  size_t steps_done = 0;  // prompts seen and answered
  bool whole = false;     // every prompt came
};

// Plays the call on a started board (its program set first): waits for the wait screen, calls, and
// answers each prompt in turn; a prompt that does not come within a minute
// of virtual time ends the script (the board may have gone another way).
// With drop_at, the carrier drops when that step's prompt has come, before
// it is answered. Then the caller hangs up, and the board is let run until
// it waits for the next caller (or ends).
CallOutcome PlayCall(BoardHarness& h, const WholeCall& call,
                     std::optional<size_t> drop_at = std::nullopt);

// A stored caller's plain log-on and goodbye: the "next call" that must be
// normal after a fault or a lost carrier. True when it went as it should.
bool NextCallIsNormal(BoardHarness& h);
