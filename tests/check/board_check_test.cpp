// The checker over a clean board, over the starter board, and over a table of
// damaged files: each damage gives exactly one finding, in the sysop's words.
#include "check/board_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/check/check_fixture.h"
#include "tests/check/damaged_files.h"
#include "tests/harness/temp_dir.h"

namespace {

using namespace check_fixture;

// Findings are compared as the text FindingLine makes of them, so wording, number and order all
// count, and a failed comparison prints the lines themselves.
std::vector<std::string> Lines(const CheckReport& report) {
  std::vector<std::string> lines;
  for (const Finding& f : report.findings)
    lines.push_back(FindingLine(f));
  return lines;
}

// The board's directory stands as DIR in the expected texts.
std::vector<std::string> InDir(std::vector<std::string> lines, const std::string& dir) {
  for (std::string& line : lines) {
    // Only DIR with its slash is a placeholder, so a name such as DIR1.BBS stays. The slash is
    // kept: with /tmp/x, DIR/SCREENS/ becomes /tmp/x/SCREENS/. The search goes on after the
    // inserted path, so a path that itself contains DIR/ is not replaced again.
    for (size_t at = line.find("DIR/"); at != std::string::npos; at = line.find("DIR/", at))
      line.replace(at, 3, dir), at += dir.size();
  }
  return lines;
}

TEST(BoardCheck, TheCleanBoardHasNoFindings) {
  TempDir dir;
  WriteCleanBoard(dir);
  const CheckReport report = CheckBoard(dir.path());
  EXPECT_EQ(Lines(report), std::vector<std::string>{});
  EXPECT_EQ(report.ExitCode(), 0);
}

TEST(BoardCheck, EachDamagedFileGivesItsOneFinding) {
  std::vector<Damage> damages = ConfigDamages();
  // begin() and end() come from two separate calls; they match because DataDamages returns the
  // same static vector each time.
  damages.insert(damages.end(), DataDamages().begin(), DataDamages().end());
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    TempDir dir;
    WriteCleanBoard(dir);
    d.damage(dir);
    const CheckReport report = CheckBoard(dir.path());
    EXPECT_EQ(Lines(report), InDir(d.findings, dir.path()));
    EXPECT_EQ(report.ExitCode(), d.findings.empty() ? 0 : 1);
  }
}

TEST(BoardCheck, TheStarterBoardIsClean) {
  const CheckReport report = CheckBoard(ORBINEX_BOARD_DIR);
  EXPECT_EQ(Lines(report), std::vector<std::string>{});
  EXPECT_EQ(report.ExitCode(), 0);
}

TEST(BoardCheck, ABoardThatCannotBeReadIsSaidSo) {
  TempDir empty;
  CheckReport report = CheckBoard(empty.path());
  EXPECT_EQ(Lines(report),
            std::vector<std::string>{"ORBI.CNF: missing: without it the board does not start"});
  // One finding gives 2 here, not 1: a board that cannot be read in full has its own exit code.
  EXPECT_EQ(report.ExitCode(), 2);

  report = CheckBoard(empty.File("nowhere"));
  EXPECT_EQ(Lines(report), std::vector<std::string>{empty.File("nowhere") + ": no such directory"});
  EXPECT_EQ(report.ExitCode(), 2);

  TempDir users_dir;
  WriteCleanBoard(users_dir);
  // The file has to go first, since a directory cannot be created where a file of that name
  // stands.
  std::filesystem::remove(users_dir.File("USERS/USERIDS.BBS"));
  std::filesystem::create_directory(users_dir.File("USERS/USERIDS.BBS"));
  report = CheckBoard(users_dir.path());
  // ASSERT ends the test on an empty list, before findings[0] is read.
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(FindingLine(report.findings[0]),
            "USERS\\USERIDS.BBS: cannot be read: it is not a file (" +
                users_dir.File("USERS/USERIDS.BBS") + ")");
  EXPECT_EQ(report.ExitCode(), 2);
}

}  // namespace
