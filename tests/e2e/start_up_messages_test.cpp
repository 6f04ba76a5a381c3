// When start-up ends the program, the reason is on the local screen; a real
// terminal loses it when it is restored, and a headless board has none, so
// the program says it again on standard error. Both ends keep exit code 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/harness/temp_dir.h"

namespace {

struct Ended {
  std::string err;
  int exit_code = -1;
};

Ended RunIn(const TempDir& dir) {
  const std::string command =
      "cd '" + dir.path() + "' && TERM=dumb '" + ORBINEX_PROGRAM + "' </dev/null 2>&1 >/dev/null";
  Ended run;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  char buffer[256];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
    run.err.append(buffer, n);
  const int status = pclose(p);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

TEST(StartUpMessages, WithoutOrbiCnfTheReasonReachesStandardError) {
  TempDir dir;
  const Ended run = RunIn(dir);
  EXPECT_EQ(run.err, "orbinex: YOU MUST RUN THE CONFIG.EXE PROGRAM FIRST!\n");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(StartUpMessages, APortWithoutADeviceIsReportedOnStandardError) {
  TempDir dir;
  dir.Write("ORBI.CNF", "COMPORT 1\r\nTOPBAUD 2400\r\nCOM1DEV NONE\r\n");
  const Ended run = RunIn(dir);
  EXPECT_EQ(run.err, "orbinex: CANNOT OPEN SERIAL PORT\n");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(StartUpMessages, EachPathOnADriveThatIsNotMappedIsALineOfStandardError) {
  TempDir dir;
  dir.Write("ORBI.CNF",
            "COMPORT 1\r\nCOM1DEV NONE\r\nMENUDRV C:\\BBS\\MENUS\\\r\n"
            "USERDRV D:\\USERS\\\r\n");
  const Ended run = RunIn(dir);
  EXPECT_EQ(run.err,
            "orbinex: MENUDRV C:\\BBS\\MENUS\\: drive C: is not mapped; add a DRIVE_C line\n"
            "orbinex: USERDRV D:\\USERS\\: drive D: is not mapped; add a DRIVE_D line\n");
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
