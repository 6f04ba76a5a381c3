/*
 * Checks how a DOS-style command line becomes a plan for starting a program, without starting
 * anything. The first test lays out a small board directory, asks PlanChildCommand for a plan for
 * each row of a table and compares the whole plan, or just the failure. The second looks only at
 * the argument list, for a program that runs by itself and for one its interpreter must read. The
 * last checks the translation of errno values into the DOS codes such plans report.
 */
#include "platform/process/child_command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/harness/temp_dir.h"

namespace platform {
namespace {

// A board directory with a door that may run, a batch file without the run
// bit, a data file that is no program, and a program of the same name as
// one on PATH.
struct CommandDirectory {
  CommandDirectory() {
    dir.WriteProgram("DOOR.BAT", "#!/bin/sh\necho door\n");
    // Mode 0644 has no execute bit for anyone, so even root finds this file not executable.
    // DATA.TXT has the same mode; the name's ending decides whether the interpreter reads it or
    // the plan fails with EACCES.
    dir.WriteProgram("PLAIN.BAT", "echo plain\n", 0644);
    dir.WriteProgram("DATA.TXT", "text\n", 0644);
    dir.WriteProgram("true", "#!/bin/sh\n");
    // Upper case on disk, so that asking for bin\tool tests the backslash and the case matching
    // together. BIN itself serves as the directory that is no program.
    dir.WriteProgram("BIN/TOOL", "#!/bin/sh\n");
    dir.WriteProgram("game.bat", "#!/bin/sh\n");
  }
  TempDir dir;
};

// Passed in instead of the environment's PATH, so the results don't depend on who runs the tests.
// /usr/bin comes first because the rows expect /usr/bin/cat and /usr/bin/bash.
constexpr std::string_view kPath = "/usr/bin:/bin";

TEST(ChildCommand, FindsTheCommandAsDosDoesAndRunsItWithItsInterpreter) {
  CommandDirectory c;
  const std::string d = c.dir.path();
  struct Case {
    const char* what;
    // Without a value COMSPEC is unset; the rows expect /bin/sh for that and for an empty string.
    std::optional<std::string_view> comspec;
    std::string command;
    // In order: the DOS error, the program, its argument list, the interpreter, and the argument
    // list for running the same command through the interpreter. DOOR.BAT has itself first in one
    // list and /bin/sh before it in the other. The last list is empty where the command is the
    // interpreter itself.
    ChildPlan plan;
  };
  // A plan without an error does not prove that the file exists: NODOOR.BAT still plans a run of
  // the interpreter, while NODOOR.COM fails with 2.
  const std::vector<Case> cases = {
      {"a door in the current directory, no COMSPEC",
       std::nullopt,
       "DOOR.BAT",
       {0,
        d + "/DOOR.BAT",
        {d + "/DOOR.BAT", "LOCAL"},
        "/bin/sh",
        {"/bin/sh", d + "/DOOR.BAT", "LOCAL"}}},
      {"an empty COMSPEC counts as unset",
       "",
       "DOOR.BAT",
       {0,
        d + "/DOOR.BAT",
        {d + "/DOOR.BAT", "LOCAL"},
        "/bin/sh",
        {"/bin/sh", d + "/DOOR.BAT", "LOCAL"}}},
      {"COMSPEC names the interpreter",
       "/usr/bin/bash",
       "DOOR.BAT",
       {0,
        d + "/DOOR.BAT",
        {d + "/DOOR.BAT", "LOCAL"},
        "/usr/bin/bash",
        {"/usr/bin/bash", d + "/DOOR.BAT", "LOCAL"}}},
      {"a bare COMSPEC is found on PATH",
       "bash",
       "DOOR.BAT",
       {0,
        d + "/DOOR.BAT",
        {d + "/DOOR.BAT", "LOCAL"},
        "/usr/bin/bash",
        {"/usr/bin/bash", d + "/DOOR.BAT", "LOCAL"}}},
      {"a batch file without the run bit is read by the interpreter",
       std::nullopt,
       "PLAIN.BAT",
       {0,
        "/bin/sh",
        {"/bin/sh", d + "/PLAIN.BAT", "LOCAL"},
        "/bin/sh",
        {"/bin/sh", d + "/PLAIN.BAT", "LOCAL"}}},
      {"the current directory comes before PATH",
       std::nullopt,
       "true",
       {0, d + "/true", {d + "/true", "LOCAL"}, "/bin/sh", {"/bin/sh", d + "/true", "LOCAL"}}},
      {"then PATH",
       std::nullopt,
       "cat",
       {0,
        "/usr/bin/cat",
        {"/usr/bin/cat", "LOCAL"},
        "/bin/sh",
        {"/bin/sh", "/usr/bin/cat", "LOCAL"}}},
      {"a word with a directory is that file, from the current directory",
       std::nullopt,
       "BIN/TOOL",
       {0,
        d + "/BIN/TOOL",
        {d + "/BIN/TOOL", "LOCAL"},
        "/bin/sh",
        {"/bin/sh", d + "/BIN/TOOL", "LOCAL"}}},
      {"a name in the current directory matches regardless of case",
       std::nullopt,
       "GAME.BAT",
       {0,
        d + "/game.bat",
        {d + "/game.bat", "LOCAL"},
        "/bin/sh",
        {"/bin/sh", d + "/game.bat", "LOCAL"}}},
      {"a DOS directory part",
       std::nullopt,
       "bin\\tool",
       {0,
        d + "/BIN/TOOL",
        {d + "/BIN/TOOL", "LOCAL"},
        "/bin/sh",
        {"/bin/sh", d + "/BIN/TOOL", "LOCAL"}}},
      {"COMMAND.COM is the interpreter itself",
       std::nullopt,
       "COMMAND.COM",
       {0, "/bin/sh", {"/bin/sh", "LOCAL"}, "/bin/sh", {}}},
      {"COMMAND.COM with COMSPEC set",
       "/usr/bin/bash",
       "command.com",
       {0, "/usr/bin/bash", {"/usr/bin/bash", "LOCAL"}, "/usr/bin/bash", {}}},
      {"a missing batch file is the interpreter's to report",
       std::nullopt,
       "NODOOR.BAT",
       {0,
        "/bin/sh",
        {"/bin/sh", d + "/NODOOR.BAT", "LOCAL"},
        "/bin/sh",
        {"/bin/sh", d + "/NODOOR.BAT", "LOCAL"}}},
      {"and so is one named with its directory",
       "/usr/bin/bash",
       "BIN/NONE.BAT",
       {0,
        "/usr/bin/bash",
        {"/usr/bin/bash", d + "/BIN/NONE.BAT", "LOCAL"},
        "/usr/bin/bash",
        {"/usr/bin/bash", d + "/BIN/NONE.BAT", "LOCAL"}}},
      {"a missing program", std::nullopt, "NODOOR.COM", {2, "", {}, "", {}}},
      {"a missing program with a directory", std::nullopt, "BIN/NONE", {2, "", {}, "", {}}},
      {"an empty command", std::nullopt, "", {2, "", {}, "/bin/sh", {}}},
      {"a file that is no program", std::nullopt, "DATA.TXT", {EACCES, "", {}, "/bin/sh", {}}},
      {"a directory is no program", std::nullopt, "BIN", {2, "", {}, "/bin/sh", {}}},
      {"an interpreter that is not there", "C:\\COMMAND.COM", "DOOR.BAT", {2, "", {}, "", {}}},
      {"an interpreter path that is not there",
       "/nonexistent/sh",
       "COMMAND.COM",
       {2, "", {}, "", {}}},
  };
  for (const Case& test : cases) {
    ChildPlan expected = test.plan;
    // A failed plan keeps the interpreter it found; only the code matters.
    const ChildPlan plan = PlanChildCommand(test.comspec, test.command, {"LOCAL"}, d, kPath);
    if (expected.dos_error != 0) {
      EXPECT_EQ(plan.dos_error, expected.dos_error) << test.what;
      EXPECT_TRUE(plan.argv.empty()) << test.what;
      continue;
    }
    EXPECT_EQ(plan, expected) << test.what;
  }
}

TEST(ChildCommand, ArgumentsReachTheProgramExactlyAsGiven) {
  CommandDirectory c;
  // The empty string would vanish, and the blanks would split a word, if the arguments were ever
  // joined into one line and parsed again.
  const std::vector<std::string> arguments = {"NAME WITH BLANKS",
                                              "-rf",
                                              "--help",
                                              "\"quoted\"",
                                              "it's",
                                              "a;b",
                                              "$(touch PWNED)",
                                              "`id`",
                                              "|",
                                              ">out",
                                              "*",
                                              "",
                                              "\\",
                                              "%1"};
  for (const std::optional<std::string_view> comspec :
       {std::optional<std::string_view>(), std::optional<std::string_view>("/usr/bin/bash")}) {
    for (const char* command : {"DOOR.BAT", "PLAIN.BAT"}) {
      const ChildPlan plan = PlanChildCommand(comspec, command, arguments, c.dir.path(), kPath);
      // Must stop the test: a failed plan has an empty argument list, and subtracting the 14
      // arguments from its size would wrap around.
      ASSERT_EQ(plan.dos_error, 0) << command;
      // The program's own path first (or the interpreter and the batch file),
      // then every argument as one word, untouched.
      const size_t first = plan.argv.size() - arguments.size();
      EXPECT_EQ(
          std::vector<std::string>(plan.argv.begin() + static_cast<long>(first), plan.argv.end()),
          arguments)
          << command;
      // PLAIN.BAT gives 16 words, so 2 come before the arguments; DOOR.BAT gives 15, so 1 does.
      EXPECT_EQ(first, plan.program == plan.interpreter ? 2u : 1u) << command;
    }
  }
}

TEST(ChildCommand, DosErrorCodes) {
  EXPECT_EQ(DosErrorOf(ENOENT), 2);
  EXPECT_EQ(DosErrorOf(ENOTDIR), 2);
  EXPECT_EQ(DosErrorOf(ENOMEM), 8);
  EXPECT_EQ(DosErrorOf(EAGAIN), 8);
  EXPECT_EQ(DosErrorOf(E2BIG), 8);
  EXPECT_EQ(DosErrorOf(EACCES), 13);
  // On Linux ENOEXEC is 8 and EAGAIN is 11, the reverse of the codes expected here, so passing
  // errno through would confuse a bad program format with a lack of memory.
  EXPECT_EQ(DosErrorOf(ENOEXEC), 11);
  // A value without a translation of its own comes back unchanged.
  EXPECT_EQ(DosErrorOf(EIO), EIO);
}

}  // namespace
}  // namespace platform
