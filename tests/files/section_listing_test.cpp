// The section browser and one section's listing as callers see them: the
// header box, the lines plain and in colour, the page prompt after every 16th
// line and the end prompt, the refusal of a section above the caller's level,
// and the activity-log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_browse.h"
#include "tests/files/file_call_fixture.h"

namespace {

using namespace shown;

const std::string kPagePrompt = "(D)ownload File (Q)uit - or - Press Enter To Continue  -> ";
const std::string kEndPrompt = "(D)ownload File or press ENTER to exit -> ";
const std::string kBrowsePrompt = " Select Option or Press (ENTER) To Exit: ";

std::string Box(const std::string& name) {
  return kRule + Line("                <><>  " + name + " FILES SECTION  <><>") + kRule + kBlank;
}

// Lines "FILE1.ZIP ..." to "FILEn.ZIP ...".
std::vector<std::string> Lines(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) {
    std::string name = "FILE" + std::to_string(i) + ".ZIP";
    name.resize(12, ' ');
    lines.push_back(name + "     1K Bytes   02-01-93  File number " + std::to_string(i));
  }
  return lines;
}

std::string Shown(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i)
    out += Line(lines[i]);
  return out;
}

TEST(ListSection, ShowsTheBoxTheLinesAndTheEndPromptAndLogsTheView) {
  FileCall c;
  const std::vector<std::string> lines = Lines(3);
  c.Listing("GENERAL/DIR1.BBS", lines);
  c.RunWithList(5, [](Board& b) { ListSection(b, 1); });
  c.Play({{kEndPrompt, "x"}, {kEndPrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), kClear + Box("General Files") + Shown(lines, 0, 3) + kBlank +
                                 Asked(kEndPrompt) + Asked(kEndPrompt));
  EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER VIEWED FILE SECT 1\r\n");
}

// Exactly 16 lines: the page prompt after the 16th and no end prompt.
TEST(ListSection, SixteenLinesEndWithThePagePromptAlone) {
  FileCall c;
  const std::vector<std::string> lines = Lines(16);
  c.Listing("GENERAL/DIR1.BBS", lines);
  c.RunWithList(5, [](Board& b) { ListSection(b, 1); });
  c.Play({{kPagePrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), kClear + Box("General Files") + Shown(lines, 0, 16) + kBlank +
                                 Asked(kPagePrompt) + kClear);
}

// Seventeen lines: Enter at the page prompt clears the screen and goes on
// without the header; another key asks again.
TEST(ListSection, EnterAtThePagePromptShowsTheNextPage) {
  FileCall c;
  const std::vector<std::string> lines = Lines(17);
  c.Listing("GENERAL/DIR1.BBS", lines);
  c.RunWithList(5, [](Board& b) { ListSection(b, 1); });
  c.Play({{kPagePrompt, "z"}, {kPagePrompt, "\r"}, {kEndPrompt, "q"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), kClear + Box("General Files") + Shown(lines, 0, 16) + kBlank +
                                 Asked(kPagePrompt) + Asked(kPagePrompt) + kClear +
                                 Shown(lines, 16, 17) + kBlank + Asked(kEndPrompt));
}

TEST(ListSection, QAtThePagePromptEndsTheListingStillLogged) {
  FileCall c;
  const std::vector<std::string> lines = Lines(40);
  c.Listing("GENERAL/DIR1.BBS", lines);
  c.RunWithList(5, [](Board& b) { ListSection(b, 1); });
  c.Play({{kPagePrompt, "q"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(),
            kClear + Box("General Files") + Shown(lines, 0, 16) + kBlank + Asked(kPagePrompt));
  EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER VIEWED FILE SECT 1\r\n");
}

TEST(ListSection, AMissingListingHasNoFilesAndLogsNothing) {
  FileCall c;
  c.RunWithList(5, [](Board& b) { ListSection(b, 2); });
  c.Play({{"Press Enter To Continue ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(),
            kClear + Asked("Sorry, no files are available.  Press Enter To Continue "));
  EXPECT_EQ(c.Log(), "");
}

// Readers take 79 characters of a line; an empty listing shows the box alone.
TEST(ListSection, LongLinesAreCutAndAnEmptyListingHasNoEndPrompt) {
  FileCall c;
  c.Listing("GENERAL/DIR1.BBS", {std::string(100, 'L')});
  c.Listing("UTILS/DIR2.BBS", {});
  c.RunWithList(5, [](Board& b) {
    ListSection(b, 1);
    ListSection(b, 2);
  });
  c.Play({{kEndPrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), kClear + Box("General Files") + Line(std::string(79, 'L')) + kBlank +
                                 Asked(kEndPrompt) + kClear + Box("Utilities"));
}

TEST(ListSection, AColourCallerGetsTheColumnsAndPromptsInColour) {
  FileCall c;
  c.screen_type = 2;
  const std::vector<std::string> lines = Lines(1);
  c.Listing("GENERAL/DIR1.BBS", {lines[0], "SHORT"});
  c.RunWithList(5, [](Board& b) { ListSection(b, 1); });
  c.Play({{"to exit -> ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string b = "\x1b[0;1;34;40m", cy = "\x1b[0;1;36;40m", g = "\x1b[0;1;32;40m",
                    r = "\x1b[0;1;31;40m", w = "\x1b[0;1;37;40m", y = "\x1b[0;1;33;40m";
  EXPECT_EQ(c.h.AllOutput(),
            kClear + b + kRule + r + "                <><>  " + w + "General Files FILES SECTION" +
                r + Line("  <><>") + b + kRule + kBlank + cy + "FILE1.ZIP     " + w +
                "   1K Bytes   " + g + "02-01-93  " + Line(y + "File number 1") + cy + "SHORT  " +
                w + "   " + g + "  " + Line(y) + kBlank + cy + "(" + y + "D" + cy +
                ")ownload File or press " + y + "ENTER " + cy + "to exit -> " + "\r\n");
}

// A listing's lines are anyone's text: they reach plain and colour callers
// (and the console) as a caller's message does. Colours stay; a title change,
// a clipboard write and a cursor position query do not, nor does a sequence
// that a column boundary cuts.
TEST(ListSection, ListingLinesGoOutAsStoredText) {
  const std::string hostile =
      "EVIL.ZIP\x1b[6n\x1b]0;Owned\x07      1K Bytes   02-01-93  \x1b[31mred\x1b]52;c;QUJD\x07";
  {
    FileCall c;
    c.Listing("GENERAL/DIR1.BBS", {hostile});
    c.RunWithList(5, [](Board& b) { ListSection(b, 1); });
    c.Play({{kEndPrompt, "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.h.AllOutput(), kClear + Box("General Files") +
                                   Line("EVIL.ZIP      1K Bytes   02-01-93  \x1b[31mred") + kBlank +
                                   Asked(kEndPrompt));
  }
  FileCall c;
  c.screen_type = 2;
  // Columns 1-12 end inside the title string, 39 on begins inside a colour.
  c.Listing("GENERAL/DIR1.BBS",
            {"EVIL\x1b]0;Owned\x07  1K Bytes      02-01-93  \x1b[31mred\x1b[6n"});
  c.RunWithList(5, [](Board& b) { ListSection(b, 1); });
  c.Play({{"to exit -> ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  for (const char* dropped : {"\x1b]", "\x1b[6n", "Owned"})
    EXPECT_EQ(out.find(dropped), std::string::npos) << dropped << " in " << Visible(out);
}

TEST(ListSection, AColourCallersPagePromptComesInPieces) {
  FileCall c;
  c.screen_type = 3;
  c.Listing("GENERAL/DIR1.BBS", Lines(16));
  c.RunWithList(5, [](Board& b) { ListSection(b, 1); });
  c.Play({{"to continue -> ", "q"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string cy = "\x1b[0;1;36;40m", y = "\x1b[0;1;33;40m";
  const std::string prompt = kBlank + cy + "(" + y + "D" + cy + ")ownload File - (" + y + "Q" + cy +
                             ")uit - or press " + y + "ENTER " + cy + "to continue -> \r\n";
  const std::string out = c.h.AllOutput();
  ASSERT_GE(out.size(), prompt.size());
  EXPECT_EQ(out.substr(out.size() - prompt.size()), prompt);
}

// A caller whose level reaches PRIVATE but not UPLOADS sees every section,
// chooses the uploads section and is refused there, with three bells and the
// restricted-area line; the browser then shows the list again.
TEST(BrowseSections, ASectionAboveTheCallersLevelIsRefused) {
  FileCall c;
  c.Configure({"UPLOADS 7", "PRIVATE 5"});
  c.Listing("UPLOADS/DIR3.BBS", Lines(1));
  c.RunWithList(5, [](Board& b) { BrowseSections(b); });
  c.Play({{kBrowsePrompt, "3\r"}, {kBrowsePrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string list = kClear + Line(" 1 : General Files") + Line(" 2 : Utilities") +
                           Line(" 3 : Uploads") + Line(" 4 : Private Files") + kBlank;
  EXPECT_EQ(c.h.AllOutput(), list + Answered(kBrowsePrompt, "3") +
                                 Line("Restricted Area - Access Denied!") + "\a\a\a" + list +
                                 Answered(kBrowsePrompt, ""));
  EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER RESTRICTED AREA ATTEMPT\r\n");
}

// A caller below both levels sees the open sections only, and the browser
// takes no number above them.
TEST(BrowseSections, OpensTheChosenSectionAndTakesNoHigherNumber) {
  FileCall c;
  c.Listing("UTILS/DIR2.BBS", Lines(1));
  c.RunWithList(1, [](Board& b) { BrowseSections(b); });
  c.Play(
      {{kBrowsePrompt, "3\r"}, {kBrowsePrompt, "2\r"}, {kEndPrompt, "\r"}, {kBrowsePrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string list = kClear + Line(" 1 : General Files") + Line(" 2 : Utilities") + kBlank;
  EXPECT_EQ(c.h.AllOutput(),
            list + Answered(kBrowsePrompt, "3") + Line(" Number Too Large:    2 Maximum.") +
                Answered(kBrowsePrompt, "2") + kClear + Box("Utilities") + Shown(Lines(1), 0, 1) +
                kBlank + Asked(kEndPrompt) + list + Answered(kBrowsePrompt, ""));
}

}  // namespace
