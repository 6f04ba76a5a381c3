// Deleted marks, threads, retagging and the renumbering with TEMP.FIL, over a
// bare board: the index, the text files, TEMP.FIL and the local screen.
#include "messages/message_maintenance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "messages/message_base.h"
#include "messages/message_record.h"
#include "tests/messages/message_fixture.h"

namespace {

TEST(MarkDeleted, SetsTheFlagAndTheDirtyFlag) {
  MessageBoard b;
  b.Add(1);
  b.Add(2);
  MarkDeleted(b.board, 2);
  EXPECT_TRUE(MessageAt(b.board, 2).Deleted);
  EXPECT_FALSE(MessageAt(b.board, 1).Deleted);
  // Adding records leaves Dirty false, as the next test shows, so the true found here comes from
  // MarkDeleted.
  EXPECT_TRUE(b.board.messages.index.Dirty);
  MarkUndeleted(b.board, 2);
  EXPECT_FALSE(MessageAt(b.board, 2).Deleted);
}

TEST(MarkDeleted, PositionBelowOneDoesNothing) {
  MessageBoard b;
  b.Add(1);
  // Positions count from 1, so 0 names no record. Neither call may touch message 1 or set Dirty.
  MarkDeleted(b.board, 0);
  MarkUndeleted(b.board, 0);
  EXPECT_FALSE(b.board.messages.index.Dirty);
  EXPECT_FALSE(MessageAt(b.board, 1).Deleted);
}

TEST(DeleteThread, MarksEveryMessageWithTheTagExactly) {
  MessageBoard b;
  b.Add(1, "HELLO");
  b.Add(2, "MSG 1");
  b.Add(3, "MSG 10");
  b.Add(4, "msg 1");
  b.Add(5, "MSG 1");
  // The tag is compared whole and by case. "MSG 10" begins with "MSG 1", and a prefix match would
  // delete the replies to message 10 along with those to message 1. "msg 1" differs in case and
  // stays as well.
  DeleteThread(b.board, "MSG 1");
  const std::vector<bool> deleted = {false, true, false, false, true};
  for (int p = 1; p <= 5; ++p)
    EXPECT_EQ(MessageAt(b.board, p).Deleted, deleted[p - 1]) << p;
  UndeleteThread(b.board, "MSG 1");
  for (int p = 1; p <= 5; ++p)
    EXPECT_FALSE(MessageAt(b.board, p).Deleted) << p;
}

TEST(RetagThread, GivesTheNewSubjectCutToFourteen) {
  MessageBoard b;
  b.Add(1, "MSG 1");
  b.Add(2, "OTHER");
  b.Add(3, "MSG 1");
  RetagThread(b.board, "MSG 1", "A VERY LONG NEW SUBJECT");
  // The cut falls after fourteen characters, spaces included: "A VERY LONG " takes twelve, so "NE"
  // of "NEW" still fits.
  EXPECT_EQ(b.Subjects(), (std::vector<std::string>{"A VERY LONG NE", "OTHER", "A VERY LONG NE"}));
  EXPECT_TRUE(b.board.messages.index.Dirty);
}

// A base packed without renumbering: 1, 2, 5, 10 (and its replies), 12.
struct GappedBase : MessageBoard {
  // A subject "MSG n" ties a reply to message number n, so here 2 answers 1, 10 answers 5 and 12
  // answers 10. Positions 1 to 5 hold the numbers 1, 2, 5, 10 and 12: the tests below mark by
  // position but check files by number.
  GappedBase() {
    Add(1, "FIRST");
    Add(2, "MSG 1");
    Add(5, "TOPIC");
    Add(10, "MSG 5");
    Add(12, "MSG 10");
    // Each text names the number it was written under, so after a rename the content still tells
    // which message it came from.
    for (uint16_t n : {1, 2, 5, 10, 12})
      dir.Write(MessageFileName(n), "text of " + std::to_string(n) + "\r\n");
  }
};

TEST(RenumberMessages, RenamesTextsAndListsEveryChange) {
  GappedBase b;
  RenumberMessages(b.board);
  EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{1, 2, 3, 4, 5}));
  // Each message takes its position as its number; 1 and 2 are already right and get no line. The
  // order counts: 5 has to leave O5.MSG for O3.MSG before 12 can take that name.
  EXPECT_EQ(b.dir.Read("TEMP.FIL"), "O5.MSG*O3.MSG\r\nO10.MSG*O4.MSG\r\nO12.MSG*O5.MSG\r\n");
  EXPECT_EQ(b.dir.Read("O3.MSG"), "text of 5\r\n");
  EXPECT_EQ(b.dir.Read("O4.MSG"), "text of 10\r\n");
  EXPECT_EQ(b.dir.Read("O5.MSG"), "text of 12\r\n");
  EXPECT_FALSE(b.dir.Exists("O10.MSG"));
  EXPECT_FALSE(b.dir.Exists("O12.MSG"));
}

TEST(RenumberMessages, NothingToChangeGivesAnEmptyList) {
  MessageBoard b;
  b.Add(1);
  b.Add(2);
  // A list left from an earlier run must be emptied even when nothing is renumbered, or a later
  // RetagFromList would turn the tag "MSG 9" into "MSG 1".
  b.dir.Write("TEMP.FIL", "O9.MSG*O1.MSG\r\n");
  RenumberMessages(b.board);
  EXPECT_TRUE(b.dir.Exists("TEMP.FIL"));
  EXPECT_EQ(b.dir.Read("TEMP.FIL"), "");
}

TEST(RenumberMessages, AMissingTextIsRenumberedAllTheSame) {
  MessageBoard b;
  b.Add(4);
  RenumberMessages(b.board);
  EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{1}));
  // The list follows the index and not the files: 4 becomes 1 and gets its line though there is no
  // O4.MSG to rename.
  EXPECT_EQ(b.dir.Read("TEMP.FIL"), "O4.MSG*O1.MSG\r\n");
  EXPECT_FALSE(b.dir.Exists("O1.MSG"));
}

TEST(RetagFromList, EveryReplyFollowsItsThreadToTheNewNumber) {
  GappedBase b;
  RenumberMessages(b.board);
  // This reads the TEMP.FIL that RenumberMessages has just written, so the two must run in this
  // order. 5 became 3 and 10 became 4, so "MSG 5" turns into "MSG 3" and "MSG 10" into "MSG 4";
  // number 1 has no line, and "MSG 1" stays.
  RetagFromList(b.board);
  EXPECT_EQ(b.Subjects(), (std::vector<std::string>{"FIRST", "MSG 1", "TOPIC", "MSG 3", "MSG 4"}));
}

TEST(RetagFromList, ANumberLosingADigitIsRetagged) {
  MessageBoard b;
  for (uint16_t n = 1; n <= 8; ++n)
    b.Add(n);
  // Eight messages come before this one, so number 10 stands at position 9 and becomes 9. Its
  // replies 11 and 12 stand at positions 10 and 11.
  b.Add(10, "TEN");
  b.Add(11, "MSG 10");
  b.Add(12, "MSG 10");
  RenumberMessages(b.board);
  EXPECT_EQ(b.dir.Read("TEMP.FIL"), "O10.MSG*O9.MSG\r\nO11.MSG*O10.MSG\r\nO12.MSG*O11.MSG\r\n");
  RetagFromList(b.board);
  EXPECT_EQ(MessageAt(b.board, 10).Subject, "MSG 9");
  EXPECT_EQ(MessageAt(b.board, 11).Subject, "MSG 9");
}

TEST(RetagFromList, WithoutTheListTellsTheConsoleAndKeepsTheTags) {
  MessageBoard b;
  b.board.console.StatusWindow = false;  // the screen holds nothing but the message
  b.Add(1, "MSG 3");
  RetagFromList(b.board);
  EXPECT_EQ(b.ScreenLines(), (std::vector<std::string>{"CAN'T FIND TEMP.FIL"}));
  EXPECT_EQ(MessageAt(b.board, 1).Subject, "MSG 3");
}

TEST(RetagFromList, LinesOfAnotherShapeAreSkipped) {
  MessageBoard b;
  b.Add(1, "MSG 7");
  b.Add(2, "MSG 8");
  // The second line has an old name but no new one. Only the third has the full old*new shape, so
  // "MSG 7" stays and "MSG 8" becomes "MSG 2".
  b.dir.Write("TEMP.FIL", "garbage\r\nO7.MSG\r\nO8.MSG*O2.MSG\r\n");
  RetagFromList(b.board);
  EXPECT_EQ(b.Subjects(), (std::vector<std::string>{"MSG 7", "MSG 2"}));
}

TEST(PackMessages, ErasesDeletedTextsAndDropsTheirRecords) {
  GappedBase b;
  MessageAt(b.board, 2).Deleted = true;
  // Position 5 holds number 12, so O12.MSG is erased and O5.MSG stays.
  MessageAt(b.board, 5).Deleted = true;
  b.Type("N\r");
  PackMessages(b.board);
  EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{1, 5, 10}));
  // The next number is one above the highest that is left: 10 + 1.
  EXPECT_EQ(b.board.messages.index.NextNumber, 11);
  EXPECT_FALSE(b.board.messages.index.Dirty);
  EXPECT_FALSE(b.dir.Exists("O2.MSG"));
  EXPECT_FALSE(b.dir.Exists("O12.MSG"));
  EXPECT_EQ(b.dir.Read("O5.MSG"), "text of 5\r\n");
  EXPECT_EQ(b.dir.Read("O10.MSG"), "text of 10\r\n");
  EXPECT_EQ(b.Subjects(), (std::vector<std::string>{"FIRST", "TOPIC", "MSG 5"}));
  EXPECT_FALSE(b.dir.Exists("TEMP.FIL"));
  // The file shrinks with the index: three records of 27 bytes, not five.
  EXPECT_EQ(b.dir.Read("MESSAGES.BBS").size(), 3u * 27u);
}

TEST(PackMessages, AMissingDeletedTextIsReportedOnTheConsoleOnly) {
  GappedBase b;
  MessageAt(b.board, 3).Deleted = true;
  std::remove(b.dir.File("O5.MSG").c_str());
  b.Type("N\r");
  PackMessages(b.board);
  EXPECT_THAT(b.ScreenLines(), testing::Contains("CAN'T FIND O5.MSG"));
  EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{1, 2, 10, 12}));
}

TEST(PackMessages, ATextThatCannotBeErasedIsReportedAndThePackGoesOn) {
  GappedBase b;
  MessageAt(b.board, 3).Deleted = true;
  // A directory with something in it stands where the text should be: it
  // is there, but cannot be erased.
  std::remove(b.dir.File("O5.MSG").c_str());
  b.dir.Write("O5.MSG/KEEP", "x");
  b.Type("N\r");
  PackMessages(b.board);
  EXPECT_THAT(b.ScreenLines(), testing::Contains("CAN'T FIND O5.MSG"));
  EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{1, 2, 10, 12}));
  EXPECT_EQ(b.dir.Read("MESSAGES.BBS").size(), 4u * 27u);
}

// Over a file of more than 200 records the pack would drop the rest and
// rename texts to numbers those records still name: it is refused.
TEST(PackMessages, AFileOfMoreThanTwoHundredRecordsIsNotPacked) {
  MessageBoard b;
  std::vector<MessageRecord> records;
  for (uint16_t n = 1; n <= 201; ++n) {
    MessageRecord r;
    r.Number = static_cast<uint16_t>(n * 2);
    r.Section = 1;
    records.push_back(r);
  }
  records[0].Deleted = true;
  b.dir.Write("MESSAGES.BBS", IndexBytes(records));
  b.dir.Write("O2.MSG", "text of 2\r\n");
  LoadMessageIndex(b.board);
  b.Type("Y\r");
  PackMessages(b.board);
  // The typed answer is still waiting, so the refusal comes before the renumbering question.
  EXPECT_EQ(b.Untyped(), "Y\r");
  EXPECT_TRUE(b.dir.Read("MESSAGES.BBS") == IndexBytes(records));
  EXPECT_EQ(b.dir.Read("O2.MSG"), "text of 2\r\n");
  EXPECT_THAT(b.ScreenLines(),
              testing::Contains("MESSAGES.BBS holds more than 200 messages: not packed."));
}

TEST(PackMessages, DeletedMessagesAtTheEndGiveTheirNumbersAgain) {
  GappedBase b;
  MessageAt(b.board, 4).Deleted = true;
  MessageAt(b.board, 5).Deleted = true;
  b.Type("N\r");
  PackMessages(b.board);
  // Positions 4 and 5 held 10 and 12. The highest number left is 5, so the next message gets 6.
  EXPECT_EQ(b.board.messages.index.NextNumber, 6);
}

TEST(PackMessages, WithRenumberingNumbersFollowPositionsAndTagsFollowNumbers) {
  GappedBase b;
  MessageAt(b.board, 2).Deleted = true;  // number 2, a reply to 1
  b.Type("Y\r");
  PackMessages(b.board);
  EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(b.Subjects(), (std::vector<std::string>{"FIRST", "TOPIC", "MSG 2", "MSG 3"}));
  EXPECT_EQ(b.board.messages.index.NextNumber, 5);
  EXPECT_EQ(b.dir.Read("TEMP.FIL"), "O5.MSG*O2.MSG\r\nO10.MSG*O3.MSG\r\nO12.MSG*O4.MSG\r\n");
  // The deleted message's O2.MSG has to be gone before O5.MSG can take its name, so erasing comes
  // before renaming.
  EXPECT_EQ(b.dir.Read("O2.MSG"), "text of 5\r\n");
  EXPECT_EQ(b.dir.Read("O3.MSG"), "text of 10\r\n");
  EXPECT_EQ(b.dir.Read("O4.MSG"), "text of 12\r\n");
  EXPECT_FALSE(b.dir.Exists("O5.MSG"));
  // A second board loads the written file, which shows that the new numbers and tags reached the
  // disk and not just the index in memory.
  MessageBoard reloaded;
  reloaded.dir.Write("MESSAGES.BBS", b.dir.Read("MESSAGES.BBS"));
  LoadMessageIndex(reloaded.board);
  EXPECT_EQ(reloaded.Subjects(), b.Subjects());
  EXPECT_EQ(reloaded.Numbers(), b.Numbers());
}

// Nothing deleted: the same records go back, every flag and marker as it
// was, and no text file is touched.
TEST(PackMessages, WithNothingDeletedWritesTheSameRecordsBack) {
  GappedBase b;
  MessageAt(b.board, 1).ReplyMarker = 2;
  MessageAt(b.board, 2).Received = true;
  MessageAt(b.board, 3).Secured = true;
  std::string before;
  // The expected bytes are encoded before the pack runs, so a flag or marker lost on the way shows
  // up as a difference in the file.
  for (int p = 1; p <= b.board.messages.index.count; ++p) {
    const MessageRecordBytes bytes = EncodeMessageRecord(MessageAt(b.board, p));
    before.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  b.Type("N\r");
  PackMessages(b.board);
  EXPECT_EQ(b.dir.Read("MESSAGES.BBS"), before);
  EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{1, 2, 5, 10, 12}));
  EXPECT_EQ(b.board.messages.index.NextNumber, 13);
  for (uint16_t n : {1, 2, 5, 10, 12})
    EXPECT_EQ(b.dir.Read(MessageFileName(n)), "text of " + std::to_string(n) + "\r\n");
  EXPECT_THAT(b.ScreenLines(), testing::Contains("Packing Messages!"));
  EXPECT_THAT(b.ScreenLines(), testing::Not(testing::Contains(testing::HasSubstr("CAN'T FIND"))));
}

}  // namespace
