// orbinex-check run as a sysop runs it: what it prints and its exit code.
#include <gtest/gtest.h>

#include <string>

#include "tests/check/check_fixture.h"
#include "tests/harness/shell_command.h"
#include "tests/harness/temp_dir.h"

namespace {

// The arguments reach the shell as they are, so a caller quotes each path itself and can add a
// redirection.
CommandOutput Check(const std::string& arguments) {
  return RunShellCommand(ShellQuoted(ORBINEX_CHECK_PROGRAM) + " " + arguments);
}

TEST(CheckProgram, ACleanBoardFindingsAndABoardThatCannotBeRead) {
  TempDir dir;
  check_fixture::WriteCleanBoard(dir);
  CommandOutput run = Check(ShellQuoted(dir.path()));
  EXPECT_EQ(run.out, dir.path() + ": no findings\n");
  EXPECT_EQ(run.exit_code, 0);

  // This replaces the clean count of 5. The rest of the board stays readable, so the exit code is
  // 1.
  dir.Write("ORBI.DAT", "lots");
  run = Check(ShellQuoted(dir.path()));
  EXPECT_EQ(run.out,
            "ORBI.DAT, visitor count: \"lots\" is not a whole number from 0 to 4294967295; the "
            "board counts from 0 and writes a clean number after the next call\n" +
                dir.path() + ": 1 finding\n");
  EXPECT_EQ(run.exit_code, 1);

  TempDir empty;
  run = Check(ShellQuoted(empty.path()));
  // The finding is printed even though the check was cut short; the summary's last clause goes
  // with exit code 2.
  EXPECT_EQ(run.out, "ORBI.CNF: missing: without it the board does not start\n" + empty.path() +
                         ": 1 finding; the board could not be read in full\n");
  EXPECT_EQ(run.exit_code, 2);
}

TEST(CheckProgram, JsonGivesTheSameFindingsForScripts) {
  TempDir dir;
  check_fixture::WriteCleanBoard(dir);
  // ZED becomes record 3, and level 10 is one above the highest allowed, 9.
  std::string users = check_fixture::CleanUsers() + check_fixture::UserBytes("ZED", 10, 1, 1);
  dir.Write("USERS/USERIDS.BBS", users);
  dir.Write("ORBI.CNF", check_fixture::CnfText(check_fixture::CleanConfig()) + "tfactor \"q\"\r\n");
  const CommandOutput run = Check("--json " + ShellQuoted(dir.path()));
  // The path goes into the expected text unescaped, which holds as long as the temporary
  // directory's name needs no JSON escaping.
  EXPECT_EQ(run.out, "{\"board\":\"" + dir.path() +
                         "\",\"readable\":true,\"findings\":["
                         "{\"file\":\"ORBI.CNF\",\"line\":27,\"text\":\"\\\"tfactor\\\" is not a "
                         "key the board knows (keys are written in capitals: TFACTOR); the board "
                         "ignores the line\"},"
                         "{\"file\":\"USERS\\\\USERIDS.BBS\",\"record\":3,\"about\":\"ZED\","
                         "\"field\":\"access level\",\"text\":\"10 is outside 0 to 9\"}]}\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(CheckProgram, AWrongCommandLineShowsTheUsage) {
  // No directory, an unknown option, and two directories where one is taken.
  for (const char* arguments : {"", "--colour .", "a b"}) {
    SCOPED_TRACE(arguments);
    const CommandOutput run = Check(std::string(arguments) + " 2>/dev/null");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit_code, 2);
  }
  const CommandOutput help = Check("--help");
  EXPECT_TRUE(help.out.starts_with("usage: orbinex-check [--json] DIR\n")) << help.out;
  EXPECT_EQ(help.exit_code, 0);
}

}  // namespace
