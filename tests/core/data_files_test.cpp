// The data files a board creates hold callers' names, passwords, messages
// and doings: each is readable and writable by the board's user alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/user_records.h"
#include "core/visitor_count.h"
#include "line/activity_log.h"
#include "messages/message_base.h"
#include "messages/message_entry.h"
#include "messages/message_maintenance.h"
#include "tests/core/bare_board.h"

namespace {

// Gives the permission bits alone, without the file type. A failed stat gives 0, which can't pass
// for the expected 0600.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

TEST(DataFiles, EveryFileTheBoardCreatesIsItsOwnersAlone) {
  BareBoard b;
  Board& board = b.board;
  board.call.CallerName = "ANN LEE";
  board.call.LogonStamp = "3-5-93 9:7";
  board.users.path = b.dir.File("USERIDS.BBS");
  SaveUser(board);
  CloseUserFile(board);
  WriteLog(board, 5, "THE BULLETINS");
  WriteVisitorCount(board);
  MessageText text;
  text.count = 1;
  // The text's lines count from 1, so the one line goes in slot 1.
  text.lines[1] = "private words";
  // The record takes the next free number before it is stored, as the store is handed only the
  // board and the text.
  MessageAt(board, 1).Number = board.messages.index.NextNumber;
  StoreMessage(board, text);
  RenumberMessages(board);
  // Existence is asserted first, so a file that was never created is reported as missing rather
  // than as having a wrong mode.
  for (const char* name :
       {"USERIDS.BBS", "BOARDREC.BBS", "ORBI.DAT", "MESSAGES.BBS", "O1.MSG", "TEMP.FIL"}) {
    ASSERT_TRUE(b.dir.Exists(name)) << name;
    EXPECT_EQ(ModeOf(b.dir.File(name)), 0600u) << name;
  }
}

}  // namespace
