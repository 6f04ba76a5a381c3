// The sysop's console in a real terminal: the built orbinex runs on a copy of
// the starter board in a tmux pane of 80 x 25. The function and Alt keys
// typed there must do what the board's key table says, the status window
// must show on the bottom three rows in its colours with the double line as
// U+2550, and the terminal must be as it was once F10 has ended the program.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/user_records.h"
#include "files/file_record.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

// The glyphs of a run of cells, and whether they all have the colour.
std::string Glyphs(const std::vector<PaneCell>& row, size_t from, size_t count) {
  std::string text;
  for (size_t i = from; i < from + count && i < row.size(); ++i)
    text += row[i].glyph;
  return text;
}
bool AllColour(const std::vector<PaneCell>& row, size_t from, size_t count, int colour) {
  if (row.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (row[i].colour != colour) return false;
  }
  return true;
}

std::string Repeat(const std::string& glyph, int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += glyph;
  return text;
}

class Console {
 public:
  // The board in the pane; the shell around it keeps the terminal's modes
  // from before and after, and the program's exit status.
  explicit Console(const TempDir& dir)
      : pane_("cd " + TmuxPane::Quote(dir.path()) + " && stty -g > before && " + ORBINEX_PROGRAM +
              " 2> orbinex.err; echo $? > rc; stty -g > after; exec sleep 600") {}
  TmuxPane& pane() { return pane_; }

  // Some row holds the text (tmux gives rows without their trailing blanks).
  bool Shows(std::string text) {
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    return pane_.WaitFor([&](const std::vector<std::string>& rows) {
      for (const std::string& row : rows) {
        if (row.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }
  bool RowIs(size_t row, const std::string& text) {
    return pane_.WaitFor([&](const std::vector<std::string>& rows) {
      return rows.size() > row && rows[row] == text;
    });
  }
  void Keys(const std::string& keys) { pane_.SendKeys(keys); }
  // Types the text one key at a time, each once the board has echoed the
  // typing so far (a key typed while the board writes is dropped).
  bool TypeShown(const std::string& prompt, const std::string& text, char echo = 0) {
    std::string shown = prompt;
    for (char c : text) {
      pane_.SendKeys("-l " + TmuxPane::Quote(std::string(1, c)));
      shown += echo ? echo : c;
      if (!Shows(shown)) return false;
    }
    return true;
  }
  std::vector<PaneCell> Cells(size_t row) {
    const std::vector<std::vector<PaneCell>> rows = pane_.CaptureCells();
    return rows.size() > row ? rows[row] : std::vector<PaneCell>{};
  }
  std::vector<std::string> Rows() { return pane_.Capture(); }

 private:
  TmuxPane pane_;
};

bool PrepareBoard(TempDir& dir) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) return false;
  e2e::LayOutBoard(dir, e2e::FreePort());
  e2e::StoreCaller(dir);
  return true;
}

constexpr const char* kWaitPrompt = "Press F5 for LOCAL or F6 for SYSOP MAINTENANCE";

// USERIDS.BBS with these users (name, level), each with the password PASS;
// its bytes.
std::string StoreUsers(const TempDir& dir, std::vector<std::pair<std::string, int>> list) {
  std::string users;
  for (const auto& [name, level] : list) {
    std::array<uint8_t, kUserRecordSize> bytes{};
    UserRecord r;
    r.Name = name;
    r.Password = "PASS";
    r.AccessLevel = static_cast<uint8_t>(level);
    r.LastCallDay = 7734;
    r.UserNumber = static_cast<uint16_t>(users.size() / kUserRecordSize + 1);
    r.Active = 1;
    r.HotKeys = 1;
    r.Novice = 255;
    r.ClearScreenChars = "\x0C";
    r.ScreenType = 1;
    EncodeUserRecord(r, bytes);
    users.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::ofstream(dir.File("USERS/USERIDS.BBS"), std::ios::binary | std::ios::trunc) << users;
  return users;
}

TEST(SysopTerminal, KeysBoxesStatusWindowAndExit) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_TRUE(PrepareBoard(dir)) << "the starter board has no ORBI.CNF";
  Console console(dir);
  ASSERT_TRUE(console.pane().ok());
  ASSERT_TRUE(console.Shows(kWaitPrompt)) << dir.Read("orbinex.err");

  // The line switches, each redrawing the wait screen.
  ASSERT_TRUE(console.Shows("Awaiting Caller: CTS ON - DSR ON - XONXOFF ON"));
  console.Keys("M-c");
  EXPECT_TRUE(console.Shows("Awaiting Caller: CTS OFF - DSR ON - XONXOFF ON"));
  console.Keys("M-d");
  EXPECT_TRUE(console.Shows("Awaiting Caller: CTS OFF - DSR OFF - XONXOFF ON"));
  console.Keys("M-x");
  EXPECT_TRUE(console.Shows("Awaiting Caller: CTS OFF - DSR OFF - XONXOFF OFF"));

  // F9: the help box in blue and bright white.
  console.Keys("F9");
  const std::string top = "\u2552" + Repeat("\u2550", 77) + "\u2555";
  ASSERT_TRUE(console.RowIs(0, top));
  EXPECT_TRUE(console.RowIs(
      1,
      "\u2502  F1 = TOGGLE CHAT ON/OFF      F4 = CHG USER LEVEL   F7  = THROW A CREEP OFF \u2502"));
  EXPECT_TRUE(console.RowIs(5, "\u2558" + Repeat("\u2550", 77) + "\u255B"));
  EXPECT_TRUE(AllColour(console.Cells(0), 0, 79, 1));
  EXPECT_TRUE(AllColour(console.Cells(1), 0, 79, 15));

  // F3 hides the status window; F5 logs on at the console.
  console.Keys("F3");
  console.Keys("F5");
  ASSERT_TRUE(console.Shows("ENTERING LOCAL ->"));
  console.Keys("Enter");
  ASSERT_TRUE(console.Shows("What Is Your First & Last Name? "));
  ASSERT_TRUE(console.TypeShown("What Is Your First & Last Name? ", "ann lee"));
  console.Keys("Enter");
  ASSERT_TRUE(console.Shows("Password    ? "));
  {
    const std::vector<std::string> rows = console.Rows();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[22], "");
    EXPECT_EQ(rows[23], "");
    EXPECT_EQ(rows[24], "");
  }

  // During the call: F4 and a digit; ALT-T and a number typed at the console.
  console.Keys("F4");
  ASSERT_TRUE(console.Shows("New Access For User (0-9)"));
  console.Keys("-l 3");
  EXPECT_TRUE(console.Shows("\u2551 The New Access Level Is:  3"));
  console.Keys("M-t");
  ASSERT_TRUE(console.Shows("\u2551 How much more time?  \u2551"));
  EXPECT_EQ(Glyphs(console.Cells(0), 0, 24), "\u2554" + Repeat("\u2550", 22) + "\u2557");
  console.Keys("-l 5");
  console.Keys("Enter");

  EXPECT_TRUE(console.Shows(" SYSOP added 5 minutes"));

  // F3, F1, F2 switch the window back on, the chat flag on and the howdy
  // screen off; F8 breaks in, Ctrl-Q ends the chat.
  console.Keys("F3 F1 F2 F8");
  ASSERT_TRUE(console.Shows("ANN LEE, this is the SYSOP breaking in!"));
  EXPECT_TRUE(console.Shows("Sysop - press ^Q twice to exit."));
  ASSERT_TRUE(console.TypeShown("", "hi there"));
  console.Keys("C-q");

  // F7 throws the caller off and the call ends; at the password question
  // the record of the name is not the caller's yet, and stays as it was.
  const std::string record = dir.Read("USERS/USERIDS.BBS");
  console.Keys("F7");
  ASSERT_TRUE(console.Shows(kWaitPrompt));
  ASSERT_EQ(record.size(), kUserRecordSize);
  EXPECT_EQ(dir.Read("USERS/USERIDS.BBS"), record);

  // The next local log-on shows the status window with the switched flags.
  console.Keys("F5");
  ASSERT_TRUE(console.Shows("ENTERING LOCAL ->"));
  console.Keys("Enter");
  // A key typed while the banner is still being written is flushed with it.
  ASSERT_TRUE(console.Shows("What Is Your First & Last Name? "));
  ASSERT_TRUE(console.TypeShown("What Is Your First & Last Name? ", "ann lee"));
  console.Keys("Enter");
  ASSERT_TRUE(console.Shows("Password    ? "));
  ASSERT_TRUE(console.RowIs(22, Repeat("\u2550", 78)));
  const std::vector<std::string> rows = console.Rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[23].substr(0, 54), " NAME: ANN LEE  PWD: ****  LEV: 5  TEL: 555-123-4567  ");
  EXPECT_EQ(rows[24], " CHAT ON     PRINTER OFF    HOWDY OFF");
  EXPECT_TRUE(AllColour(console.Cells(22), 0, 78, 9));
  EXPECT_TRUE(AllColour(console.Cells(23), 0, 54, 15));
  const std::vector<PaneCell> bottom = console.Cells(24);
  EXPECT_TRUE(AllColour(bottom, 0, 11, 4));
  EXPECT_TRUE(AllColour(bottom, 13, 11, 14));
  EXPECT_TRUE(AllColour(bottom, 28, 9, 2));

  // F10 ends the program at the password question: exit code 0, the caller
  // not saved, the terminal as it was.
  console.Keys("F10");
  ASSERT_TRUE(WaitForFileText(dir.File("after"), "\n")) << dir.Read("orbinex.err");
  EXPECT_EQ(dir.Read("rc"), "0\n");
  EXPECT_EQ(dir.Read("after"), dir.Read("before"));
  EXPECT_EQ(console.pane().Format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
  EXPECT_EQ(dir.Read("USERS/USERIDS.BBS"), record);
}

// The waiting board sleeps until something happens; a resized terminal is
// such a thing, and is drawn again at once: shorter, it shows the bottom rows.
TEST(SysopTerminal, AResizedTerminalIsDrawnAgainWhileTheBoardWaits) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_TRUE(PrepareBoard(dir)) << "the starter board has no ORBI.CNF";
  Console console(dir);
  ASSERT_TRUE(console.pane().ok());
  ASSERT_TRUE(console.RowIs(3, kWaitPrompt)) << dir.Read("orbinex.err");
  console.pane().Resize(22);
  EXPECT_TRUE(console.RowIs(0, kWaitPrompt)) << "three rows left out at the top";
  console.pane().Resize(25);
  EXPECT_TRUE(console.RowIs(3, kWaitPrompt));
  console.Keys("F10");
  ASSERT_TRUE(WaitForFileText(dir.File("rc"), "\n")) << dir.Read("orbinex.err");
  EXPECT_EQ(dir.Read("rc"), "0\n");
}

// F6 on a board without a user named SYSOP says so on the wait screen and
// the board goes on waiting; F10 then ends it.
TEST(SysopTerminal, MaintenanceLogonWithoutASysopSaysSo) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_TRUE(PrepareBoard(dir)) << "the starter board has no ORBI.CNF";
  Console console(dir);
  ASSERT_TRUE(console.pane().ok());
  ASSERT_TRUE(console.Shows(kWaitPrompt)) << dir.Read("orbinex.err");
  const std::string users = dir.Read("USERS/USERIDS.BBS");
  console.Keys("F6");
  ASSERT_TRUE(console.Shows("F6: NO USER IS NAMED SYSOP. LOG ON WITH F5 AS SYSOP, THEN F4 AND 9."));
  EXPECT_TRUE(console.RowIs(3, kWaitPrompt));
  for (const std::string& row : console.Rows()) {
    EXPECT_EQ(row.find("ENTERING LOCAL"), std::string::npos);
    EXPECT_EQ(row.find("Your Name Is"), std::string::npos);
  }
  EXPECT_EQ(dir.Read("USERS/USERIDS.BBS"), users);
  console.Keys("F10");
  ASSERT_TRUE(WaitForFileText(dir.File("after"), "\n")) << dir.Read("orbinex.err");
  EXPECT_EQ(dir.Read("rc"), "0\n");
  EXPECT_EQ(dir.Read("after"), dir.Read("before"));
  EXPECT_EQ(console.pane().Format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
}

// The maintenance log-on in a real terminal: the sysop presses F6, gives the
// password, purges a test user by level and restores them from the menu, and
// leaves it, which ends the call.
TEST(SysopTerminal, MaintenanceLogonPurgesAndRestoresAUser) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_TRUE(PrepareBoard(dir)) << "the starter board has no ORBI.CNF";
  const std::string users = StoreUsers(dir, {{"SYSOP", 9}, {"TEST USER", 1}});
  const auto active = [&dir] {
    return dir.Read("USERS/USERIDS.BBS").substr(kUserRecordSize + 34, 1);
  };

  Console console(dir);
  ASSERT_TRUE(console.pane().ok());
  ASSERT_TRUE(console.Shows(kWaitPrompt)) << dir.Read("orbinex.err");
  console.Keys("F6");
  ASSERT_TRUE(console.Shows("ENTERING LOCAL ->"));
  console.Keys("Enter");
  ASSERT_TRUE(console.Shows("Password    ? "));
  ASSERT_TRUE(console.TypeShown("Password    ? ", "pass", '*'));
  console.Keys("Enter");
  ASSERT_TRUE(console.Shows("S Y S O P   M E N U"));
  ASSERT_TRUE(console.Shows(" Select Option or Press (ENTER) To Exit: "));

  console.Keys("k");
  ASSERT_TRUE(console.Shows("Are You Sure? (Y/N)? "));
  console.Keys("y");
  ASSERT_TRUE(console.Shows("Delete By Access Level (Y/N)? "));
  console.Keys("y");
  ASSERT_TRUE(console.Shows("Minimum Access To Remain: "));
  ASSERT_TRUE(console.TypeShown("Minimum Access To Remain: ", "2"));
  console.Keys("Enter");
  ASSERT_TRUE(console.Shows("TEST USER - Inactivated"));
  ASSERT_TRUE(console.Shows("Delete By # Of Days Since Last On (Y/N)? "));
  EXPECT_EQ(active(), std::string(1, '\0'));
  console.Keys("n");
  ASSERT_TRUE(console.Shows("S Y S O P   M E N U"));

  console.Keys("r");
  ASSERT_TRUE(console.Shows("TEST USER - Activated"));
  ASSERT_TRUE(console.Shows("S Y S O P   M E N U"));
  EXPECT_EQ(active(), "\x01");

  // Leaving the menu ends the call: the wait screen again, the call logged.
  console.Keys("Enter");
  ASSERT_TRUE(console.Shows(kWaitPrompt));
  EXPECT_TRUE(WaitForFileText(dir.File("USERS/BOARDREC.BBS"), "* LOG *  :  SYSOP....."));
  console.Keys("F10");
  ASSERT_TRUE(WaitForFileText(dir.File("after"), "\n")) << dir.Read("orbinex.err");
  EXPECT_EQ(dir.Read("rc"), "0\n");
  const std::string stored = dir.Read("USERS/USERIDS.BBS");
  ASSERT_EQ(stored.size(), 2 * kUserRecordSize);
  EXPECT_EQ(stored.substr(kUserRecordSize, kUserRecordSize), users.substr(kUserRecordSize));
}

// The sysop views an .ARC whose member names hold a window title and a
// clipboard write: the console shows the names without them, and the
// sysop's terminal keeps its title.
TEST(SysopTerminal, AnArchivesNamesNeverReachTheSysopsTerminalRaw) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_TRUE(PrepareBoard(dir)) << "the starter board has no ORBI.CNF";
  StoreUsers(dir, {{"SYSOP", 9}});
  dir.Write("FILES/GENERAL/EVIL.ARC", e2e::ArcOf({{"\x1b]0;OWNED\x07", "hi\r\n"},
                                                  {"\x1b]52;c;QQ==\x07", "yo\r\n"},
                                                  {"PLAIN.TXT", "ok\r\n"}}));
  FileEntry entry;
  entry.Name = "EVIL.ARC";
  entry.Section = 1;
  const FileEntryBytes bytes = EncodeFileEntry(entry);
  dir.Write("FILES.BBS", dir.Read("FILES.BBS") + std::string(bytes.begin(), bytes.end()));

  Console console(dir);
  ASSERT_TRUE(console.pane().ok());
  const std::string title = console.pane().Format("#{pane_title}");
  ASSERT_TRUE(console.Shows(kWaitPrompt)) << dir.Read("orbinex.err");
  console.Keys("F6");
  ASSERT_TRUE(console.Shows("ENTERING LOCAL ->"));
  console.Keys("Enter");
  ASSERT_TRUE(console.Shows("Password    ? "));
  ASSERT_TRUE(console.TypeShown("Password    ? ", "pass", '*'));
  console.Keys("Enter");
  ASSERT_TRUE(console.Shows("S Y S O P   M E N U"));
  console.Keys("f");
  ASSERT_TRUE(console.Shows(" Select Option or Press (ENTER) To Exit: "));
  console.Keys("v");
  ASSERT_TRUE(console.Shows("File Name: "));
  ASSERT_TRUE(console.TypeShown("File Name: ", "evil.arc"));
  console.Keys("Enter");
  ASSERT_TRUE(console.Shows("PLAIN.TXT"));
  ASSERT_TRUE(console.Shows("Press Enter To Continue "));
  EXPECT_EQ(console.pane().Format("#{pane_title}"), title);
  for (const std::string& row : console.Rows())
    EXPECT_EQ(row.find("OWNED"), std::string::npos) << row;
  console.Keys("F10");
  ASSERT_TRUE(WaitForFileText(dir.File("after"), "\n")) << dir.Read("orbinex.err");
  EXPECT_EQ(dir.Read("rc"), "0\n");
}

}  // namespace
