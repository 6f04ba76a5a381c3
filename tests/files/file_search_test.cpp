// The searches as callers see them: the keyword search over every visible
// section, the new-files search by the files' disk dates, the typed date, and
// the where-is lookup.
#include "files/file_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock_time.h"
#include "files/file_menu.h"
#include "tests/files/file_call_fixture.h"

namespace {

using namespace shown;

const std::string kSectionPrompt = "(D)ownload File (Q)uit -or - Press Enter To Continue  -> ";
const std::string kPause = "Press Enter To Continue ";

std::string Searching(int n) {
  return Line("Searching File Section #" + std::to_string(n)) + kBlank;
}

const std::string kReadme =
    "README.TXT       1K Bytes   02-01-93  Read me first: how the board works";
const std::string kTool = "TOOL.ZIP         4K Bytes   02-10-93  A zipped tool for the sysop";
const std::string kUpload = "NEWUP.ZIP        1K Bytes   03-01-93  Just uploaded";
const std::string kSecret = "SECRET.TXT       1K Bytes   03-01-93  Sysop eyes only";

struct SearchCall : FileCall {
  SearchCall() {
    Listing("GENERAL/DIR1.BBS", {kReadme, "a note in lower case, no name"});
    Listing("UTILS/DIR2.BBS", {kTool});
    Listing("UPLOADS/DIR3.BBS", {kUpload});
    Listing("PRIVATE/DIR4.BBS", {kSecret});
  }
};

TEST(KeywordSearch, EveryVisibleSectionIsSearchedAndEachWithMatchesAsks) {
  SearchCall c;
  c.RunWithList(5, [](Board& b) { KeywordSearch(b, "K"); });
  c.Play({{kSectionPrompt, "\r"},
          {kSectionPrompt, "x"},
          {kSectionPrompt, "\r"},
          {kSectionPrompt, "\r"},
          {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // "K" is in every line the board writes ("K Bytes"); level 5 reaches the
  // uploads section but not the private one.
  EXPECT_EQ(c.h.AllOutput(), Searching(1) + Line(kReadme) + kBlank + Asked(kSectionPrompt) +
                                 kBlank + Searching(2) + Line(kTool) + kBlank +
                                 Asked(kSectionPrompt) + Asked(kSectionPrompt) + kBlank +
                                 Searching(3) + Line(kUpload) + kBlank + Asked(kSectionPrompt) +
                                 kBlank + Asked(kPause));
}

TEST(KeywordSearch, QAtASectionPromptEndsTheSearch) {
  SearchCall c;
  c.RunWithList(9, [](Board& b) { KeywordSearch(b, "K"); });
  c.Play({{kSectionPrompt, "q"}, {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(),
            Searching(1) + Line(kReadme) + kBlank + Asked(kSectionPrompt) + Asked(kPause));
}

// An empty keyword matches nothing, but every named section is announced;
// an unnamed one is searched without its heading.
TEST(KeywordSearch, AnEmptyKeywordFindsNothing) {
  SearchCall c;
  c.Configure({"FLDESCR ", "FLDESCR General Files", "FLDESCR ", "FLDESCR Uploads",
               "FLDESCR Private Files"});
  c.RunWithList(9, [](Board& b) { KeywordSearch(b, ""); });
  c.Play({{kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Searching(1) + kBlank + Searching(3) + Searching(4) + Asked(kPause));
}

// Below UPLOADS and PRIVATE only sections 1 and 2 are searched, even with
// section 2's listing missing; a missing private listing ends a search.
TEST(KeywordSearch, HiddenSectionsStayHiddenAndAMissingPrivateListingEndsIt) {
  SearchCall c;
  c.h.dir().Write("UTILS/DIR2.BBS", "");
  std::remove(c.h.dir().File("UTILS/DIR2.BBS").c_str());
  c.RunWithList(1, [](Board& b) { KeywordSearch(b, "SECRET"); });
  c.Play({{kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Searching(1) + Searching(2) + Asked(kPause));

  SearchCall sysop;
  std::remove(sysop.h.dir().File("PRIVATE/DIR4.BBS").c_str());
  sysop.RunWithList(9, [](Board& b) { KeywordSearch(b, "ZZZ"); });
  sysop.Play({{kPause, "\r"}});
  ASSERT_EQ(sysop.h.WaitForExit(), 0);
  EXPECT_EQ(sysop.h.AllOutput(), Searching(1) + Searching(2) + Searching(3) + Searching(4) +
                                     Line("End Of Search") + Asked(kPause));
}

// The keyword is upper-cased and the test counts case: a lower-case keyword
// finds an upper-case name but never a description typed in lower case.
TEST(KeywordSearch, TheFileMenusKeywordIsUpperCased) {
  SearchCall c;
  c.RunWithList(1, [](Board& b) {
    b.call.ExpertMode = true;
    FileMenu(b);
  });
  c.Play({{"Select Option: ", "K"},
          {"Keyword or String: ", "readme\r"},
          {kSectionPrompt, "\r"},
          {kPause, "\r"},
          {"Select Option: ", "K"},
          {"Keyword or String: ", "lower\r"},
          {kPause, "\r"},
          {"Select Option: ", "Q"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  EXPECT_NE(out.find(Answered("Keyword or String: ", "readme") + kClear + Searching(1) +
                     Line(kReadme) + kBlank + Asked(kSectionPrompt)),
            std::string::npos);
  EXPECT_NE(out.find(Answered("Keyword or String: ", "lower") + kClear + Searching(1) +
                     Searching(2) + Asked(kPause)),
            std::string::npos);
}

struct NewFilesCall : FileCall {
  NewFilesCall() {
    Listing("GENERAL/DIR1.BBS", {"OLD.TXT   ...", "ON.TXT", "NEW.TXT", "GONE.TXT", "NODOT"});
    File("GENERAL/OLD.TXT", "o", platform::PackDosStamp(1993, 1, 31, 23, 0, 0));
    File("GENERAL/ON.TXT", "o", platform::PackDosStamp(1993, 2, 1, 0, 0, 0));
    File("GENERAL/NEW.TXT", "n", platform::PackDosStamp(1993, 2, 2, 8, 0, 0));
    File("GENERAL/NODOT", "n", platform::PackDosStamp(1993, 3, 2, 8, 0, 0));
  }
};

// Shown: a line with a dot whose named file is on disk and dated after the
// threshold; not the file dated on the threshold day, nor a listed file
// missing from disk, nor a line without a dot.
TEST(NewFilesSearch, ShowsFilesDatedAfterTheThresholdDay) {
  NewFilesCall c;
  c.RunWithList(1, [](Board& b) { NewFilesSearch(b, DayNumber(2, 1, 1993)); });
  c.Play({{kSectionPrompt, "\r"}, {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), kClear + Searching(1) + Line("NEW.TXT") + kBlank +
                                 Asked(kSectionPrompt) + kBlank + Searching(2) + Asked(kPause));
}

TEST(AskSearchDate, TheTypedDateIsTheThreshold) {
  NewFilesCall c;
  c.RunWithList(1, [](Board& b) { AskSearchDate(b); });
  c.Play({{"Date: ", "01-31-93\r"}, {kSectionPrompt, "\r"}, {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Line("Enter the date in MM-DD-YR format (e.g. 03-24-89)") +
                                 Answered("Date: ", "01-31-93") + kClear + Searching(1) +
                                 Line("ON.TXT") + Line("NEW.TXT") + kBlank + Asked(kSectionPrompt) +
                                 kBlank + Searching(2) + Asked(kPause));
}

TEST(SearchDateDay, MonthDayAndYearByTheirCharacters) {
  struct Case {
    const char* typed;
    uint16_t day;
  };
  const std::vector<Case> cases = {
      {"03-24-89", DayNumber(3, 24, 1989)},
      {"12-05-93", DayNumber(12, 5, 1993)},  // a day with a leading zero
      {"02-29-92", DayNumber(2, 29, 1992)},
      {"12-31-99", DayNumber(12, 31, 1999)},
      {"01-01-72", 0},
      {"06-15-26", DayNumber(6, 15, 2026)},  // years before 1972 are this century's
      {"01-01-05", DayNumber(1, 1, 2005)},
      {"3-24-89", 0},   // "3-" is no month
      {"00-10-93", 0},  // impossible dates: every file is new
      {"13-01-93", 0},
      {"02-30-93", 0},
      {"02-29-93", 0},
      {"04-00-93", 0},
      {"", 0},
      {"XX-YY-ZZ", 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(SearchDateDay(k.typed), k.day) << '"' << k.typed << '"';
}

struct WhereCall : FileCall {
  WhereCall() {
    Entry("TOOL.ZIP", 2);
    Entry("SECRET.TXT", 4);
  }
};

TEST(WhereIsFile, NamesTheSectionOfAListedFileAndLogsTheLookUp) {
  WhereCall c;
  c.RunWithList(5, [](Board& b) { WhereIsFile(b); });
  c.Play({{"File Name: ", "tool.zip\r"}, {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(),
            kClear + kBlank + kBlank + kBlank + Answered("File Name: ", "tool.zip") + kBlank +
                "TOOL.ZIP Is In File Section < 2 >" + kBlank + kBlank + Asked(kPause));
  EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER LOOKED FOR TOOL.ZIP\r\n");
}

TEST(WhereIsFile, AnUnlistedNameIsNotAvailableAndYClearsTheScreen) {
  WhereCall c;
  c.RunWithList(5, [](Board& b) { WhereIsFile(b); });
  c.Play({{"File Name: ", "none.zip\r"}, {kPause, "y"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), kClear + kBlank + kBlank + kBlank +
                                 Answered("File Name: ", "none.zip") +
                                 Line("NONE.ZIP Not Available") + Asked(kPause) + kClear);
  EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER LOOKED FOR NONE.ZIP\r\n");
}

TEST(WhereIsFile, ASecuredFileIsDeniedAndNotLogged) {
  WhereCall c;
  c.RunWithList(5, [](Board& b) { WhereIsFile(b); });
  c.Play({{"File Name: ", "secret.txt\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), kClear + kBlank + kBlank + kBlank +
                                 Answered("File Name: ", "secret.txt") + kBlank + "\a\a\a" +
                                 Line("Unauthorized Action Requested - Restricted Access.") +
                                 Line("SECRET.TXT is secured"));
  EXPECT_GE(c.h.clock().MonotonicMs(), 5000u);
  EXPECT_EQ(c.Log(), "");
}

}  // namespace
