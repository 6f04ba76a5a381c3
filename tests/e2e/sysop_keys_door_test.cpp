// The sysop's keys while a telnet caller is in a door, against the built
// program in a real terminal (a tmux pane): the key help shows at once over
// the door's screen, the door goes on writing under it, and the next key
// takes it away without a trace; F7 ends a door that would never end by
// itself and throws the caller off at once, level 0 saved. A level-9 caller
// whose RCTTY.BAT is missing hears the interpreter say so and is back at the
// sysop menu at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/user_records.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using e2e::TelnetClient;

const std::string kMainMenu = " Select Option: ";
const std::string kSysopMenu = " Select Option or Press (ENTER) To Exit: ";

// The glyphs of the key help's frame (the PC's single and double lines), in
// the rows above the status window.
bool ShowsABox(const std::vector<std::string>& rows) {
  for (size_t r = 0; r < rows.size() && r < 22; ++r) {
    const std::string& row = rows[r];
    for (const char* glyph : {"\u2502", "\u2550", "\u2552", "\u2555", "\u2558", "\u255B"}) {
      if (row.find(glyph) != std::string::npos) return true;
    }
  }
  return false;
}

// Whether a process whose command line names the file still runs.
bool Running(const std::string& path) {
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = e2e::ReadProcFile(entry.path() / "stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z') continue;
    if (e2e::ReadProcFile(entry.path() / "cmdline").find(path) != std::string::npos) return true;
  }
  return false;
}

bool Ends(const std::string& path) {
  const auto until = std::chrono::steady_clock::now() + e2e::kPatience;
  while (Running(path) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !Running(path);
}

TEST(SysopKeysInADoor, ActAtOnceAndLeaveNothingOfTheirBoxes) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  // A door that never ends by itself: it answers every line.
  dir.WriteProgram("DOOR.BAT",
                   "#!/bin/sh\necho in the door\n"
                   "while read line; do echo \"door heard $line\"; done\n");
  fs::remove(dir.File("RCTTY.BAT"));
  TmuxPane pane("cd " + TmuxPane::Quote(dir.path()) + " && " + ORBINEX_PROGRAM +
                " 2> orbinex.err; echo $? > rc; exec sleep 600");
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(PaneShows(pane, "Awaiting Caller: ")) << dir.Read("orbinex.err");

  {
    TelnetClient ann(port);
    ASSERT_TRUE(e2e::Register(ann, "ann caller", "Caller7") && ann.WaitFor(kMainMenu))
        << ann.printed();
    pane.SendKeys("F4");
    ASSERT_TRUE(PaneShows(pane, "New Access For User (0-9)"));
    pane.SendKeys("-l 9");
    ASSERT_TRUE(PaneShows(pane, "The New Access Level Is:  9"));
    // The remote shell without RCTTY.BAT: the interpreter's own word of it,
    // and the sysop menu again at once.
    ASSERT_TRUE(AnswerKey(ann, '#', kSysopMenu)) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, 'd', "Type EXIT <CR> to return to Orbinex")) << ann.printed();
    EXPECT_TRUE(ann.WaitFor("RCTTY.BAT: No such file")) << ann.printed();
    ASSERT_TRUE(ann.WaitFor(kSysopMenu)) << ann.printed();
    EXPECT_EQ(ann.printed().find("Can't Find Command.Com"), std::string::npos) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, '\r', kMainMenu)) << ann.printed();

    ASSERT_TRUE(AnswerKey(ann, 'd', "in the door")) << ann.printed();
    pane.SendKeys("F9");
    ASSERT_TRUE(pane.WaitFor([](const std::vector<std::string>& rows) {
      return !rows.empty() && rows[0].rfind("\u2552\u2550", 0) == 0;
    }));
    // The door writes on under the help.
    ASSERT_TRUE(AnswerLine(ann, "hello", "door heard hello")) << ann.printed();
    ASSERT_TRUE(PaneShows(pane, "door heard hello"));
    EXPECT_TRUE(ShowsABox(pane.Capture()));
    // The next key takes the help away: the door's screen as it wrote it.
    pane.SendKeys("F1");
    EXPECT_TRUE(
        pane.WaitFor([](const std::vector<std::string>& rows) { return !ShowsABox(rows); }));
    EXPECT_TRUE(PaneShows(pane, "in the door"));
    EXPECT_TRUE(PaneShows(pane, "door heard hello"));
    // F7: the door ends and the caller is thrown off at once.
    pane.SendKeys("F7");
    EXPECT_TRUE(ann.WaitFor("  YOUR PRESENCE IS NO LONGER DESIRED ON THIS SYSTEM!"))
        << ann.printed();
    EXPECT_TRUE(ann.WaitFor("Connection closed by foreign host.")) << ann.printed();
    EXPECT_TRUE(Ends(dir.File("DOOR.BAT")));
  }
  ASSERT_TRUE(PaneShows(pane, "Awaiting Caller: "));
  const std::string users = dir.Read("USERS/USERIDS.BBS");
  ASSERT_EQ(users.size(), kUserRecordSize);
  EXPECT_EQ(users.substr(1, 10), "ANN CALLER");
  EXPECT_EQ(static_cast<uint8_t>(users[27]), 0);
  pane.SendKeys("F10");
  ASSERT_TRUE(WaitForFileText(dir.File("rc"), "\n")) << dir.Read("orbinex.err");
  EXPECT_EQ(dir.Read("rc"), "0\n");
}

}  // namespace
