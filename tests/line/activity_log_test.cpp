// BOARDREC.BBS lines as WriteLog appends them: every kind, the date field,
// the item and line cuts.
#include "line/activity_log.h"

#include <gtest/gtest.h>

#include <string>

#include "core/board.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/harness/temp_dir.h"

namespace {

// A board with no caller's session around it: just the call fields WriteLog and TakeComment print,
// a clock standing at the logon stamp's minute, and a directory for the log.
struct BareBoard {
  BareBoard() : board({clock, screen, keyboard, machine, printer}, dir.path()) {
    clock.SetRunning(true);
    board.config.USERDRV = "LOGS/";
    // Writing a file here makes the LOGS directory, without which the log could not be created.
    dir.Write("LOGS/.keep", "");
    board.call.CallerName = "JOHN SMITH";
    board.call.LogonStamp = "3-5-93 9:7";
    board.files.CurrentProtocolName = "ZMODEM";
  }
  // The sysop's typing, one key whenever the board's clock moves on and the
  // keyboard buffer is empty (the buffer holds only a few keys).
  void Type(std::string_view text) {
    // Calling Type again only adds to the text; the listener is registered once, or two of them
    // would feed keys from the same position.
    typed.append(text);
    if (!listening) {
      listening = true;
      // The listener holds this object's address, so a board that has been typed on must stay
      // where it is.
      clock.AddAdvanceListener([this](uint64_t) {
        // At most one key goes in per clock step, and only into an empty buffer, so long texts
        // lose nothing.
        if (next < typed.size() && !keyboard.KeyWaiting()) {
          keyboard.Push(static_cast<uint8_t>(typed[next++]), 0);
        }
      });
    }
  }
  std::string typed;
  // The index of the next key to push; keys before it have been handed to the keyboard.
  size_t next = 0;
  bool listening = false;
  std::string Log() const { return dir.Read("LOGS/BOARDREC.BBS"); }
  TempDir dir;
  platform::VirtualClock clock{{1993, 3, 5, 5, 9, 7, 0, 0}};
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  // Declared last because its constructor is given the members above, which must exist by then.
  Board board;
};

struct KindCase {
  int kind;
  const char* item;
  const char* line;
};

// Kinds 4, 7 and 22 have no text of their own and still write a line, an empty one, even when an
// item is given. Kind 2 has a different layout and its own tests below.
const KindCase kKindCases[] = {
    {1, "GAME.ZIP", "_3-5-93  :  JOHN SMITH UPLOADED GAME.ZIP - ZMODEM"},
    {3, "A.ZIP B.ZIP", "_3-5-93  :  JOHN SMITH DOWNLOADED A.ZIP B.ZIP - ZMODEM"},
    {5, "THE BULLETINS", "_3-5-93  :  JOHN SMITH VIEWED THE BULLETINS"},
    {6, "", "_3-5-93  :  JOHN SMITH RESTRICTED AREA ATTEMPT"},
    {8, "", "_3-5-93  :  JOHN SMITH ENTERED MESSAGE(S)"},
    {10, "", "_3-5-93  :  JOHN SMITH ATTEMPTED TO PAGE THE SYSOP"},
    {11, "", "_3-5-93  :  JOHN SMITH LEFT A COMMENT"},
    {13, "MODEM", "_3-5-93  :  JOHN SMITH LOOKED FOR MODEM"},
    {19, "USERLOG", "_3-5-93  :  JOHN SMITH CHECKED USERLOG"},
    {20, "192.0.2.7", "_3-5-93  :  JOHN SMITH WRONG PASSWORD FROM 192.0.2.7"},
    {21, "192.0.2.7", "_3-5-93  :  JOHN SMITH LOG-ON REFUSED FROM 192.0.2.7"},
    {4, "ANYTHING", ""},
    {7, "", ""},
    {22, "X", ""},
};

TEST(WriteLog, WritesTheLineOfEveryKind) {
  for (const KindCase& c : kKindCases) {
    // A new board for each kind keeps the log down to the one line under test.
    BareBoard b;
    WriteLog(b.board, c.kind, c.item);
    EXPECT_EQ(b.Log(), std::string(c.line) + "\r\n") << "kind " << c.kind;
  }
}

// A log that cannot be created (its directory is missing) stops the program
// with the file-error report instead of losing the line quietly.
TEST(WriteLogDeathTest, AMissingLogDirectoryIsTheFileErrorStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BareBoard b;
  b.board.config.USERDRV = "GONE/";
  // The exit happens in a child process, so the same board can be used again for TakeComment.
  EXPECT_EXIT(WriteLog(b.board, 10, ""), ::testing::ExitedWithCode(2),
              "orbinex: file error: could not create .*GONE/BOARDREC\\.BBS");
  EXPECT_EXIT(TakeComment(b.board), ::testing::ExitedWithCode(2),
              "orbinex: file error: could not create .*GONE/BOARDREC\\.BBS");
}

TEST(WriteLog, AppendsToTheFileAndCreatesItWhenMissing) {
  BareBoard b;
  EXPECT_FALSE(b.dir.Exists("LOGS/BOARDREC.BBS"));
  WriteLog(b.board, 8, "");
  WriteLog(b.board, 19, "USER LISTING");
  EXPECT_EQ(b.Log(),
            "_3-5-93  :  JOHN SMITH ENTERED MESSAGE(S)\r\n"
            "_3-5-93  :  JOHN SMITH CHECKED USER LISTING\r\n");
}

// The date is what stands before the stamp's first blank, padded or cut to eight characters:
// "3-5-93" gains two blanks, "12-15-1993" becomes "12-15-19". A stamp without a blank gives an
// empty field with no padding at all.
TEST(WriteLog, BuildsTheDateFieldFromTheLogonStamp) {
  const struct {
    const char* stamp;
    const char* line;
  } cases[] = {
      {"3-5-93 9:7", "_3-5-93  :  JOHN SMITH ENTERED MESSAGE(S)"},
      {"3-15-93 9:7", "_3-15-93 :  JOHN SMITH ENTERED MESSAGE(S)"},
      {"12-15-93 9:7", "_12-15-93:  JOHN SMITH ENTERED MESSAGE(S)"},
      {"12-15-1993 9:7", "_12-15-19:  JOHN SMITH ENTERED MESSAGE(S)"},
      {"1-1-9 0:0", "_1-1-9   :  JOHN SMITH ENTERED MESSAGE(S)"},
      {"NOBLANK", "_:  JOHN SMITH ENTERED MESSAGE(S)"},
      {"", "_:  JOHN SMITH ENTERED MESSAGE(S)"},
  };
  for (const auto& c : cases) {
    BareBoard b;
    b.board.call.LogonStamp = c.stamp;
    WriteLog(b.board, 8, "");
    EXPECT_EQ(b.Log(), std::string(c.line) + "\r\n") << c.stamp;
  }
}

// The item has 30 characters; Z1234 is dropped and the line ends with Y.
TEST(WriteLog, WritesTheFirstTwentyFiveCharactersOfTheItem) {
  BareBoard b;
  WriteLog(b.board, 5, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
  EXPECT_EQ(b.Log(), "_3-5-93  :  JOHN SMITH VIEWED ABCDEFGHIJKLMNOPQRSTUVWXY\r\n");
}

// The item is exactly 25 characters, so only the line's own limit acts here. Of the 90 characters
// the last ten go, leaving "YMOD" of the protocol's name, and CR LF follows the 80.
TEST(WriteLog, CutsALongLineToEightyCharacters) {
  BareBoard b;
  b.board.call.CallerName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  b.board.files.CurrentProtocolName = "YMODEM-BATCH12";
  WriteLog(b.board, 1, "FILENAME-ONE-TWO-THREE-45");
  const std::string full =
      "_3-5-93  :  ABCDEFGHIJKLMNOPQRSTUVWXYZ UPLOADED FILENAME-ONE-TWO-THREE-45 - YMODEM-BATCH12";
  ASSERT_EQ(full.size(), 90u);
  EXPECT_EQ(b.Log(), full.substr(0, 80) + "\r\n");
}

// The name is filled with dots to 26 characters and the logon stamp with blanks to 17. The OFF
// time is read from the clock, and the item does not appear.
TEST(WriteLog, WritesTheLogOnLogOffLineWithDotsAndBlanks) {
  BareBoard b;
  b.clock.Set({1993, 3, 5, 5, 9, 41, 0, 0});
  WriteLog(b.board, 2, "IGNORED");
  EXPECT_EQ(b.Log(),
            "* LOG *  :  JOHN SMITH................ ON: 3-5-93 9:7       OFF: 3-5-93 9:41\r\n");
}

TEST(WriteLog, GivesAFullLengthNameNoDots) {
  BareBoard b;
  b.board.call.CallerName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  b.board.call.LogonStamp = "12-15-93 23:59";
  b.clock.Set({1993, 12, 16, 4, 23, 59, 0, 0});
  WriteLog(b.board, 2, "");
  const std::string line =
      "* LOG *  :  ABCDEFGHIJKLMNOPQRSTUVWXYZ ON: 12-15-93 23:59   OFF: 12-16-93 23:59";
  EXPECT_EQ(b.Log(), line + "\r\n");
  EXPECT_EQ(line.size(), 79u);
}

// TakeComment in a local call: the keys come from the sysop's keyboard.
struct CommentBoard : BareBoard {
  CommentBoard() { board.call.LocalCall = true; }
};

// A comment takes seven lines after its header: typed ones come first as a dot, two blanks and the
// text, and the rest are bare dots.
TEST(TakeComment, AnEmptyFirstLineGivesTheHeaderAndSevenDots) {
  CommentBoard b;
  b.Type("\r");
  TakeComment(b.board);
  EXPECT_EQ(b.Log(),
            ".JOHN SMITH  LEFT A COMMENT [ 3-5-93 9:7 ]\r\n"
            ".\r\n.\r\n.\r\n.\r\n.\r\n.\r\n.\r\n");
  EXPECT_FALSE(b.board.call.WordWrap);
}

TEST(TakeComment, SixTypedLinesEndTheCommentWithOneDot) {
  CommentBoard b;
  b.Type("one\rtwo\rthree\rfour\rfive\rsix\rseven\r");
  TakeComment(b.board);
  EXPECT_EQ(b.Log(),
            ".JOHN SMITH  LEFT A COMMENT [ 3-5-93 9:7 ]\r\n"
            ".  one\r\n.  two\r\n.  three\r\n.  four\r\n.  five\r\n.  six\r\n"
            ".\r\n");
  // The whole text is 34 keys and the first six lines use 28 of them.
  EXPECT_LT(b.next, b.typed.size());  // the seventh line was never read
}

// The 65 letters, the blank and the word would make 74 characters. The word moves down whole, and
// the blank stays at the end of the first line. The second Enter is the empty line that ends the
// comment.
TEST(TakeComment, AWordThatDoesNotFitStartsTheNextLine) {
  CommentBoard b;
  b.Type(std::string(65, 'x') + " abcdefgh\r\r");
  TakeComment(b.board);
  EXPECT_EQ(b.Log(),
            ".JOHN SMITH  LEFT A COMMENT [ 3-5-93 9:7 ]\r\n"
            ".  " +
                std::string(65, 'x') +
                " \r\n"
                ".  abcdefgh\r\n"
                ".\r\n.\r\n.\r\n.\r\n.\r\n");
}

// One typed line leaves six bare dots, and the older line is kept ahead of the new header.
TEST(TakeComment, AppendsAfterWhatTheLogHolds) {
  CommentBoard b;
  b.dir.Write("LOGS/BOARDREC.BBS", "_OLD LINE\r\n");
  b.Type("hello\r\r");
  TakeComment(b.board);
  EXPECT_EQ(b.Log(),
            "_OLD LINE\r\n"
            ".JOHN SMITH  LEFT A COMMENT [ 3-5-93 9:7 ]\r\n"
            ".  hello\r\n"
            ".\r\n.\r\n.\r\n.\r\n.\r\n.\r\n");
}

}  // namespace
