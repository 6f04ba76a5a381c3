// The sysop's keys in a real terminal: the built program runs on the starter
// board in a tmux pane at its wait screen; the Alt keys typed there switch
// the flow-control switches, F9 shows the help box in its line drawing and
// colours, F5 starts a local call, and F10 ends the program with exit code 0
// and the terminal as it was; SIGTERM ends it with 0 and gives the terminal
// back too.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

TEST(SysopKeysInATerminal, WaitScreenKeysHelpBoxLocalCallAndExit) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_TRUE(e2e::LayOutBoard(dir, e2e::FreePort()));
  TmuxPane pane("cd " + TmuxPane::Quote(dir.path()) + " && stty -g > before && " + ORBINEX_PROGRAM +
                "; echo $? > rc; stty -g > after; exec sleep 600");
  ASSERT_TRUE(pane.ok());

  auto row_is = [](int row, const std::string& text) {
    return [row, text](const std::vector<std::string>& rows) {
      return static_cast<int>(rows.size()) > row && rows[static_cast<size_t>(row)] == text;
    };
  };
  ASSERT_TRUE(pane.WaitFor(row_is(1, "Awaiting Caller: CTS ON - DSR ON - XONXOFF ON")));
  EXPECT_EQ(pane.Capture()[2], "Toggle ON/OFF: ALT-(C)ts ALT-(D)sr ALT-(X)onxoff");
  EXPECT_EQ(pane.Capture()[3], "Press F5 for LOCAL or F6 for SYSOP MAINTENANCE");
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");

  pane.SendKeys("M-x");
  EXPECT_TRUE(pane.WaitFor(row_is(1, "Awaiting Caller: CTS ON - DSR ON - XONXOFF OFF")));
  pane.SendKeys("M-c");
  EXPECT_TRUE(pane.WaitFor(row_is(1, "Awaiting Caller: CTS OFF - DSR ON - XONXOFF OFF")));
  pane.SendKeys("M-d");
  EXPECT_TRUE(pane.WaitFor(row_is(1, "Awaiting Caller: CTS OFF - DSR OFF - XONXOFF OFF")));

  pane.SendKeys("F9");
  const std::string top = "\u2552" + Repeat("\u2550", 77) + "\u2555";
  ASSERT_TRUE(pane.WaitFor(row_is(0, top)));
  const std::vector<std::string> coloured = pane.Capture(true);
  ASSERT_GE(coloured.size(), 6u);
  // Blue (0x01) for the frame, bright white (0x0F) for the text.
  EXPECT_EQ(coloured[0], "\x1b[34m\x1b[40m" + top + "\x1b[37m");
  EXPECT_EQ(coloured[1],
            "\x1b[97m\u2502  F1 = TOGGLE CHAT ON/OFF      F4 = CHG USER LEVEL   F7  = THROW A "
            "CREEP OFF \u2502\x1b[37m");
  EXPECT_EQ(coloured[5], "\x1b[34m\u2558" + Repeat("\u2550", 77) + "\u255B\x1b[37m");

  pane.SendKeys("F5");
  EXPECT_TRUE(pane.WaitFor([](const std::vector<std::string>& rows) {
    return !rows.empty() && rows[0] == "ENTERING LOCAL ->";
  }));

  pane.SendKeys("F10");
  ASSERT_TRUE(WaitForFileText(dir.File("after"), "\n"));
  EXPECT_EQ(dir.Read("rc"), "0\n");
  EXPECT_EQ(dir.Read("after"), dir.Read("before"));
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
}

// F10 with a telnet caller on line: the line drops before the modem's
// hang-up and reset strings go out, so the caller never sees them.
TEST(SysopKeysInATerminal, ExitWithACallerOnLineSendsTheCallerNoModemCommands) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  TmuxPane pane("cd " + TmuxPane::Quote(dir.path()) + " && " + ORBINEX_PROGRAM +
                "; echo $? > rc; exec sleep 600");
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(pane.WaitFor([](const std::vector<std::string>& rows) {
    return rows.size() > 3 && rows[3] == "Press F5 for LOCAL or F6 for SYSOP MAINTENANCE";
  }));
  e2e::TelnetClient caller(port);
  ASSERT_TRUE(caller.WaitFor("What Is Your First & Last Name? ")) << caller.printed();
  pane.SendKeys("F10");
  EXPECT_TRUE(caller.WaitFor("Connection closed by foreign host.")) << caller.printed();
  ASSERT_TRUE(WaitForFileText(dir.File("rc"), "\n"));
  EXPECT_EQ(dir.Read("rc"), "0\n");
  const std::string& seen = caller.printed();
  EXPECT_EQ(seen.find("ATH"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("ATZ"), std::string::npos) << seen;
}

TEST(SysopKeysInATerminal, SigtermAtTheWaitScreenEndsWithZeroAndGivesTheTerminalBack) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_TRUE(e2e::LayOutBoard(dir, e2e::FreePort()));
  // The inner shell notes its process number and becomes the program.
  TmuxPane pane("cd " + TmuxPane::Quote(dir.path()) +
                " && stty -g > before && sh -c 'echo $$ > pid; exec " + ORBINEX_PROGRAM +
                "'; echo $? > rc; stty -g > after; exec sleep 600");
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(pane.WaitFor([](const std::vector<std::string>& rows) {
    return rows.size() > 1 && rows[1] == "Awaiting Caller: CTS ON - DSR ON - XONXOFF ON";
  }));
  const int pid = std::atoi(dir.Read("pid").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(WaitForFileText(dir.File("after"), "\n"));
  EXPECT_EQ(dir.Read("rc"), "0\n");
  EXPECT_EQ(dir.Read("after"), dir.Read("before"));
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
}

// Whether a crash leaves a core file named "core..." in the directory the
// program runs in (the kernel's pattern may send it elsewhere), and whether
// this build lets it: a sanitizer turns core files off.
bool CoreFilesInTheWorkingDirectory() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#else
  std::ifstream in("/proc/sys/kernel/core_pattern");
  std::string pattern;
  std::getline(in, pattern);
  return pattern.rfind("core", 0) == 0 && pattern.find('/') == std::string::npos;
#endif
}

// A crash gives the terminal back (its modes, the normal screen, the
// cursor) and the signal then takes its usual course: the exit status is the
// signal's, with a core file where the system writes one. The five boards run
// side by side, each in a pane of its own.
TEST(SysopKeysInATerminal, ACrashGivesTheTerminalBackAndTakesItsCourse) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  struct Crash {
    int signal;
    bool core_looked_for;
  };
  std::vector<Crash> crashes = {{SIGABRT, false}, {SIGQUIT, true}};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A sanitizer keeps these for its own report.
  crashes.insert(crashes.end(), {{SIGSEGV, true}, {SIGBUS, false}, {SIGFPE, false}});
#endif
  const bool cores = CoreFilesInTheWorkingDirectory();
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<std::unique_ptr<TmuxPane>> panes;
  for (const Crash& crash : crashes) {
    dirs.push_back(std::make_unique<TempDir>());
    ASSERT_TRUE(e2e::LayOutBoard(*dirs.back(), e2e::FreePort()));
    const std::string core_limit = crash.core_looked_for && cores ? "ulimit -c unlimited; " : "";
    panes.push_back(std::make_unique<TmuxPane>(
        "cd " + TmuxPane::Quote(dirs.back()->path()) + " && " + core_limit +
        "stty -g > before && sh -c 'echo $$ > pid; exec " + ORBINEX_PROGRAM +
        "'; echo $? > rc; stty -g > after; exec sleep 600"));
  }
  for (size_t i = 0; i < crashes.size(); ++i) {
    ASSERT_TRUE(panes[i]->ok());
    ASSERT_TRUE(panes[i]->WaitFor([](const std::vector<std::string>& rows) {
      return rows.size() > 1 && rows[1] == "Awaiting Caller: CTS ON - DSR ON - XONXOFF ON";
    }));
    const int pid = std::atoi(dirs[i]->Read("pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, crashes[i].signal), 0);
  }
  for (size_t i = 0; i < crashes.size(); ++i) {
    SCOPED_TRACE(strsignal(crashes[i].signal));
    const TempDir& dir = *dirs[i];
    ASSERT_TRUE(WaitForFileText(dir.File("after"), "\n"));
    EXPECT_EQ(dir.Read("rc"), std::to_string(128 + crashes[i].signal) + "\n");
    EXPECT_EQ(dir.Read("after"), dir.Read("before"));
    EXPECT_EQ(panes[i]->Format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
    if (crashes[i].core_looked_for && cores) {
      bool core = false;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        core = core || entry.path().filename().string().rfind("core", 0) == 0;
      EXPECT_TRUE(core) << "no core file";
    }
  }
}

}  // namespace
