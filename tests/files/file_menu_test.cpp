// The file menus played as calls: the menu screen and the menu lines, the
// time line, the keys, leaving and losing the carrier (the FileList is saved
// either way), the sysop's exit key, the sysop's file menu, and typing a file.
#include "files/file_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_view.h"
#include "platform/pc/keyboard.h"
#include "tests/files/file_call_fixture.h"

namespace {

using namespace shown;

const std::string kPause = "Press Enter To Continue ";
const std::string kMenuLines = kClear + kBlank + kBlank + kBlank + kBlank + kBlank +
                               Line("(D)ownload (F)iles (G)oodbye (Q)uit (K)eyword (N)ew") +
                               Line("(T)ype (U)pload File (V)iew (W)here (?) = File Menu") + kBlank;
const std::string kSysopPrompt = " Select Option or Press (ENTER) To Exit: ";

struct MenuCall : FileCall {
  MenuCall() {
    h.dir().Write("FILEMENU.ASC", "FILE MENU\r\n");
    h.dir().Write("SYSOP2.ASC", "SYSOP FILES\r\n");
    Entry("README.TXT", 1, 4);
  }
  void RunMenu(uint8_t level, bool expert) {
    RunAs(level, [expert](Board& b) {
      b.call.ExpertMode = expert;
      FileMenu(b);
    });
  }
  int16_t SavedCount() {
    const std::string saved = h.dir().Read("FILES.BBS");
    if (saved.size() < 18) return -1;
    return static_cast<int16_t>(static_cast<uint8_t>(saved[16]) | static_cast<uint8_t>(saved[17])
                                                                      << 8);
  }
};

TEST(FileMenu, TheMenuScreenTheTimeLineAndQuit) {
  MenuCall c;
  c.RunMenu(5, false);
  c.Play({{"Select Option: ", "x"}, {"Select Option: ", "e"}, {"Select Option: ", "q"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string menu =
      kClear + Line("FILE MENU") + Line("Time Remaining: 150 Minutes") + "Select Option: ";
  EXPECT_EQ(c.h.AllOutput(), menu + "\r\n" + menu + "\r\n" + menu + "\r\n" + kBlank);
  EXPECT_FALSE(c.h.board().files.FileListHeld);
  EXPECT_EQ(c.h.dir().Read("FILES.BBS"), c.index);
  EXPECT_EQ(c.h.board().serial.XonXoffSwitch, 1);
}

// The menu lines, and "?" for the menu screen, whose key is then acted on; the
// sysop sees no time line.
TEST(FileMenu, TheMenuLinesAndTheQuestionMark) {
  MenuCall c;
  c.RunMenu(9, true);
  c.Play({{"Select Option: ", "?"}, {"Select Option: ", "?"}, {"Select Option: ", "q"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string screen = kClear + Line("FILE MENU") + "Select Option: ";
  EXPECT_EQ(c.h.AllOutput(),
            kMenuLines + Asked("Select Option: ") + screen + "\r\n" + screen + "\r\n" + kBlank);
}

// A carrier lost at the menu ends it, and the list is saved with its counts.
TEST(FileMenu, ALostCarrierStillSavesTheList) {
  MenuCall c;
  c.Entry("NOTES.TXT", 2);
  c.h.dir().Write("GENERAL/README.TXT", "Hello\r\n");
  c.RunMenu(5, true);
  c.Play({{"Select Option: ", "t"},
          {"File Name: ", "readme.txt\r"},
          {"With (P)aging or (C)ontinuous? ", "c"},
          {kPause, "\r"}});
  ASSERT_TRUE(c.h.Expect("Select Option: "));
  c.h.modem().SetCarrier(false);
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.SavedCount(), 5);
  EXPECT_EQ(c.h.dir().Read("FILES.BBS").size(), 36u);
  EXPECT_FALSE(c.h.board().files.FileListHeld);
}

// The sysop's exit key during the file menu saves the list first, and the
// menu, unwinding, does not write it again.
TEST(FileMenu, TheSysopsExitKeySavesTheListFirst) {
  MenuCall c;
  c.h.dir().Write("GENERAL/README.TXT", "Hello\r\n");
  c.RunMenu(5, true);
  c.Play({{"Select Option: ", "t"}, {"File Name: ", "readme.txt\r"}});
  ASSERT_TRUE(c.h.Expect("With (P)aging or (C)ontinuous? "));
  c.h.Settle();
  c.h.PressFunctionKey(platform::scan::kF10);
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.SavedCount(), 5);
  EXPECT_EQ(c.h.dir().Read("FILES.BBS").size(), 18u);
}

TEST(FileMenu, GoodbyeFromTheFileMenuHangsUpAndSaves) {
  MenuCall c;
  c.h.dir().Write("GOODBYE.ASC", "SO LONG\r\n");
  c.h.modem().SetHangUpOnDtrDrop(true);
  c.RunMenu(5, true);
  c.Play({{"Select Option: ", "g"},
          {"Disconnect, are you sure (Y/N)? ", "y"},
          {"Leave any comments (Y/N)? ", "n"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_FALSE(c.h.modem().Carrier());
  EXPECT_EQ(c.h.dir().Read("FILES.BBS"), c.index);
}

// "#" reaches the sysop's file menu at level 9 only; it sets the protocol
// name the installs are logged with, and Enter leaves it.
TEST(FileMenu, TheHashKeyIsTheSysopsOnly) {
  MenuCall c;
  c.RunMenu(8, true);
  c.Play({{"Select Option: ", "#"}, {"Select Option: ", "q"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput().find("SYSOP FILES"), std::string::npos);

  MenuCall s;
  s.RunMenu(9, true);
  s.Play({{"Select Option: ", "#"},
          {kSysopPrompt, "x"},
          {kSysopPrompt, "\r"},
          {"Select Option: ", "q"}});
  ASSERT_EQ(s.h.WaitForExit(), 0);
  const std::string sysop_menu = kClear + kBlank + kClear + Line("SYSOP FILES") + kBlank;
  EXPECT_NE(s.h.AllOutput().find(Asked("Select Option: ") + sysop_menu + Asked(kSysopPrompt) +
                                 sysop_menu + Asked(kSysopPrompt) + kMenuLines),
            std::string::npos);
  EXPECT_EQ(s.h.board().files.CurrentProtocolName, "LOCAL");
}

// Entered from the sysop menu (its flag set), the file base runs the sysop's
// file menu once and saves the list.
TEST(FileMenu, FromTheSysopMenuItIsTheSysopsFileMenuOnce) {
  MenuCall c;
  c.Listing("GENERAL/DIR1.BBS", {"README.TXT       1K Bytes   02-01-93  Read me"});
  c.RunAs(9, [](Board& b) {
    b.files.SysopFileMenuFlag = true;
    FileMenu(b);
  });
  c.Play({{kSysopPrompt, "l"},
          {kSysopPrompt, "1\r"},
          {"(D)ownload File or press ENTER to exit -> ", "\r"},
          {kSysopPrompt, "\r"},
          {kSysopPrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput().find("FILE MENU"), std::string::npos);
  EXPECT_EQ(c.Log(), "_3-5-93  :  THE SYSOP VIEWED FILE SECT 1\r\n");
  EXPECT_EQ(c.h.dir().Read("FILES.BBS"), c.index);
}

// D in the sysop's file menu is the DOS shell: RCTTY.BAT on the line.
TEST(FileMenu, TheSysopsFileMenuOpensTheShell) {
  MenuCall c;
  c.RunAs(9, [](Board& b) {
    b.files.SysopFileMenuFlag = true;
    FileMenu(b);
  });
  c.Play({{kSysopPrompt, "d"}, {kSysopPrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::vector<platform::ChildRequest> runs = c.h.programs().Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].command, c.h.dir().File("RCTTY.BAT"));
  EXPECT_NE(c.h.AllOutput().find("Type EXIT <CR> to return to Orbinex"), std::string::npos);
}

struct TypeCall : FileCall {
  TypeCall() {
    Entry("README.TXT", 1, 4);
    Entry("GONE.TXT", 1);
    Entry("SECRET.TXT", 4);
    std::string text;
    for (int i = 1; i <= 20; ++i)
      text += "line " + std::to_string(i) + "\r\n";
    File("GENERAL/README.TXT", text);
    File("PRIVATE/SECRET.TXT", "x\r\n");
  }
  std::string Lines(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i)
      out += Line("line " + std::to_string(i));
    return out;
  }
};

const std::string kTyped = kClear + kBlank + kBlank + kBlank;
const std::string kHow = "With (P)aging or (C)ontinuous? ";

// P pages every 16 lines; the view counts once and is logged with the path.
TEST(TypeFile, PagedTypingCountsOnceAndLogsThePath) {
  TypeCall c;
  c.RunWithList(5, [](Board& b) {
    TypeFile(b);
    EXPECT_EQ(FileAt(b, 1).AccessCount, 5);
  });
  c.Play({{"File Name: ", "readme.txt\r"},
          {kHow, "x"},
          {kHow, "p"},
          {"Press Enter To Continue OR (Q) = QUIT -> ", "\r"},
          {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), kTyped + Answered("File Name: ", "readme.txt") + Asked(kHow) +
                                 Asked(kHow) + kClear + c.Lines(1, 16) + kBlank +
                                 Asked("Press Enter To Continue OR (Q) = QUIT -> ") + kClear +
                                 c.Lines(17, 20) + kBlank + Asked(kPause));
  EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER VIEWED GENERAL/README.TXT\r\n");
}

TEST(TypeFile, ContinuousTypingHasNoPages) {
  TypeCall c;
  c.RunWithList(5, [](Board& b) { TypeFile(b); });
  c.Play({{"File Name: ", "readme.txt\r"}, {kHow, "c"}, {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), kTyped + Answered("File Name: ", "readme.txt") + Asked(kHow) + kClear +
                                 c.Lines(1, 20) + kBlank + Asked(kPause));
}

// The whole path is used, however long the section's directory is.
TEST(TypeFile, ALongPathIsShownWhole) {
  TypeCall c;
  c.Configure({"SECDESC ", "SECDESC SECTIONS/GENERAL/", "SECDESC UTILS/", "SECDESC UPLOADS/",
               "SECDESC PRIVATE/"});
  c.Entry("LONGNAME.TXT", 1);
  c.File("SECTIONS/GENERAL/LONGNAME.TXT", "the text\r\n");
  c.RunWithList(5, [](Board& b) { TypeFile(b); });
  c.Play({{"File Name: ", "longname.txt\r"}, {kHow, "c"}, {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(kClear + Line("the text")), std::string::npos);
  EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER VIEWED SECTIONS/GENERAL/LONGNAME\r\n");
}

// A typed file may be any caller's upload: its colours reach the caller, but
// nothing in it can retitle the caller's terminal or make it answer.
TEST(TypeFile, AnUploadedTextKeepsItsColoursButNotItsControlStrings) {
  TypeCall c;
  c.Entry("ART.TXT", 1);
  c.File("GENERAL/ART.TXT", "\x1b[1;31mred\x1b]0;owned\x07\x1b[6n\r\n");
  c.RunWithList(5, [](Board& b) { TypeFile(b); });
  c.Play({{"File Name: ", "art.txt\r"}, {kHow, "c"}, {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string shown = c.h.AllOutput();
  EXPECT_NE(shown.find(kClear + Line("\x1b[1;31mred")), std::string::npos);
  EXPECT_EQ(shown.find("owned"), std::string::npos);
  EXPECT_EQ(shown.find("\x1b[6n"), std::string::npos);
}

// An unlisted name and a listed file missing from disk are not available and
// count nothing; a secured file is denied. None is logged.
TEST(TypeFile, RefusalsCountAndLogNothing) {
  struct Case {
    const char* typed;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"none.txt", Line("NONE.TXT Not Available") + Asked(kPause)},
      {"gone.txt", Line("GONE.TXT Not Available") + Asked(kPause)},
      {"secret.txt", "\a\a\a" + Line("Unauthorized Action Requested - Restricted Access.") +
                         Line("SECRET.TXT Is Secured!")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    TypeCall c;
    c.RunWithList(5, [](Board& b) { TypeFile(b); });
    c.Play({{"File Name: ", std::string(k.typed) + "\r"}});
    if (k.shown.find(kPause) != std::string::npos) c.Play({{kPause, "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.h.AllOutput(), kTyped + Answered("File Name: ", k.typed) + k.shown);
    EXPECT_EQ(c.h.dir().Read("FILES.BBS"), c.index);
    EXPECT_EQ(c.Log(), "");
  }
}

}  // namespace
