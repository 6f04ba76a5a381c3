// What the program runner does with a DOS program before DOSBox gets to run
// it: with no emulator named, a batch file runs as it always has; a missing
// emulator, a program with no DOS name and a local run without a display
// start nothing and say why on the sysop's screen. (DOSBox itself runs in
// the end-to-end test, tests/e2e/dos_door_test.cpp.)
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/console/text_screen.h"
#include "platform/process/child_process.h"
#include "tests/harness/temp_dir.h"

namespace platform {
namespace {

// A line that no run here reaches: each one stops before the line is lent.
class UnusedLine final : public ChildLine {
 public:
  void Lend(const LentStreams&) override { lent = true; }
  void Reclaim() override {}
  int ChildWakeDescriptor() override { return -1; }
  bool Carrier() override { return true; }
  bool ChildOutputEnded() override { return true; }
  uint64_t ChildOutputTaken() override { return 0; }
  bool lent = false;
};

std::string ScreenText(const TextScreen& screen) {
  std::string text;
  for (int row = 0; row < TextScreen::kRows; ++row)
    text += screen.RowText(row);
  return text;
}

TEST(DosRun, ADosProgramThatCannotRunSaysWhyAndOthersRunAsBefore) {
  unsetenv("COMSPEC");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  TempDir dir;
  dir.WriteProgram("DOOR.BAT", "exit 3\n", 0644);
  dir.WriteProgram("LINUX.BAT", "#!/bin/sh\nexit 4\n");
  dir.WriteProgram("LongNamedDoor.bat", "exit 5\n", 0644);
  struct Case {
    const char* what;
    std::string command;
    std::string emulator;
    ChildStreams streams;
    ChildResult result;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"no emulator named: the interpreter reads the batch file",
       "DOOR.BAT",
       "",
       ChildStreams::kPipes,
       {0, 3, false},
       ""},
      {"a Linux script runs as one",
       "LINUX.BAT",
       "/usr/bin/dosbox",
       ChildStreams::kPipes,
       {0, 4, false},
       ""},
      {"an emulator that is not there",
       "DOOR.BAT",
       "/nonexistent/dosbox",
       ChildStreams::kTerminal,
       {2, 0, false},
       "The DOS emulator /nonexistent/dosbox is not installed"},
      {"a program DOS cannot name",
       "LongNamedDoor.bat",
       "/bin/true",
       ChildStreams::kTerminal,
       {2, 0, false},
       "LongNamedDoor.bat has no DOS name on the board's drives"},
      {"at the console without a display",
       "DOOR.BAT",
       "/bin/true",
       ChildStreams::kConsole,
       {2, 0, false},
       "A DOS program runs at the console in a window of its own: there is no display"},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    RealProgramRunner runner(screen);
    UnusedLine line;
    runner.SetLineSource([&line](int) { return &line; });
    ChildRequest request;
    request.command = c.command;
    request.directory = dir.path();
    request.streams = c.streams;
    request.line_com = 1;
    request.dos_emulator = c.emulator;
    EXPECT_EQ(runner.Run(request), c.result) << c.what;
    const std::string shown = ScreenText(screen);
    if (c.said.empty()) {
      EXPECT_EQ(shown.find_first_not_of(' '), std::string::npos) << c.what << ": " << shown;
    } else {
      EXPECT_NE(shown.find(c.said), std::string::npos) << c.what << ": " << shown;
    }
    EXPECT_FALSE(line.lent && c.result.dos_error != 0) << c.what;
  }
}

}  // namespace
}  // namespace platform
