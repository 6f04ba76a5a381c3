// Message entry on a local call: the header questions, the typed text with
// its wrap and limits, the editor's commands, and what is stored.
#include "messages/message_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/message_base.h"
#include "messages/message_maintenance.h"
#include "messages/message_reader.h"
#include "tests/messages/message_fixture.h"

namespace {

struct EntryBoard : LocalCallBoard {
  EntryBoard() { Users({{"ANN AUTHOR", 5}, {"BOB LOWLY", 1}, {"CAROL HIGH", 5}}); }
};

// Header for a public message to all in section 1.
constexpr std::string_view kToAllHeader = "\rHELLO\r1\rY\r";

TEST(EnterMessage, AnEmptyTextStoresAnEmptyFileAndALiveRecord) {
  EntryBoard b;
  b.Type(kToAllHeader);
  b.Type("\rS\r");
  EnterMessage(b.board, false);
  ASSERT_EQ(b.board.messages.index.count, 1);
  MessageRecord expected;
  expected.Number = 1;
  expected.Sender = 1;
  expected.Addressee = 0;
  expected.Subject = "HELLO";
  expected.Section = 1;
  EXPECT_EQ(MessageAt(b.board, 1), expected);
  EXPECT_EQ(b.board.messages.index.NextNumber, 2);
  EXPECT_TRUE(b.dir.Exists("O1.MSG"));
  EXPECT_EQ(b.dir.Read("O1.MSG"), "");
  // The index is saved with the text, so a stop before the menu is left
  // loses nothing.
  EXPECT_FALSE(b.board.messages.index.Dirty);
  EXPECT_EQ(b.dir.Read("MESSAGES.BBS"), IndexBytes({expected}));
}

TEST(EnterMessage, TheSubjectKeepsFourteenCharacters) {
  EntryBoard b;
  b.Type("\rA SUBJECT MUCH TOO LONG\r1\rY\rtext\r\rS\r");
  EnterMessage(b.board, false);
  ASSERT_EQ(b.board.messages.index.count, 1);
  EXPECT_EQ(MessageAt(b.board, 1).Subject, "A SUBJECT MUCH");
  EXPECT_EQ(b.dir.Read("O1.MSG"), "text\r\n");
}

TEST(EnterMessage, ATypedLineWrapsAtItsLastBlank) {
  EntryBoard b;
  b.Type(kToAllHeader);
  const std::string first = std::string(59, 'a') + " ";
  const std::string carried(13, 'b');
  b.Type(first + carried + "c\r\rS\r");
  EnterMessage(b.board, false);
  EXPECT_EQ(b.dir.Read("O1.MSG"), first + "\r\n" + carried + "c\r\n");
}

TEST(EnterMessage, ABlankTypedAsTheSeventyThirdCharacterEndsTheLine) {
  EntryBoard b;
  b.Type(kToAllHeader);
  const std::string first = std::string(72, 'a') + " ";
  b.Type(first + "next\r\rS\r");
  EnterMessage(b.board, false);
  EXPECT_EQ(b.dir.Read("O1.MSG"), first + "\r\nnext\r\n");
}

TEST(EnterMessage, ALineWithoutABlankBreaksAfterSeventyTwo) {
  EntryBoard b;
  b.Type(kToAllHeader);
  b.Type(std::string(80, 'x') + "\r\rS\r");
  EnterMessage(b.board, false);
  EXPECT_EQ(b.dir.Read("O1.MSG"), std::string(72, 'x') + "\r\n" + std::string(8, 'x') + "\r\n");
}

TEST(EnterMessage, TheFortiethLineEndsTypingAndTheRestReachesTheEditor) {
  EntryBoard b;
  b.Type(kToAllHeader);
  std::string expected;
  for (int i = 1; i <= 40; ++i) {
    b.Type("line " + std::to_string(i) + "\r");
    expected += "line " + std::to_string(i) + "\r\n";
  }
  b.Type("overflow 41\rx\r");
  // The lines after the 40th are answers at the editor prompt: O and X do
  // nothing there, and C is refused with 40 lines.
  b.Type("C\rS\r");
  EnterMessage(b.board, true);
  EXPECT_EQ(b.dir.Read("O1.MSG"), expected);
}

// A wrap that completes the 40th line ends typing too; the word it carried
// is dropped, and the rest of the line the caller goes on typing is refused
// up to its Enter: none of it is an editor command (an "a" would abort).
TEST(EnterMessage, AWrapOnTheFortiethLineRefusesTheRestOfTheLine) {
  EntryBoard b;
  b.Type(kToAllHeader);
  std::string expected;
  for (int i = 1; i <= 39; ++i) {
    b.Type("line " + std::to_string(i) + "\r");
    expected += "line " + std::to_string(i) + "\r\n";
  }
  const std::string last = std::string(59, 'a') + " ";
  b.Type(last + std::string(13, 'b'));
  b.Type("and so on\r");
  b.Type("S\r");
  EnterMessage(b.board, false);
  EXPECT_EQ(b.dir.Read("O1.MSG"), expected + last + "\r\n");
  EXPECT_EQ(b.Untyped(), "");
}

TEST(EnterMessage, LinesStartingWithADotAreLeftOutAndABlankLineSurvives) {
  EntryBoard b;
  b.Type(kToAllHeader);
  b.Type(".hidden\r \rshown\r\rS\r");
  EnterMessage(b.board, false);
  EXPECT_EQ(b.dir.Read("O1.MSG"), " \r\nshown\r\n");
}

TEST(EnterMessage, ContinueNumbersAfterTheLastLine) {
  EntryBoard b;
  b.Type(kToAllHeader);
  b.Type("one\r\rC\rtwo\r\rS\r");
  EnterMessage(b.board, false);
  EXPECT_EQ(b.dir.Read("O1.MSG"), "one\r\ntwo\r\n");
}

TEST(EnterMessage, AbortStoresNothing) {
  EntryBoard b;
  b.Type(kToAllHeader);
  b.Type("one\r\rA\r");
  EnterMessage(b.board, false);
  EXPECT_EQ(b.board.messages.index.count, 0);
  EXPECT_EQ(b.board.messages.index.NextNumber, 1);
  EXPECT_FALSE(b.dir.Exists("O1.MSG"));
}

TEST(EnterMessage, NoAtTheContinueQuestionStoresNothing) {
  EntryBoard b;
  b.Type("\rHELLO\r1\rN\r");
  EnterMessage(b.board, false);
  EXPECT_EQ(b.board.messages.index.count, 0);
  EXPECT_FALSE(b.dir.Exists("O1.MSG"));
}

TEST(EnterMessage, AnyOtherKeyAtContinueAsksTheHeaderAgain) {
  EntryBoard b;
  b.Type("\rFIRST\r1\rX\r");
  b.Type("CAROL HIGH\rSECOND\r2\rS\rY\rbody\r\rS\r");
  EnterMessage(b.board, false);
  ASSERT_EQ(b.board.messages.index.count, 1);
  const MessageRecord& m = MessageAt(b.board, 1);
  EXPECT_EQ(m.Addressee, 3);
  EXPECT_EQ(m.Subject, "SECOND");
  EXPECT_EQ(m.Section, 2);
  EXPECT_TRUE(m.Secured);
}

TEST(EnterMessage, APrivateSectionIsRefusedForTheAddresseesLevel) {
  EntryBoard b;
  b.Type("BOB LOWLY\rSECRET\r3\r2\rP\rY\rbody\r\rS\r");
  EnterMessage(b.board, false);
  ASSERT_EQ(b.board.messages.index.count, 1);
  EXPECT_EQ(MessageAt(b.board, 1).Addressee, 2);
  EXPECT_EQ(MessageAt(b.board, 1).Section, 2);
  EXPECT_FALSE(MessageAt(b.board, 1).Secured);
}

TEST(EnterMessage, APrivateSectionIsTakenWhenBothMayUseIt) {
  EntryBoard b;
  b.Type("CAROL HIGH\rSECRET\r3\rS\rY\rbody\r\rS\r");
  EnterMessage(b.board, false);
  ASSERT_EQ(b.board.messages.index.count, 1);
  EXPECT_EQ(MessageAt(b.board, 1).Section, 3);
  EXPECT_TRUE(MessageAt(b.board, 1).Secured);
}

TEST(EnterMessage, ANameNotOnFileAnsweredNoAbandonsTheEntry) {
  EntryBoard b;
  b.Type("NOBODY HERE\rN\r");
  EnterMessage(b.board, false);
  EXPECT_TRUE(b.board.messages.AbortEntry);
  EXPECT_EQ(b.board.messages.index.count, 0);
}

TEST(EnterMessage, AFullIndexAsksNothing) {
  EntryBoard b;
  for (uint16_t n = 1; n <= 200; ++n)
    b.Add(n);
  b.Type("\rX\r");
  EnterMessage(b.board, false);
  EXPECT_EQ(b.board.messages.index.count, 200);
  EXPECT_EQ(b.board.messages.index.NextNumber, 201);
  EXPECT_EQ(b.Untyped(), "\rX\r");
}

TEST(EnterMessage, AStoredMessageSurvivesARestartAndAPack) {
  EntryBoard b;
  b.Add(1, "OLD").Deleted = true;
  b.dir.Write("O1.MSG", "old\r\n");
  b.Type(kToAllHeader);
  b.Type("kept text\r\rS\r");
  EnterMessage(b.board, false);
  SaveMessageIndex(b.board);
  const MessageRecord stored = MessageAt(b.board, 2);
  // The next start of the program loads it from MESSAGES.BBS.
  b.board.messages.index = MessageIndex{};
  LoadMessageIndex(b.board);
  ASSERT_EQ(b.board.messages.index.count, 2);
  EXPECT_EQ(MessageAt(b.board, 2), stored);
  EXPECT_EQ(b.board.messages.index.NextNumber, 3);
  // A pack with renumbering makes it message 1, text and all.
  b.Type("Y\r");
  PackMessages(b.board);
  ASSERT_EQ(b.board.messages.index.count, 1);
  MessageRecord renumbered = stored;
  renumbered.Number = 1;
  EXPECT_EQ(MessageAt(b.board, 1), renumbered);
  EXPECT_EQ(b.dir.Read("O1.MSG"), "kept text\r\n");
  EXPECT_FALSE(b.dir.Exists("O2.MSG"));
}

TEST(EditorMenu, DeleteEditAndReplaceChangeTheLines) {
  EntryBoard b;
  b.Type(kToAllHeader);
  b.Type("one\rtwo\rthree\rfour\r\r");
  b.Type("D\r2\rY\r");           // one three four
  b.Type("E\r2\rhree\rHREE\r");  // one tHREE four
  b.Type("E\r1\rzzz\rq\r");      // not found
  b.Type("R\r3\rFOUR NEW\r");    // one tHREE FOUR NEW
  b.Type("D\r1\rN\r");           // kept
  b.Type("S\r");
  EnterMessage(b.board, false);
  EXPECT_EQ(b.dir.Read("O1.MSG"), "one\r\ntHREE\r\nFOUR NEW\r\n");
}

TEST(EditorMenu, ALineNumberAboveTheCountChangesNothing) {
  EntryBoard b;
  b.Type(kToAllHeader);
  b.Type("one\rtwo\r\r");
  b.Type("D\r9\r\rR\r\rS\r");
  EnterMessage(b.board, false);
  EXPECT_EQ(b.dir.Read("O1.MSG"), "one\r\ntwo\r\n");
}

TEST(Reply, GoesToTheSenderUnderTheThreadTagInItsSection) {
  EntryBoard b;
  b.Add(4, "TOPIC", 2, 0, 2);
  b.dir.Write("O4.MSG", "question\r\n");
  b.board.call.UserNumber = 3;
  // Reader: R, type; the section is taken; public; continue; text; store;
  // the message is shown again and Q ends the reader.
  b.Type("R\rT\rP\rY\ranswer\r\rS\rQ\r");
  ReadMessage(b.board, 1);
  ASSERT_EQ(b.board.messages.index.count, 2);
  const MessageRecord& reply = MessageAt(b.board, 2);
  EXPECT_EQ(reply.Number, 5);
  EXPECT_EQ(reply.Sender, 3);
  EXPECT_EQ(reply.Addressee, 2);
  EXPECT_EQ(reply.Subject, "MSG 4");
  EXPECT_EQ(reply.Section, 2);
  EXPECT_EQ(MessageAt(b.board, 1).ReplyMarker, 2);
  EXPECT_EQ(b.dir.Read("O5.MSG"), "answer\r\n");
  EXPECT_FALSE(b.board.messages.reply.ReplyMode);
  // The reply is on disk; the marker, set after its store, waits for the
  // menu's save.
  EXPECT_EQ(b.dir.Read("MESSAGES.BBS").size(), 2u * kMessageRecordSize);
  EXPECT_TRUE(b.board.messages.index.Dirty);
}

TEST(Reply, AReplyToAReplyKeepsTheThreadTag) {
  EntryBoard b;
  b.Add(4, "TOPIC", 2, 0, 1);
  b.Add(5, "MSG 4", 3, 2, 1);
  b.board.call.UserNumber = 2;
  b.Type("R\rT\rP\rY\rmore\r\rS\rQ\r");
  ReadMessage(b.board, 2);
  ASSERT_EQ(b.board.messages.index.count, 3);
  EXPECT_EQ(MessageAt(b.board, 3).Subject, "MSG 4");
  EXPECT_EQ(MessageAt(b.board, 3).Addressee, 3);
  EXPECT_EQ(MessageAt(b.board, 2).ReplyMarker, 3);
  EXPECT_EQ(MessageAt(b.board, 1).ReplyMarker, 0);
}

TEST(Reply, APrivateSectionTheAddresseeMayNotUseIsAskedAgain) {
  EntryBoard b;
  b.Add(4, "TOPIC", 2, 0, 3);  // from BOB LOWLY, level 1, in the private section
  b.Type("R\rT\r1\rP\rY\rok\r\rS\rQ\r");
  ReadMessage(b.board, 1);
  ASSERT_EQ(b.board.messages.index.count, 2);
  EXPECT_EQ(MessageAt(b.board, 2).Section, 1);
}

TEST(Reply, AnAbandonedReplyLeavesTheMarkerAsItWas) {
  EntryBoard b;
  b.Add(4, "TOPIC", 2, 0, 1).ReplyMarker = 7;
  b.Type("R\rT\rP\rN\rQ\r");
  ReadMessage(b.board, 1);
  EXPECT_EQ(b.board.messages.index.count, 1);
  EXPECT_EQ(MessageAt(b.board, 1).ReplyMarker, 7);
}

}  // namespace
