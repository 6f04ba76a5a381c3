// The README's run command, tools/run-board.sh: it installs the web page's
// scripts at the versions of the lockfile (once: not again while they
// match it), shows the build's progress instead of minutes of silence, builds
// the checker and the console program with the board, lays the starter board
// out the first time only, and starts the program there.
// The script runs in a tree of its own, with cmake, dpkg-query, npm and the
// program stood in for by small scripts that say what they were asked to do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/harness/shell_command.h"
#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void WriteScript(const TempDir& top, const std::string& name, const std::string& body) {
  top.Write(name, "#!/bin/sh\n" + body);
  chmod(top.File(name).c_str(), 0755);
}

TEST(RunBoardScript, ShowsTheBuildsProgressLaysTheBoardOutOnceAndStartsIt) {
  TempDir top;
  const fs::path tools = fs::path(ORBINEX_BOARD_DIR).parent_path() / "tools";
  for (const char* script : {"run-board.sh", "deps.sh"}) {
    fs::create_directories(top.File("tools"));
    fs::copy_file(tools / script, top.File("tools/" + std::string(script)));
  }
  top.Write("board/ORBI.CNF", "BBSNAME Starter\r\n");
  WriteScript(top, "bin/cmake",
              "case \"$1\" in\n"
              "  --build) echo '[ 50%] Building CXX object CMakeFiles/orbinex.dir/main.cpp.o'\n"
              "           shift 2\n"
              "           while [ $# -gt 0 ] && [ \"${1#-}\" = \"$1\" -o \"$1\" = --target ]; do\n"
              "             [ \"$1\" = --target ] || echo \"[100%] Built target $1\"\n"
              "             shift\n"
              "           done ;;\n"
              "  *) echo '-- Configuring done' ;;\n"
              "esac\n");
  WriteScript(top, "bin/dpkg-query", "printf 'install ok installed'\n");
  top.Write("web/package-lock.json", "{\"lockfileVersion\": 3}\n");
  WriteScript(top, "bin/npm", "mkdir -p node_modules && echo \"npm $* in $(pwd)\"\n");
  WriteScript(top, "build/orbinex", "echo \"orbinex started in $(pwd)\"\n");
  const std::string run = "PATH=" + ShellQuoted(top.File("bin")) + ":\"$PATH\" sh " +
                          ShellQuoted(top.File("tools/run-board.sh")) + " " +
                          ShellQuoted(top.File("run")) + " 2>&1";

  const CommandOutput first = RunShellCommand(run);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.out, "Installing the web page's scripts (npm ci in " + top.File("web") +
                           ")\nnpm ci --ignore-scripts --no-audit --no-fund --loglevel=error in " +
                           top.File("web") + "\nBuilding orbinex in " + top.File("build") +
                           " (the first build takes a few minutes)\n"
                           "[ 50%] Building CXX object CMakeFiles/orbinex.dir/main.cpp.o\n"
                           "[100%] Built target orbinex\n"
                           "[100%] Built target orbinex-check\n"
                           "[100%] Built target orbinex-console\n"
                           "Starter board laid out in " +
                           top.File("run") + "\norbinex started in " + top.File("run") + "\n");
  EXPECT_EQ(top.Read("run/ORBI.CNF"), "BBSNAME Starter\r\n");

  // The laid-out board is the sysop's: a second start keeps it as it is.
  top.Write("run/ORBI.CNF", "BBSNAME Mine\r\n");
  const CommandOutput second = RunShellCommand(run);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.out.find("laid out"), std::string::npos) << second.out;
  EXPECT_EQ(second.out.find("npm"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("orbinex started in " + top.File("run")), std::string::npos);
  EXPECT_EQ(top.Read("run/ORBI.CNF"), "BBSNAME Mine\r\n");
}

}  // namespace
