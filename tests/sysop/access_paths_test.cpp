// Who reaches the sysop's powers: every path through the main menu and the
// sysop menu walked at every access level, checking which of them reach the
// maintenance menu, the editor's sysop mode, the sysop's lines of the
// settings list, the sysop's file menu and the DOS shell (the harness's
// program runner stands in for the shell). Only level 9 does; level 0 is refused at log-on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/user_records.h"
#include "tests/core/menu_call.h"
#include "tests/harness/board_harness.h"
#include "tests/sysop/sysop_call_fixture.h"

namespace {

// What a path can reach, told by what the caller is shown.
enum Reach : unsigned {
  kNothing = 0,
  kSysopMenu = 1,    // the SYSOP1 screen
  kSysopEditor = 2,  // the editor's sysop mode asks for a user's name
  kSysopLines = 4,   // lines 11 to 15 of the settings list
  kSysopFiles = 8,   // the sysop's file menu (the SYSOP2 screen)
  kDosShell = 16,    // the DOS shell's first line
};

struct Mark {
  Reach reach;
  const char* text;
};
constexpr Mark kMarks[] = {
    {kSysopMenu, "SYSOP MENU"},
    {kSysopEditor, " User's Name: "},
    {kSysopLines, "11.  User Name       : "},
    {kSysopFiles, "SYSOP FILE MENU"},
    {kDosShell, "Type EXIT <CR> to return to Orbinex"},
};

unsigned Reached(const std::string& output) {
  unsigned reached = kNothing;
  for (const Mark& m : kMarks) {
    if (output.find(m.text) != std::string::npos) reached |= m.reach;
  }
  return reached;
}

std::string Named(unsigned reach) {
  std::string names;
  for (const Mark& m : kMarks) {
    if (reach & m.reach) names += std::string(names.empty() ? "" : ", ") + m.text;
  }
  return names.empty() ? "nothing" : names;
}

// Each path from the main menu and what it reaches at level 9.
struct Path {
  std::string keys;
  unsigned at_nine;
};

std::vector<Path> Paths() {
  std::vector<Path> paths;
  for (char key : std::string("BDFGHLMPUW"))
    paths.push_back({std::string(1, key), kNothing});
  paths.push_back({"C", kSysopLines});
  paths.push_back({"#", kSysopMenu});
  paths.push_back({"#C", kSysopMenu | kSysopEditor});
  paths.push_back({"#F", kSysopMenu | kSysopFiles});
  paths.push_back({"F#", kSysopFiles});
  paths.push_back({"#D", kSysopMenu | kDosShell});
  paths.push_back({"#FD", kSysopMenu | kSysopFiles | kDosShell});
  paths.push_back({"F#D", kSysopFiles | kDosShell});
  for (char key : std::string("BKLMPRSTU"))
    paths.push_back({std::string("#") + key, kSysopMenu});
  return paths;
}

TEST(AccessPaths, OnlyLevelNineReachesTheSysopsPowers) {
  for (const uint8_t level : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 255}) {
    for (const Path& path : Paths()) {
      MenuCall m({.level = level});
      m.h().dir().Write("SYSOP1.ASC", "SYSOP MENU\r\n");
      m.h().dir().Write("SYSOP2.ASC", "SYSOP FILE MENU\r\n");
      m.h().dir().Write("FILEMENU.ASC", "FILE MENU\r\n");
      // Each key once the board waits for it again.
      for (char key : path.keys) {
        m.Type(std::string(1, key));
        m.h().Settle(300);
      }
      const unsigned expected = level == 9 ? path.at_nine : kNothing;
      const unsigned reached = Reached(m.h().AllOutput());
      EXPECT_EQ(reached, expected)
          << "level " << int(level) << ", keys " << path.keys << ": reached " << Named(reached)
          << ", expected " << Named(expected);
    }
  }
}

TEST(AccessPaths, LevelZeroIsRefusedBeforeAnyMenu) {
  HarnessOptions options;
  BoardHarness h(options);
  UserRecord r = StoredUser("ANN LEE", 0, 1);
  r.Password = "PASS";
  r.ScreenType = 1;
  h.dir().Write("USERIDS.BBS", RecordBytes(r));
  h.dir().Write("SYSOP1.ASC", "SYSOP MENU\r\n");
  h.Start();
  ASSERT_TRUE(h.Call());
  for (const auto& [prompt, keys] : {std::pair{"What Is Your First & Last Name? ", "ann lee\r"},
                                     std::pair{"Password    ? ", "pass\r"}}) {
    ASSERT_TRUE(h.Expect(prompt));
    for (const char* k = keys; *k != 0; ++k) {
      h.Send(std::string(1, *k));
      h.Settle(20);
    }
  }
  EXPECT_TRUE(h.Expect("ANN LEE, Access Denied!\r\n"));
  h.Send("#C");
  h.Settle(2000);
  EXPECT_EQ(Reached(h.AllOutput()), kNothing);
}

}  // namespace
