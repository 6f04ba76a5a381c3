// When start-up ends the program, the reason is on the local screen; a real
// terminal loses it when it is restored, and a headless board has none, so
// the program says it again on standard error. Both ends keep exit code 0.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/shell_command.h"
#include "tests/harness/temp_dir.h"

namespace {

CommandOutput RunIn(const TempDir& dir) {
  return RunShellCommand("cd " + ShellQuoted(dir.path()) + " && TERM=dumb " +
                         ShellQuoted(ORBINEX_PROGRAM) + " </dev/null 2>&1 >/dev/null");
}

TEST(StartUpMessages, WithoutOrbiCnfTheReasonReachesStandardError) {
  TempDir dir;
  const CommandOutput run = RunIn(dir);
  EXPECT_EQ(run.out, "orbinex: YOU MUST RUN THE CONFIG.EXE PROGRAM FIRST!\n");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(StartUpMessages, APortWithoutADeviceIsReportedOnStandardError) {
  TempDir dir;
  dir.Write("ORBI.CNF", "COMPORT 1\r\nTOPBAUD 2400\r\nCOM1DEV NONE\r\n");
  const CommandOutput run = RunIn(dir);
  EXPECT_EQ(run.out, "orbinex: CANNOT OPEN SERIAL PORT\n");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(StartUpMessages, EachPathOnADriveThatIsNotMappedIsALineOfStandardError) {
  TempDir dir;
  dir.Write("ORBI.CNF",
            "COMPORT 1\r\nCOM1DEV NONE\r\nMENUDRV C:\\BBS\\MENUS\\\r\n"
            "USERDRV D:\\USERS\\\r\n");
  const CommandOutput run = RunIn(dir);
  EXPECT_EQ(run.out,
            "orbinex: MENUDRV C:\\BBS\\MENUS\\: drive C: is not mapped; add a DRIVE_C line\n"
            "orbinex: USERDRV D:\\USERS\\: drive D: is not mapped; add a DRIVE_D line\n");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(StartUpMessages, ADirectoryTheBoardWritesToThatIsMissingIsNamedOnStandardError) {
  TempDir dir;
  dir.Write("ORBI.CNF", "COMPORT 1\r\nCOM1DEV NONE\r\nUSERDRV USERS/\r\n");
  const CommandOutput run = RunIn(dir);
  EXPECT_EQ(run.out, "orbinex: USERDRV USERS/: directory ./USERS does not exist\n");
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
