// The section rules: which sections a caller sees, which files are secured,
// the file-name rules and prompt, the section list and the section prompt.
#include "files/file_sections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/terminal_output.h"
#include "files/file_names.h"
#include "tests/core/bare_board.h"
#include "tests/files/file_call_fixture.h"

namespace {

using namespace shown;

// These tests check the section rules in two ways. SectionBoard sets up five sections with uploads
// at 4 (level 3) and private at 5 (level 7), and its tests change the config, the entries or the
// caller's level in place and then call a rule directly. The prompt and list tests run a scripted
// call through FileCall instead, and most compare the whole output, so an extra prompt or blank
// line fails them.
struct SectionBoard : BareBoard {
  SectionBoard() {
    board.config.TOTFILE = 5;
    board.config.UploadsSection = 4;
    board.config.PrivateSection = 5;
    board.config.UPLOADS = 3;
    board.config.PRIVATE = 7;
  }
};

TEST(HighestVisibleSection, ByLevelAgainstUploadsAndPrivate) {
  struct Case {
    uint8_t uploads, priv, level;
    int highest;
  };
  // A level below both thresholds stops just before the uploads section (4 - 1 = 3), one that
  // reaches UPLOADS stops just before the private section (5 - 1 = 4), and one that reaches
  // PRIVATE sees all of TOTFILE, 5. Reaching a threshold exactly is enough, as levels 3 and 7
  // show.
  const std::vector<Case> cases = {
      {3, 7, 1, 3},
      {3, 7, 3, 4},
      {3, 7, 6, 4},
      {3, 7, 7, 5},
      {3, 7, 255, 5},
      // PRIVATE is tested first: a level that reaches it but not UPLOADS.
      {7, 3, 4, 5},
  };
  for (const Case& k : cases) {
    SectionBoard b;
    b.board.config.UPLOADS = k.uploads;
    b.board.config.PRIVATE = k.priv;
    b.board.call.AccessLevel = k.level;
    EXPECT_EQ(HighestVisibleSection(b.board), k.highest) << "level " << int(k.level);
  }
  // Too few sections see none; the tables hold 20.
  SectionBoard small;
  small.board.config.TOTFILE = 1;
  small.board.call.AccessLevel = 1;
  EXPECT_EQ(HighestVisibleSection(small.board), 0);
  small.board.config.TOTFILE = 40;
  // Level 9 reaches PRIVATE, so the answer would be TOTFILE, 40, without the limit of 20.
  small.board.call.AccessLevel = 9;
  EXPECT_EQ(HighestVisibleSection(small.board), 20);
}

TEST(IsSecuredFile, ByTheEntrysSectionAndTheCallersLevel) {
  SectionBoard b;
  b.board.files.list.entries.clear();
  const std::vector<std::pair<std::string, uint8_t>> entries = {
      {"OPEN.ZIP", 1}, {"UP.ZIP", 4}, {"PRIV.ZIP", 5}, {"HIGH.ZIP", 9}};
  for (const auto& [name, section] : entries) {
    FileEntry e;
    e.Name = name;
    e.Section = section;
    b.board.files.list.entries.push_back(e);
  }
  struct Case {
    uint8_t level;
    bool open, up, priv, high, unlisted;
  };
  // Level 3 opens the uploads entry but not the private one, and level 7 opens both. A name with
  // no entry counts as secured even at level 7, so the rule refuses what it cannot look up.
  const std::vector<Case> cases = {
      {1, false, true, true, false, true},
      {3, false, false, true, false, true},
      {7, false, false, false, false, true},
  };
  for (const Case& k : cases) {
    b.board.call.AccessLevel = k.level;
    SCOPED_TRACE("level " + std::to_string(k.level));
    EXPECT_EQ(IsSecuredFile(b.board, "OPEN.ZIP"), k.open);
    EXPECT_EQ(IsSecuredFile(b.board, "UP.ZIP"), k.up);
    EXPECT_EQ(IsSecuredFile(b.board, "PRIV.ZIP"), k.priv);
    EXPECT_EQ(IsSecuredFile(b.board, "HIGH.ZIP"), k.high);  // above TOTFILE
    EXPECT_EQ(IsSecuredFile(b.board, "NONE.ZIP"), k.unlisted);
  }
}

TEST(FileInSection, OpensTheSectionsFileIgnoringTrailingBlanks) {
  SectionBoard b;
  // SECDESC holds a directory prefix with its slash, and the file name follows it directly.
  b.board.config.SECDESC[2] = "UTILS/";
  b.dir.Write("UTILS/TOOL.ZIP", "PK");
  EXPECT_TRUE(FileInSection(b.board, "TOOL.ZIP", 2));
  EXPECT_TRUE(FileInSection(b.board, "TOOL.ZIP    ", 2));
  EXPECT_FALSE(FileInSection(b.board, "TOOL.ZIP", 1));
  EXPECT_FALSE(FileInSection(b.board, "", 2));
  // A name of blanks is empty once trimmed, which would leave only the directory's own path to
  // open.
  EXPECT_FALSE(FileInSection(b.board, "            ", 2));
  EXPECT_FALSE(FileInSection(b.board, "TOOL.ZIP", 21));  // no such section
  // A directory of that name is no file.
  b.dir.Write("UTILS/SUB/X", "");
  EXPECT_FALSE(FileInSection(b.board, "SUB", 2));
}

TEST(IsDownloadable, ListedPresentAndNotSecured) {
  SectionBoard b;
  b.board.config.SECDESC[1] = "A/";
  b.board.config.SECDESC[5] = "P/";
  b.dir.Write("A/HERE.ZIP", "x");
  b.dir.Write("A/LOOSE.ZIP", "x");
  b.dir.Write("P/SECRET.ZIP", "x");
  // LOOSE.ZIP is left out of the entries on purpose: it is on disk, so only the missing entry can
  // refuse it.
  for (const auto& [name, section] : std::vector<std::pair<std::string, uint8_t>>{
           {"HERE.ZIP", 1}, {"GONE.ZIP", 1}, {"SECRET.ZIP", 5}}) {
    FileEntry e;
    e.Name = name;
    e.Section = section;
    b.board.files.list.entries.push_back(e);
  }
  b.board.call.AccessLevel = 1;
  EXPECT_TRUE(IsDownloadable(b.board, "HERE.ZIP"));
  EXPECT_FALSE(IsDownloadable(b.board, "GONE.ZIP"));    // not on disk
  EXPECT_FALSE(IsDownloadable(b.board, "LOOSE.ZIP"));   // not listed
  EXPECT_FALSE(IsDownloadable(b.board, "SECRET.ZIP"));  // secured
  // Only the level changes here, which shows that the refusal of SECRET.ZIP above came from its
  // section and not from the disk or the list.
  b.board.call.AccessLevel = 7;
  EXPECT_TRUE(IsDownloadable(b.board, "SECRET.ZIP"));
}

TEST(IsValidFileName, TheNameRules) {
  struct Case {
    const char* name;
    bool valid;
  };
  // A valid name has one to eight characters, then at most one dot with up to three more. Blanks,
  // slashes, backslashes and wildcards are refused.
  const std::vector<Case> cases = {
      {"A", true},          {"ABCDEFGH.ZIP", true},
      {"ABCDEFGH", true},   {"README.", true},  // a dot with no extension
      {"A-B_C.7Z", true},   {"12345678.123", true},
      {".ZIP", false},      {"ABCDEFGHI.ZIP", false},  // nine before the dot
      {"ABCDEFGHI", false},                            // nine without a dot
      {"A.B.C", false},     {"A.ZIPX", false},
      {"A B.ZIP", false},   {"A/B", false},
      {"A\\B", false},      {"*.ZIP", false},
      {"a.zip", false},  // the prompt upper-cases first
      {"", false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(IsValidFileName(k.name), k.valid) << '"' << k.name << '"';
}

TEST(AskFileName, AsksAgainUntilAValidOrEmptyNameAndUpperCasesIt) {
  FileCall c;
  std::vector<std::string> names;
  c.RunAs(5, [&names](Board& b) {
    // The first call uses up three answers, since the two bad names are refused inside it; the
    // second call gets the bare Enter.
    for (int i = 0; i < 2; ++i)
      names.push_back(AskFileName(b));
  });
  c.Play({{"File Name: ", ".zip\r"},
          {"File Name: ", "two..dots\r"},
          {"File Name: ", "readme.txt\r"},
          {"File Name: ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"README.TXT", ""}));
  // A refused name brings no message, only the prompt again. The echo keeps the caller's lower
  // case; only the returned name is upper-cased.
  EXPECT_EQ(c.h.AllOutput(),
            Answered("File Name: ", ".zip") + Answered("File Name: ", "two..dots") +
                Answered("File Name: ", "readme.txt") + Answered("File Name: ", ""));
}

TEST(AskFileName, TheCarrierLostEndsItEmpty) {
  FileCall c;
  std::string name = "unset";
  c.RunAs(5, [&name](Board& b) { name = AskFileName(b); });
  // No Enter follows, so the carrier drops with half a name typed, and that text must not be
  // returned. The starting value "unset" proves that the call did return.
  c.Play({{"File Name: ", "a b"}});
  c.h.modem().SetCarrier(false);
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(name, "");
}

// A caller below UPLOADS and PRIVATE sees the open sections with a name; the
// prompt still takes any number up to TOTFILE, and "?" shows the list again.
TEST(AskSection, ListsTheVisibleNamedSectionsAndTakesAnyNumber) {
  FileCall c;
  // The first FLDESCR line belongs to section 0, so General Files is section 1 and section 2 has a
  // blank name.
  c.Configure({"FLDESCR ", "FLDESCR General Files", "FLDESCR ", "FLDESCR Uploads",
               "FLDESCR Private Files"});
  std::vector<int> answers;
  c.RunAs(1, [&answers](Board& b) {
    // Three calls take four answers, because "?" is handled inside the first one.
    for (int i = 0; i < 3; ++i)
      answers.push_back(AskSection(b));
  });
  c.Play({{"Which Section? ", "?\r"},
          {"Which Section? ", "4\r"},
          {"Which Section? ", "2\r"},
          {"Which Section? ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // Section 4 is above what level 1 sees and section 2 has no name, yet both are accepted, so
  // callers of AskSection must check access themselves. Enter alone gives 0.
  EXPECT_EQ(answers, (std::vector<int>{4, 2, 0}));
  const std::string list = kClear + Line(" 1 : General Files") + kBlank;
  EXPECT_EQ(c.h.AllOutput(),
            list + Answered("Which Section? ", "?") + list + Answered("Which Section? ", "4") +
                list + Answered("Which Section? ", "2") + list + Answered("Which Section? ", ""));
}

TEST(ShowSectionList, AColourCallerGetsNumberColonAndNameInTheirColours) {
  FileCall c;
  c.screen_type = 2;
  c.RunAs(9, [](Board& b) { ShowSectionList(b); });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // Bright yellow, green and cyan on black, each sequence resetting the earlier attributes first.
  const std::string y = "\x1b[0;1;33;40m", g = "\x1b[0;1;32;40m", cy = "\x1b[0;1;36;40m";
  std::string expected = kClear + cy;
  int n = 0;
  for (const char* name : {"General Files", "Utilities", "Uploads", "Private Files"})
    expected += Line(y + " " + std::to_string(++n) + " " + g + ": " + cy + name);
  EXPECT_EQ(c.h.AllOutput(), expected);
}

TEST(ShowSectionList, SectionsTenAndAboveTakeBothColumns) {
  FileCall c;
  std::vector<std::string> lines = {"TOTFILE 12", "FLDESCR "};
  for (int n = 1; n <= 12; ++n)
    lines.push_back("FLDESCR S" + std::to_string(n));
  c.Configure(lines);
  c.RunAs(9, [](Board& b) { ShowSectionList(b); });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  // One-digit numbers are padded to two columns, which keeps the colons aligned from 9 to 10.
  EXPECT_NE(out.find(Line(" 9 : S9") + Line("10 : S10") + Line("11 : S11") + Line("12 : S12")),
            std::string::npos);
}

}  // namespace
