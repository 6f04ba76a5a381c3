// cmake --install lays out the programs, the starter board as a template, the
// web page and the systemd units, written for the prefix installed to; the units pass
// systemd-analyze verify where it is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness/shell_command.h"
#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(Install, ProgramsTemplateAndUnitsForThePrefix) {
  TempDir prefix;
  const CommandOutput install =
      RunShellCommand(ShellQuoted(ORBINEX_CMAKE) + " --install " + ShellQuoted(ORBINEX_BUILD_DIR) +
                      " --prefix " + ShellQuoted(prefix.path()) + " 2>&1");
  ASSERT_EQ(install.exit_code, 0) << install.out;
  for (const char* program : {"bin/orbinex", "bin/orbinex-check", "bin/orbinex-console"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix.File(program))) << program;
    EXPECT_NE(fs::status(prefix.File(program)).permissions() & fs::perms::owner_exec,
              fs::perms::none)
        << program;
  }
  const CommandOutput same =
      RunShellCommand("diff -r " + ShellQuoted(ORBINEX_BOARD_DIR) + " " +
                      ShellQuoted(prefix.File("share/orbinex/board")) + " 2>&1");
  EXPECT_EQ(same.out, "");
  EXPECT_EQ(same.exit_code, 0);
  EXPECT_TRUE(fs::is_directory(prefix.File("share/orbinex/board/MENUS")));
  // The starter board's outside programs run as they are.
  for (const char* program : {"DOOR.BAT", "RCTTY.BAT", "VIEWARC.BAT"}) {
    const std::string path = prefix.File("share/orbinex/board/" + std::string(program));
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
  }

  // The web page and the scripts it loads, as the build laid them out, with
  // the scripts' licences.
  const CommandOutput page =
      RunShellCommand("diff -r " + ShellQuoted(ORBINEX_WEB_DIR) + " " +
                      ShellQuoted(prefix.File("share/orbinex/web")) + " 2>&1");
  EXPECT_EQ(page.out, "");
  EXPECT_EQ(page.exit_code, 0);
  for (const char* file : {"index.html", "orbinex.js", "xterm.js", "zmodem.js",
                           "licences/xterm.LICENSE", "licences/zmodem.LICENSE"})
    EXPECT_TRUE(fs::is_regular_file(prefix.File("share/orbinex/web/" + std::string(file)))) << file;

  const std::string units = prefix.File("lib/systemd/system");
  const std::string service = prefix.Read("lib/systemd/system/orbinex.service");
  EXPECT_NE(service.find("\nExecStart=" + prefix.path() + "/bin/orbinex\n"), std::string::npos)
      << service;
  EXPECT_NE(service.find("cp -R " + prefix.path() + "/share/orbinex/board/. ."), std::string::npos)
      << service;
  // The console socket lives in a runtime directory every user may reach
  // (the state directory under DynamicUser is root's alone).
  EXPECT_NE(service.find("\nRuntimeDirectory=orbinex\nRuntimeDirectoryMode=0755\n"),
            std::string::npos)
      << service;
  const std::string call = prefix.Read("lib/systemd/system/orbinex-call@.service");
  EXPECT_NE(call.find("\nRuntimeDirectory=orbinex\nRuntimeDirectoryMode=0755\n"
                      "RuntimeDirectoryPreserve=yes\n"),
            std::string::npos)
      << call;
  EXPECT_NE(call.find("\nExecStart=" + prefix.path() + "/bin/orbinex 2400 socket call\n"),
            std::string::npos)
      << call;
  EXPECT_NE(call.find("\nStandardInput=socket\n"), std::string::npos) << call;
  const std::string socket = prefix.Read("lib/systemd/system/orbinex-call.socket");
  EXPECT_NE(socket.find("\nAccept=yes\n"), std::string::npos) << socket;

  if (RunShellCommand("command -v systemd-analyze").exit_code != 0) {
    GTEST_SKIP() << "systemd-analyze is not installed";
  }
  const CommandOutput verify =
      RunShellCommand("systemd-analyze verify " + ShellQuoted(units + "/orbinex.service") + " " +
                      ShellQuoted(units + "/orbinex-call.socket") + " " +
                      ShellQuoted(units + "/orbinex-call@.service") + " 2>&1");
  EXPECT_EQ(verify.out, "");
  EXPECT_EQ(verify.exit_code, 0);
}

}  // namespace
