// When start-up ends the program, the reason is on the local screen; a real
// terminal loses it when it is restored, and a headless board has none, so
// the program says it again on standard error. Both ends keep exit code 0. A
// board that runs headless says that too, with where its callers come in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/shell_command.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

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

// Without a console the board says so, once, with where its callers come in.
TEST(StartUpMessages, AHeadlessBoardSaysSoAndWhereItTakesCallers) {
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int log =
      open(dir.File("orbinex.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  e2e::Child board({ORBINEX_PROGRAM}, dir.path(), null_in, log);
  close(null_in);
  close(log);
  ASSERT_TRUE(WaitForFileText(dir.File("orbinex.err"), "\n")) << dir.Read("orbinex.err");
  for (int i = 0; i < 500 && !e2e::Listening(port); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(e2e::Listening(port));
  EXPECT_EQ(dir.Read("orbinex.err"),
            "orbinex: no console terminal, running headless; COM1: telnet callers on 127.0.0.1:" +
                std::to_string(port) + " (CP437)\n");
}

}  // namespace
