// Thinning BOARDREC.BBS: which lines go, that the rest stay byte for byte and
// in order, and that the log is never lost on the way.
#include "sysop/log_thinning.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/core/bare_board.h"

namespace {

// A line's kind is its first character: star, underscore or dot. The empty line has no kind and
// must survive all three trims. The line over 80 columns must not be cut or split, and the last
// line is a bare dot, which still counts as a dot line.
const std::string kLog =
    "* LOG *  :  ANN LEE................... ON: 3-5-93 9:7       OFF: 3-5-93 9:41\r\n"
    "_3-5-93  :  ANN LEE VIEWED THE BULLETINS\r\n"
    ".ANN LEE  LEFT A COMMENT [ 3-5-93 9:20 ]\r\n"
    ".  hello sysop\r\n"
    "\r\n"
    "* LOG *  :  BOB................................ a line longer than the log's 80 columns\r\n"
    "_3-5-93  :  BOB LOOKED FOR ZIP\r\n"
    ".\r\n";

TEST(TrimActivityLog, DropsTheLinesOfOneKindAndKeepsTheRestWholeAndInOrder) {
  const struct {
    char kind;
    std::string left;
  } cases[] = {
      {'*',
       "_3-5-93  :  ANN LEE VIEWED THE BULLETINS\r\n"
       ".ANN LEE  LEFT A COMMENT [ 3-5-93 9:20 ]\r\n"
       ".  hello sysop\r\n"
       "\r\n"
       "_3-5-93  :  BOB LOOKED FOR ZIP\r\n"
       ".\r\n"},
      {'_',
       "* LOG *  :  ANN LEE................... ON: 3-5-93 9:7       OFF: 3-5-93 9:41\r\n"
       ".ANN LEE  LEFT A COMMENT [ 3-5-93 9:20 ]\r\n"
       ".  hello sysop\r\n"
       "\r\n"
       "* LOG *  :  BOB................................ a line longer than the log's 80 "
       "columns\r\n"
       ".\r\n"},
      {'.',
       "* LOG *  :  ANN LEE................... ON: 3-5-93 9:7       OFF: 3-5-93 9:41\r\n"
       "_3-5-93  :  ANN LEE VIEWED THE BULLETINS\r\n"
       "\r\n"
       "* LOG *  :  BOB................................ a line longer than the log's 80 "
       "columns\r\n"
       "_3-5-93  :  BOB LOOKED FOR ZIP\r\n"},
  };
  for (const auto& c : cases) {
    BareBoard b;
    b.dir.Write("BOARDREC.BBS", kLog);
    TrimActivityLog(b.board, c.kind);
    EXPECT_EQ(b.dir.Read("BOARDREC.BBS"), c.left) << c.kind;
    // The thinned log is built in this temporary file, so none may be left once the trim is done.
    EXPECT_FALSE(b.dir.Exists("TEMP.BBS")) << c.kind;
  }
}

TEST(TrimActivityLog, ALineEndedByLineFeedAloneIsKeptAsADosLine) {
  BareBoard b;
  // The last line has no line end at all, yet it is kept and gains CR LF like the one before it.
  b.dir.Write("BOARDREC.BBS", "* LOG *\n_KEPT\n.KEPT TOO");
  TrimActivityLog(b.board, '*');
  EXPECT_EQ(b.dir.Read("BOARDREC.BBS"), "_KEPT\r\n.KEPT TOO\r\n");
}

TEST(TrimActivityLog, WorksInTheUserDirectoryAndOverAnOldTemporaryFile) {
  BareBoard b;
  b.board.config.USERDRV = "USERS/";
  b.dir.Write("USERS/BOARDREC.BBS", kLog);
  // A stale temporary file must be overwritten and not appended to, or its text would turn up in
  // the new log.
  b.dir.Write("USERS/TEMP.BBS", "left by a crash\r\n");
  TrimActivityLog(b.board, '.');
  EXPECT_EQ(b.dir.Read("USERS/BOARDREC.BBS").find(".ANN LEE"), std::string::npos);
  EXPECT_EQ(b.dir.Read("USERS/BOARDREC.BBS").find("left by a crash"), std::string::npos);
  EXPECT_FALSE(b.dir.Exists("USERS/TEMP.BBS"));
  // The thinned log holds callers' names and comments: owner-only.
  struct stat st {};
  ASSERT_EQ(stat(b.dir.File("USERS/BOARDREC.BBS").c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type; 0600 is read and write for the
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(TrimActivityLog, AMissingLogStaysMissing) {
  BareBoard b;
  // A missing log is no error: the call returns normally and creates neither the log nor the
  // temporary file.
  TrimActivityLog(b.board, '*');
  EXPECT_FALSE(b.dir.Exists("BOARDREC.BBS"));
  EXPECT_FALSE(b.dir.Exists("TEMP.BBS"));
}

// The copy that cannot be made stops the program with the log as it was.
TEST(TrimActivityLog, ACopyThatCannotBeMadeLeavesTheLogAsItWas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BareBoard b;
  b.dir.Write("BOARDREC.BBS", kLog);
  // Writing a file below TEMP.BBS makes a directory of that name, so a file cannot be created
  // there, not even by root, whom file permissions would not stop.
  b.dir.Write("TEMP.BBS/IN THE WAY", "");
  EXPECT_EXIT(TrimActivityLog(b.board, '*'), ::testing::ExitedWithCode(2),
              "could not create .*TEMP.BBS");
  EXPECT_EQ(b.dir.Read("BOARDREC.BBS"), kLog);
}

}  // namespace
