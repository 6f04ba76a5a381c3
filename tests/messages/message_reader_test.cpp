// The reader as the caller sees it: headers, texts, the reader's prompt and
// keys, the scans and their visibility rules, the mailbox check, the review
// pages and the data files the reading changes.
#include "messages/message_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/terminal_output.h"
#include "messages/message_base.h"
#include "messages/message_maintenance.h"
#include "tests/messages/message_call_fixture.h"

namespace {

using namespace shown;

// The headers of messages that have a text file carry this date and time, with the minute unpadded
// (14:7). A message without a text shows "3-5-93 " instead, the date that also begins the log
// lines.
constexpr std::string_view kDate = "JAN 05, 1993 (14:7)";
constexpr std::string_view kSection1 = "Public Notices ";

// Users: 1 ANN (5), 2 BOB (1), 3 SYSOP (9), 4 CAROL (5).
struct ReaderCall : MessageCall {
  // The order is part of the contract: a user's place in this list, from 1, is the number the
  // tests pass to Message as sender or addressee and to Caller. Inserting a name in the middle
  // would shift the people in every test below. Addressee 0 is nobody's number and is shown as
  // ALL.
  ReaderCall() {
    Users({{"ANN AUTHOR", 5}, {"BOB LOWLY", 1}, {"THE SYSOP", 9}, {"CAROL CALLER", 5}});
  }
};

TEST(ReadMessage, ShowsTheBoxedHeaderTheTextAndThePrompt) {
  ReaderCall c;
  // The arguments are number, sender, addressee, subject, section and text. Here ANN writes to
  // ALL.
  c.Message(1, 1, 0, "HELLO", 1, "Hi there\r\nSecond line\r\n");
  c.Caller(1, 5);
  c.Run([](Board& b) { ReadMessage(b, 1); });
  // ANN wrote this message, yet she gets the plain prompt, because it is addressed to ALL. Below
  // level 9 the manage prompt comes up in these tests only for the sender or addressee of a
  // message to one person.
  c.Play({{kPlainPrompt, "Q"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // The whole output is compared, so one extra or missing byte fails the test. It is read after
  // WaitForExit because only then has the call said everything.
  EXPECT_EQ(c.h.AllOutput(), kClear + Header("ALL", "ANN AUTHOR", "HELLO", 1, kSection1, kDate) +
                                 Line("Hi there") + Line("Second line") + kBlank +
                                 Asked(kPlainPrompt) + kBlank);
  EXPECT_EQ(c.h.board().call.LastReadMessage, 1);
}

TEST(ReadMessage, AMissingTextShowsTheLogOnDateAndFileNonExistent) {
  ReaderCall c;
  // The null text leaves the record without its message file. The number is 7 while the record
  // stands at position 1, so the checks can tell a number from a position.
  c.Message(7, 2, 1, "NO TEXT", 1, nullptr);
  c.Caller(1, 5);
  // The argument is a position in the index, counted from 1, not a message number: position 1
  // holds message 7 here.
  c.Run([](Board& b) { ReadMessage(b, 1); });
  c.Play({{kManagePrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(),
            kClear + Header("ANN AUTHOR", "BOB LOWLY", "NO TEXT", 7, kSection1, "3-5-93 ") +
                kClear + kBlank + Line("File Non-existent") + kBlank + Asked(kManagePrompt) +
                kBlank);
  // The addressee has read it.
  EXPECT_TRUE(MessageAt(c.h.board(), 1).Received);
  // The last-read field takes the message's number (7), not the position it was read from (1).
  EXPECT_EQ(c.h.board().call.LastReadMessage, 7);
}

TEST(ReadMessage, TheSysopSeesTheSenderLevelTheTagsAndHisLine) {
  ReaderCall c;
  MessageRecord& m = c.Message(2, 2, 1, "TAGGED", 1, "x\r\n");
  m.Deleted = true;
  m.Secured = true;
  m.Received = true;
  // The marker alone brings up the "(Reply Follows)" tag: the base holds only this one message, so
  // no message 3 is there to be found.
  m.ReplyMarker = 3;
  c.Caller(3, 9);
  c.Run([](Board& b) { ReadMessage(b, 1); });
  // The message is both deleted and secured, so the line offers the way back from each state:
  // undelete, and make public. It stands between the text and the prompt.
  const std::string sysop_line = "Sysop : (C)hg Level .. (U)ndelete .. (P)ublic  ";
  c.Play({{kManagePrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // The sender's level is appended to his name, right-aligned in three columns: level 1 gives "[
  // 1 ]". The tags follow one another in a fixed order, deleted, secured, received, reply.
  EXPECT_EQ(c.h.AllOutput(),
            kClear +
                Header("ANN AUTHOR", "BOB LOWLY [  1 ] ", "TAGGED", 2, kSection1, kDate,
                       " (Deleted!)  (Secured!)  (Received!)  (Reply Follows) ") +
                Line("x") + kBlank + Line(sysop_line) + Asked(kManagePrompt) + kBlank);
}

TEST(ReadMessage, EscapeSequencesReachTheCallerAsWrittenAndTheConsoleInterpreted) {
  ReaderCall c;
  const std::string text = "\x1b[2J\x1b[1;31mRED\x1b[0m plain";
  c.Message(1, 1, 0, "ANSI", 1, (text + "\r\n").c_str());
  c.Caller(1, 5);
  c.Run([](Board& b) { ReadMessage(b, 1); });
  c.Play({{kPlainPrompt, "Q"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  // The caller's side must carry the colour and clear sequences byte for byte, since it is the
  // caller's own terminal that acts on them.
  EXPECT_NE(out.find(Line(text)), std::string::npos);
  // The console driver took the sequences: they cleared the screen and
  // coloured the word, and no escape byte stands in any cell.
  bool red_seen = false;
  // All 25 rows are searched because the row of the word is not fixed by the test, and a stray
  // escape byte anywhere on the screen would be a failure.
  for (int row = 1; row <= 25; ++row) {
    const std::string cells = c.h.ScreenRow(row);
    EXPECT_EQ(cells.find('\x1b'), std::string::npos) << "row " << row;
    EXPECT_EQ(cells.find("[1;31m"), std::string::npos) << "row " << row;
    if (cells.rfind("RED plain", 0) == 0) {
      red_seen = true;
      // Columns count from 1, so column 1 is the R of RED. Bold (1) with red (31) becomes the PC
      // attribute 0x0C: red 4 plus the bright bit 8, on black.
      EXPECT_EQ(c.h.Cell(1, row).attribute, 0x0C);
      // Column 5 is the p of "plain", after three letters and a space. The reset sequence has put
      // the attribute back to 0x07, light grey on black.
      EXPECT_EQ(c.h.Cell(5, row).attribute, 0x07);
    }
  }
  // Without this check the loop would also pass if the word had never reached the screen, as the
  // colour checks run only on a row that begins with it.
  EXPECT_TRUE(red_seen);
}

// A stored text can hold what would make a reader's terminal act or answer:
// a window title, a clipboard write, a status query, a settings query. The
// reader gets the words and the colours, nothing else.
TEST(ReadMessage, ControlStringsAndQueriesInATextNeverReachTheReader) {
  ReaderCall c;
  // Two kinds of string ending are covered: the title closes with BEL, the clipboard write and the
  // settings query with ESC and a backslash. What remains is RED in its colour, " and" and "
  // plain". The cursor query and the final ENQ byte have no visible text and must vanish whole.
  const std::string text =
      "\x1b]0;new title\a\x1b[1;31mRED\x1b[0m\x1b]52;c;cm0gLXJm\x1b\\ and\x1b[6n"
      "\x1bP$qm\x1b\\ plain\x05";
  // The second line opens a title and never closes it. The expected output has an empty line there
  // and then "end", so an unfinished string swallows the rest of its own line but must not run on
  // into the next.
  c.Message(1, 1, 0, "ANSI", 1, (text + "\r\n\x1b]2;half a title\r\nend\r\n").c_str());
  c.Caller(1, 5);
  c.Run([](Board& b) { ReadMessage(b, 1); });
  c.Play({{kPlainPrompt, "Q"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(Visible(c.h.AllOutput()),
            Visible(kClear + Header("ALL", "ANN AUTHOR", "ANSI", 1, kSection1, kDate) +
                    Line("\x1b[1;31mRED\x1b[0m and plain") + Line("") + Line("end") + kBlank +
                    Asked(kPlainPrompt) + kBlank));
}

// Which headers each caller's scan of the whole base shows.
TEST(ScanMessages, VisibilityByLevelOwnershipSectionAndDeletion) {
  struct Case {
    uint16_t user;
    uint8_t level;
    std::vector<int> shown;
  };
  const std::vector<Case> cases = {
      {1, 5, {1, 2}},              // ANN: her mail, not BOB's secured note to CAROL
      {2, 1, {1, 2, 6}},           // BOB: his secured messages
      {4, 5, {1, 6}},              // CAROL: the secured note to her
      {3, 9, {1, 2, 3, 4, 5, 6}},  // the sysop: everything, deleted too
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("user " + std::to_string(k.user));
    ReaderCall c;
    c.Message(1, 1, 0, "TO ALL", 1, "a\r\n");
    // Secured mail is open to its two parties: BOB as sender and ANN as addressee both have
    // message 2 in their lists, and CAROL does not.
    c.Message(2, 2, 1, "TO ANN", 1, "b\r\n").Secured = true;
    // The section rule is stronger than ownership. ANN sent this message and BOB is its addressee,
    // yet neither sees it at levels 5 and 1.
    c.Message(3, 1, 2, "PRIVATE", 3, "c\r\n");  // in the private section
    // BOB wrote this one, but deletion hides it from its own sender too. Only the level 9 caller
    // gets it.
    c.Message(4, 2, 0, "GONE", 1, "d\r\n").Deleted = true;
    // Secured mail to ALL names no addressee who could be let in, so ANN, BOB and CAROL all miss
    // it.
    c.Message(5, 3, 0, "SYSOP ONLY", 1, "e\r\n").Secured = true;
    c.Message(6, 2, 4, "TO CAROL", 2, "f\r\n").Secured = true;
    c.Caller(k.user, k.level);
    // A start of 0 takes in the base from its first message. The other zeros leave the scan
    // unfiltered, so only the visibility rules decide what is shown.
    c.Run([](Board& b) { ScanMessages(b, 0, 0, 0, 0); });
    for (size_t i = 0; i < k.shown.size(); ++i) {
      // The prompt differs from message to message and from caller to caller, so the loop waits
      // only for this piece of it. One Enter is sent for each expected header; one header too many
      // would leave the scan at a prompt nobody answers.
      ASSERT_TRUE(c.h.Expect("-> ")) << "reader prompt " << i + 1;
      c.h.Send("\r");
    }
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.ShownNumbers(), k.shown);
    EXPECT_EQ(c.h.AllOutput().find(" Sorry, no new mail"), std::string::npos);
    // Only the addressee's reading marks a message received.
    EXPECT_EQ(MessageAt(c.h.board(), 2).Received, k.user == 1);
  }
}

// User numbers past 32,767 are stored in the signed fields as their 16 bits:
// such a caller still finds the secured mail he sent or was sent, may manage
// it, and his reading marks it received; the sysop sees the sender's level.
TEST(ScanMessages, CallersPastUserNumber32767KeepTheirSecuredMail) {
  struct Case {
    uint16_t user;
    uint8_t level;
    std::string prompt;
  };
  const Case cases[] = {
      {40'000, 5, kManagePrompt},  // the sender
      {33'000, 5, kManagePrompt},  // the addressee
      {33'001, 5, ""},             // someone else: not shown
      {1, 9, kManagePrompt},       // the sysop
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("user " + std::to_string(k.user));
    MessageCall c;
    std::vector<MessageCall::User> users;
    // The file has to reach user 40,000, because the sysop's header looks up both parties by
    // number and prints their names and the sender's level.
    for (int n = 1; n <= 40'000; ++n)
      users.push_back({n == 1 ? "THE SYSOP" : "CALLER " + std::to_string(n), 5});
    c.Users(users);
    // The casts store the numbers as their 16 bits: 40,000 becomes 40,000 - 65,536 = -25,536 and
    // 33,000 becomes -32,536. Matching them with a caller's number works only when both sides are
    // taken as unsigned again.
    c.Message(1, static_cast<int16_t>(40'000), static_cast<int16_t>(33'000), "FAR MAIL", 1, "t\r\n")
        .Secured = true;
    c.Caller(k.user, k.level);
    c.Run([](Board& b) { ScanMessages(b, 0, 0, 0, 0); });
    // User 33,001 has no prompt to answer: the message is hidden from him and the scan ends by
    // itself.
    if (!k.prompt.empty()) c.Play({{k.prompt, "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.ShownNumbers(), k.prompt.empty() ? std::vector<int>{} : std::vector<int>{1});
    EXPECT_EQ(MessageAt(c.h.board(), 1).Received, k.user == 33'000);
    if (k.level == 9) {
      EXPECT_NE(c.h.AllOutput().find("  To: CALLER 33000   From: CALLER 40000 [  5 ]  "),
                std::string::npos)
          << c.h.AllOutput();
    }
  }
}

// The sysop's powers in the reader belong to level 9 exactly: a stored level
// of 10 or 255 is no more a sysop than level 8.
TEST(ScanMessages, SysopPowersAreLevelNineExactly) {
  for (const uint8_t level : {8, 9, 10, 255}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const bool sysop = level == 9;
    ReaderCall c;
    // Both messages are from BOB to ALL, so ANN has no rights of her own in them, and a manage
    // prompt can come only from the level under test.
    c.Message(1, 2, 0, "TO ALL", 1, "t\r\n");
    c.Message(2, 2, 0, "GONE", 1, "t\r\n").Deleted = true;
    c.Caller(1, level);
    c.Run([](Board& b) { ScanMessages(b, 0, 0, 0, 0); });
    // C changes the sender's level for the sysop and is Enter for others;
    // P and U act only for the sysop too.
    c.Play({{sysop ? kManagePrompt : kPlainPrompt, "C"}});
    if (sysop) {
      // Traced for level 9: C with an empty answer shows message 1 again, P secures it and shows
      // it once more, and Enter goes on to message 2. That gives the headers 1, 1, 1, 2. The other
      // levels see message 1 once and finish, as the deleted message is hidden from them.
      c.Play({{"New Level: ", "\r"}, {kManagePrompt, "P"}, {kManagePrompt, "\r"}});
      // No prompt follows this U: undeleting a message without replies ends its turn, and it is
      // the last one in the base.
      c.Play({{kManagePrompt, "U"}});
    }
    ASSERT_EQ(c.h.WaitForExit(), 0);
    const std::string out = c.h.AllOutput();
    EXPECT_EQ(c.ShownNumbers(), sysop ? (std::vector<int>{1, 1, 1, 2}) : std::vector<int>{1});
    EXPECT_EQ(out.find("Sysop : (C)hg Level .. (U)ndelete ") != std::string::npos, sysop);
    EXPECT_EQ(out.find("BOB LOWLY [  1 ] ") != std::string::npos, sysop);
    EXPECT_EQ(out.find("New Level: ") != std::string::npos, sysop);
    EXPECT_EQ(MessageAt(c.h.board(), 1).Secured, sysop);
    EXPECT_EQ(MessageAt(c.h.board(), 2).Deleted, !sysop);
  }
}

TEST(ScanMessages, QStopsTheScanAndTheNextScanStartsAgain) {
  ReaderCall c;
  for (uint16_t n = 1; n <= 3; ++n)
    c.Message(n, 2, 0, "S" + std::to_string(n), 1, "t\r\n");
  c.Caller(1, 5);
  // Both scans run on the same board, so a Q remembered from the first would be there to stop the
  // second.
  c.Run([](Board& b) {
    ScanMessages(b, 1, 0, 0, 0);
    ScanMessages(b, 2, 0, 0, 0);
  });
  // Q ends the first scan at message 1. The second starts at position 2 and shows 2 and 3, one
  // Enter each.
  c.Play({{kPlainPrompt, "Q"}, {kPlainPrompt, "\r"}, {kPlainPrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{1, 2, 3}));
  // The last key is shared state on the board and outlives a scan, so it has to be back to a space
  // and not still Q.
  EXPECT_EQ(c.h.board().messages.LastReaderKey, ' ');
}

TEST(ScanMessages, AStartPastEveryNumberShowsNoMessage) {
  ReaderCall c;
  c.Message(1, 2, 0, "ONE", 1, "t\r\n");
  c.Caller(1, 5, 1);
  // No message is numbered 2 or higher, so there is no position to return. The result cannot be 0,
  // since a scan from 0 shows the whole base and message 1 would appear.
  c.Run([](Board& b) { ScanMessages(b, FirstPositionFrom(b, 2), 0, 0, 0); });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Line(" Sorry, no new mail"));
}

TEST(MessageMenu, NewShowsWhatIsAboveTheLastReadNumberAndLogsIt) {
  ReaderCall c;
  for (uint16_t n = 1; n <= 3; ++n)
    c.Message(n, 2, 0, "S" + std::to_string(n), 1, "t\r\n");
  // The third argument is the last message number this caller has read. With 1, New begins at
  // message 2.
  c.Caller(1, 5, 1);
  c.Run([](Board& b) { MessageMenu(b); });
  const std::string menu_prompt = " Select Option or Press (ENTER) To Exit: ";
  c.Play({{menu_prompt, "N"},
          {kPlainPrompt, "\r"},
          {kPlainPrompt, "\r"},
          {menu_prompt, "N"},
          {menu_prompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{2, 3}));
  EXPECT_EQ(c.h.board().call.LastReadMessage, 3);
  const std::string out = c.h.AllOutput();
  const std::string menu =
      kClear + kBlank + kBlank +
      Line(" (A)ll (E)nter (F)rom (M)enu (N)ew (S)ection (T)o (R)eview (U)pload") + kBlank +
      Line(" Total Messages:    3   Next Message:    4") + Asked(menu_prompt);
  EXPECT_EQ(out.substr(0, menu.size()), menu);
  // The second New finds nothing.
  EXPECT_NE(out.find(menu.substr(2) + kClear + Line(" Sorry, no new mail") + menu),
            std::string::npos);
  // Each choice of New writes its log line, including the second one, which found no message to
  // show.
  EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"),
            "_3-5-93  :  ANN AUTHOR VIEWED ALL NEW MESSAGES\r\n"
            "_3-5-93  :  ANN AUTHOR VIEWED ALL NEW MESSAGES\r\n");
  // Nothing changed: MESSAGES.BBS is not written.
  EXPECT_FALSE(c.h.board().messages.index.Dirty);
}

// The carrier lost at the reader's prompt unwinds the scan and the menu
// without another prompt, and the deletion still reaches MESSAGES.BBS.
TEST(MessageMenu, ACarrierLostInTheReaderStillSavesTheIndex) {
  ReaderCall c;
  c.Message(1, 2, 1, "TO ANN", 1, "t\r\n");
  c.Message(2, 2, 1, "AGAIN", 1, "t\r\n");
  c.Caller(1, 5);
  c.Run([](Board& b) { MessageMenu(b); });
  // ANN is the addressee of both messages, so she has the manage prompt and may delete. The menu's
  // N and the reader's D are single keys without Enter.
  c.Play({{" Select Option or Press (ENTER) To Exit: ", "N"}, {kManagePrompt, "D"}});
  ASSERT_TRUE(c.h.Expect(Line("Msg #1 Deleted") + kBlank));
  // The carrier is dropped only after message 2's prompt has been seen. Dropped earlier, the loss
  // could fall in the middle of the deletion and the test would prove something else.
  ASSERT_TRUE(c.h.Expect(kManagePrompt));
  c.h.modem().SetCarrier(false);
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  // The output must end with the prompt itself: neither the reader nor the menu writes anything
  // more to a caller who is gone.
  EXPECT_EQ(out.substr(out.size() - kManagePrompt.size()), kManagePrompt);
  const std::string index = c.h.dir().Read("MESSAGES.BBS");
  // A stored record takes 27 bytes, so two messages make 54. Byte 23 of a record is its deleted
  // flag, which for message 2 lies at 27 + 23 = 50.
  ASSERT_EQ(index.size(), 2u * 27u);
  EXPECT_EQ(index[23], 1);       // message 1 deleted
  EXPECT_EQ(index[27 + 23], 0);  // message 2 not
  EXPECT_FALSE(c.h.board().messages.index.Dirty);
}

// All from the first message on an empty answer, Review, From with a long
// name (the log keeps 25 characters of the item), the menu's M and an
// unknown key, each with its log line or none.
TEST(MessageMenu, AllReviewFromAndMenuKeys) {
  MessageCall c;
  c.Users({{"ANN AUTHOR", 5}, {"BARTHOLOMEW LONGNAME", 1}});
  c.Message(1, 2, 0, "ONE", 1, "t\r\n");
  c.Message(2, 1, 0, "TWO", 1, "t\r\n");
  c.Caller(1, 5, 2);
  c.Run([](Board& b) { MessageMenu(b); });
  const std::string menu_prompt = " Select Option or Press (ENTER) To Exit: ";
  // The empty answer means different things here: after A it starts at the first message, while
  // after R it shows no header. The name is typed in lower case and still finds the user. X only
  // brings the menu's prompt back.
  c.Play({{menu_prompt, "A"},
          {" Begin with which message? ", "\r"},
          {kPlainPrompt, "\r"},
          {kPlainPrompt, "\r"},
          {menu_prompt, "R"},
          {" Start scan at which message number? ", "\r"},
          {menu_prompt, "F"},
          {" Sender's name? ", "bartholomew longname\r"},
          {" Begin with which message? ", "1\r"},
          {kPlainPrompt, "\r"},
          {menu_prompt, "X"},
          {menu_prompt, "M"},
          {menu_prompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{1, 2, 1}));
  // "MESSAGES FROM BARTHOLOMEW" is exactly 25 characters (8 + 1 + 4 + 1 + 11), so the surname is
  // cut off. Review is logged although its empty answer showed nothing; X and M leave no line.
  EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"),
            "_3-5-93  :  ANN AUTHOR VIEWED MESSAGES FOR <ALL>\r\n"
            "_3-5-93  :  ANN AUTHOR VIEWED (SCAN-ALL-MESSAGES)\r\n"
            "_3-5-93  :  ANN AUTHOR VIEWED MESSAGES FROM BARTHOLOMEW\r\n");
  // M shows the menu screen (missing here) in place of the expert's line.
  const std::string totals = kBlank + Line(" Total Messages:    2   Next Message:    3");
  EXPECT_NE(c.h.AllOutput().find(Asked(menu_prompt) + Line("CHKMAIL.ASC Non-existent") + totals +
                                 Asked(menu_prompt)),
            std::string::npos);
  // Reading does not lower the last-read number.
  EXPECT_EQ(c.h.board().call.LastReadMessage, 2);
}

// Past message 32,767 the answer "*" still starts after the last message
// read: the number asked for is 16 bits wide and compared unsigned, so it
// does not go back to 32,767 nor turn into "nothing".
TEST(MessageMenu, TheStarAnswerPastMessage32767StartsAfterTheLastRead) {
  MessageCall c;
  c.Users({{"ANN AUTHOR", 5}});
  // The older messages expose a wrong start. Clipped to 32,767, the scan would also show message
  // 40000, which has been read; the right start, 40,001, leaves exactly the two new ones.
  c.Message(32766, 1, 0, "OLD", 1, "t\r\n");
  c.Message(40000, 1, 0, "READ", 1, "t\r\n");
  c.Message(40001, 1, 0, "NEW", 1, "t\r\n");
  c.Message(40002, 1, 0, "NEWER", 1, "t\r\n");
  c.Caller(1, 5, 40000);
  c.Run([](Board& b) { MessageMenu(b); });
  const std::string menu_prompt = " Select Option or Press (ENTER) To Exit: ";
  c.Play({{menu_prompt, "R"},
          {" Start scan at which message number? ", "*\r"},
          {"Press Enter To Continue ", "\r"},
          {menu_prompt, "A"},
          {" Begin with which message? ", "*\r"},
          {kPlainPrompt, "\r"},
          {kPlainPrompt, "\r"},
          {menu_prompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{40001, 40002, 40001, 40002}));
}

TEST(MessageMenu, BelowTheMessageLevelTheMenuIsRefused) {
  ReaderCall c;
  // The level given to the call is what counts: BOB's stored record has 1, but he calls with 0,
  // below the required 1.
  c.Caller(2, 0);
  c.Run([](Board& b) { MessageMenu(b); });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(),
            "\a\a\a" + Line("Unauthorized Action Requested - Restricted Access.") +
                Line("You Must Have An Access Level Of At Least 1 /read messages"));
}

TEST(CheckMailbox, ShowsUnreceivedMailMarksItAndKeepsTheLastReadNumber) {
  ReaderCall c;
  // Four messages, one reason each: this one was already received, the second is to ALL and so not
  // personal mail, the third is new, and the fourth is deleted. Only number 3 is left to show.
  c.Message(1, 2, 1, "OLD", 1, "t\r\n").Received = true;
  c.Message(2, 2, 0, "TO ALL", 1, "t\r\n");
  c.Message(3, 2, 1, "NEW", 1, "t\r\n");
  c.Message(4, 2, 1, "GONE", 1, "t\r\n").Deleted = true;
  c.Caller(1, 5, 0);
  c.Run([](Board& b) { CheckMailbox(b); });
  c.Play({{kManagePrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{3}));
  // The 30 bytes are two blank lines of 3 bytes each and the 24 characters of the heading. No line
  // break follows the heading, because the result continues on the same line.
  EXPECT_EQ(c.h.AllOutput().substr(0, 6 + 24), kBlank + kBlank + "Checking Your Mailbox - ");
  // Message 3 was read, but the field stays at 0. Were it raised to 3, a later New would skip
  // message 2, which the caller has not seen.
  EXPECT_EQ(c.h.board().call.LastReadMessage, 0);
  // Saved at once, with the received mark.
  const std::string index = c.h.dir().Read("MESSAGES.BBS");
  ASSERT_EQ(index.size(), 4u * 27u);
  // The third record starts at 2 * 27 = 54, and its received flag is the last of its 27 bytes, at
  // 54 + 26 = 80.
  EXPECT_EQ(index[2 * 27 + 26], '\x01');
}

TEST(CheckMailbox, NothingNewIsSaidOnTheSameLine) {
  ReaderCall c;
  c.Message(1, 2, 0, "TO ALL", 1, "t\r\n");
  c.Caller(1, 5, 0);
  c.Run([](Board& b) { CheckMailbox(b); });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(),
            kBlank + kBlank + "Checking Your Mailbox - " + Line(" Sorry, no new mail") + kBlank);
}

TEST(ReaderKeys, DeleteWithRepliesAsksAndDeletesTheThread) {
  ReaderCall c;
  // The marker holds the number of the first reply only. The replies carry the subject "MSG 1",
  // after the number of the message they answer, and message 3 is deleted through that subject.
  c.Message(1, 1, 2, "TOPIC", 1, "t\r\n").ReplyMarker = 2;
  c.Message(2, 2, 1, "MSG 1", 1, "t\r\n");
  c.Message(3, 2, 1, "MSG 1", 1, "t\r\n");
  c.Caller(1, 5);
  c.Run([](Board& b) { ReadMessage(b, 1); });
  c.Play({{kManagePrompt, "D"}, {"Delete Replies (Y/N)? ", "Y"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  EXPECT_NE(
      out.find(Asked(kManagePrompt) + Line("Msg #1 Deleted") + Asked("Delete Replies (Y/N)? ") +
               Line("Msg #2 Deleted") + Line("Msg #3 Deleted") + kBlank),
      std::string::npos);
  for (int p = 1; p <= 3; ++p)
    EXPECT_TRUE(MessageAt(c.h.board(), p).Deleted) << p;
}

TEST(ReaderKeys, DeleteKeepingRepliesGivesThemANewSubject) {
  ReaderCall c;
  c.Message(1, 1, 2, "TOPIC", 1, "t\r\n").ReplyMarker = 2;
  c.Message(2, 2, 1, "MSG 1", 1, "t\r\n");
  c.Caller(1, 5);
  c.Run([](Board& b) { ReadMessage(b, 1); });
  c.Play({{kManagePrompt, "D"},
          {"Delete Replies (Y/N)? ", "N"},
          {"New Subject(14 Char Max): ", "ORPHANS OF TOPIC ONE\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(Asked("Delete Replies (Y/N)? ") + Line("Reply Subject: MSG 1") +
                                 Answered("New Subject(14 Char Max): ", "ORPHANS OF TOPIC ONE")),
            std::string::npos);
  EXPECT_TRUE(MessageAt(c.h.board(), 1).Deleted);
  EXPECT_FALSE(MessageAt(c.h.board(), 2).Deleted);
  // The subject field keeps 14 characters: "ORPHANS OF TOPIC ONE" becomes "ORPHANS OF TOP". The
  // caller still sees all he typed, as the cut is made on the stored value.
  EXPECT_EQ(MessageAt(c.h.board(), 2).Subject, "ORPHANS OF TOP");
}

// Enter at the thread question keeps the replies as N does; any other key
// leaves them as they were, tag and all.
TEST(ReaderKeys, DeleteRepliesQuestionByKey) {
  struct Case {
    const char* key;
    bool retagged;
  };
  for (const Case& k : {Case{"\r", true}, Case{"X", false}}) {
    SCOPED_TRACE(k.key);
    ReaderCall c;
    c.Message(1, 1, 2, "TOPIC", 1, "t\r\n").ReplyMarker = 2;
    c.Message(2, 2, 1, "MSG 1", 1, "t\r\n");
    c.Caller(1, 5);
    c.Run([](Board& b) { ReadMessage(b, 1); });
    c.Play({{kManagePrompt, "D"}, {"Delete Replies (Y/N)? ", k.key}});
    if (k.retagged) c.Play({{"New Subject(14 Char Max): ", "LOOSE ENDS\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    const std::string out = c.h.AllOutput();
    const std::string after_question =
        k.retagged ? Line("Reply Subject: MSG 1") +
                         Answered("New Subject(14 Char Max): ", "LOOSE ENDS") + kBlank
                   : kBlank;
    // Comparing the end of the output shows that nothing follows the answer, so the X case cannot
    // ask for a subject unnoticed.
    const std::string tail = Asked("Delete Replies (Y/N)? ") + after_question;
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    // The question concerns only the replies. The message itself is deleted whatever the key.
    EXPECT_TRUE(MessageAt(c.h.board(), 1).Deleted);
    EXPECT_FALSE(MessageAt(c.h.board(), 2).Deleted);
    EXPECT_EQ(MessageAt(c.h.board(), 2).Subject, k.retagged ? "LOOSE ENDS" : "MSG 1");
  }
}

// Q in the scan of a thread ends that scan only; the scan the reader was
// called from goes on with the next message.
TEST(ReaderKeys, QInTheRepliesEndsOnlyTheReplyScan) {
  ReaderCall c;
  // No reply marker is set here, and S still finds messages 2 and 3, so the thread is found by the
  // subject "MSG 1".
  c.Message(1, 2, 0, "TOPIC", 1, "t\r\n");
  c.Message(2, 4, 0, "MSG 1", 1, "t\r\n");
  c.Message(3, 4, 0, "MSG 1", 1, "t\r\n");
  c.Message(4, 2, 0, "LATER", 1, "t\r\n");
  c.Caller(1, 5);
  c.Run([](Board& b) { ScanMessages(b, 1, 0, 0, 0); });
  // S opens the reply scan, which shows message 2, and Q closes it. The outer scan then goes on
  // after message 1, so 2 appears a second time, followed by 3 and 4: 1, 2, 2, 3, 4.
  c.Play({{kPlainPrompt, "S"},
          {kPlainPrompt, "Q"},
          {kPlainPrompt, "\r"},
          {kPlainPrompt, "\r"},
          {kPlainPrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{1, 2, 2, 3, 4}));
  EXPECT_EQ(c.h.AllOutput().find("No replies"), std::string::npos);
  EXPECT_EQ(c.h.board().messages.LastReaderKey, ' ');
}

// Undeleting a message without replies asks nothing and goes on with the scan.
TEST(ReaderKeys, UndeleteWithoutRepliesFinishes) {
  ReaderCall c;
  c.Message(1, 2, 0, "GONE", 1, "t\r\n").Deleted = true;
  c.Message(2, 2, 0, "NEXT", 1, "t\r\n");
  c.Caller(3, 9);
  c.Run([](Board& b) { ScanMessages(b, 1, 0, 0, 0); });
  c.Play({{kManagePrompt, "U"}, {kManagePrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{1, 2}));
  EXPECT_NE(c.h.AllOutput().find(Asked(kManagePrompt) + Line("Msg #1 Undeleted") + kBlank + kClear),
            std::string::npos);
  EXPECT_EQ(c.h.AllOutput().find("Restore Replies"), std::string::npos);
  EXPECT_FALSE(MessageAt(c.h.board(), 1).Deleted);
  // The scan marks the index as changed but does not write it. Saving is left to callers such as
  // MessageMenu, which clears the mark.
  EXPECT_TRUE(c.h.board().messages.index.Dirty);
}

TEST(ReaderKeys, SysopKeysFromAnotherCallerActAsEnter) {
  for (const char* key : {"C", "P", "U", "D", "M"}) {
    SCOPED_TRACE(key);
    ReaderCall c;
    c.Message(1, 2, 0, "TO ALL", 1, "t\r\n");
    c.Message(2, 2, 0, "NEXT", 1, "t\r\n");
    c.Caller(1, 5);
    c.Run([](Board& b) { ScanMessages(b, 1, 0, 0, 0); });
    c.Play({{kPlainPrompt, key}, {kPlainPrompt, "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{1, 2}));
    // The whole record is compared with the one laid out at the start, so a change to any field
    // fails the test, not only to the one a key stands for.
    EXPECT_EQ(MessageAt(c.h.board(), 1), c.records[0]);
  }
}

TEST(ReaderKeys, SysopUndeletesRestoresRepliesAndSwitchesPrivacy) {
  ReaderCall c;
  MessageRecord& m = c.Message(1, 1, 0, "TOPIC", 1, "t\r\n");
  m.Deleted = true;
  m.ReplyMarker = 2;
  c.Message(2, 2, 1, "MSG 1", 1, "t\r\n").Deleted = true;
  c.Caller(3, 9);
  c.Run([](Board& b) { ReadMessage(b, 1); });
  // With replies restored, U shows the message again, unlike an undelete without replies. P then
  // secures it and shows it a third time. The last wait includes the end of the sysop's line, so
  // it also checks that the secured message now offers (P)ublic.
  c.Play({{kManagePrompt, "U"},
          {"Restore Replies (Y/N)? ", "Y"},
          {kManagePrompt, "P"},
          {"(P)ublic  \r\n" + kManagePrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(Line("Msg #1 Undeleted") + Asked("Restore Replies (Y/N)? ") +
                                 Line("Msg #2 Undeleted")),
            std::string::npos);
  EXPECT_FALSE(MessageAt(c.h.board(), 1).Deleted);
  EXPECT_FALSE(MessageAt(c.h.board(), 2).Deleted);
  EXPECT_TRUE(MessageAt(c.h.board(), 1).Secured);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{1, 1, 1}));
}

TEST(ReaderKeys, SysopChangesTheSendersLevelInHisRecord) {
  ReaderCall c;
  c.Message(1, 2, 0, "HELLO", 1, "t\r\n");
  c.Caller(3, 9);
  c.Run([](Board& b) { ReadMessage(b, 1); });
  // The reader acts on C at once, while "New Level: " reads a line and needs its Enter. The
  // message is then shown again and takes one more key.
  c.Play({{kManagePrompt, "C"}, {"New Level: ", "4\r"}, {kManagePrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(Asked(kManagePrompt) + kClear + Line("BOB LOWLY (1)") +
                                 Line("555-000-0002") + Line("2 MAIN ST") + Line("SPRINGFIELD") +
                                 kBlank + Answered("New Level: ", "4")),
            std::string::npos);
  // The level is read from the file itself. User records are 152 bytes long, so user 2 begins at
  // byte 152, and the access level is byte 27 of the record.
  EXPECT_EQ(static_cast<uint8_t>(c.h.dir().Read("USERIDS.BBS")[152 + 27]), 4);
}

// Enter, "*" and "?" at "New Level: " keep the sender's level: an empty
// answer taken as 0 would lock the user out.
TEST(ReaderKeys, AnEmptyNewLevelKeepsTheSendersLevel) {
  for (const char* answer : {"\r", "*\r", "?\r"}) {
    SCOPED_TRACE(Visible(answer));
    ReaderCall c;
    c.Message(1, 2, 0, "HELLO", 1, "t\r\n");
    c.Caller(3, 9);
    c.Run([](Board& b) { ReadMessage(b, 1); });
    c.Play({{kManagePrompt, "C"}, {"New Level: ", answer}, {kManagePrompt, "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(static_cast<uint8_t>(c.h.dir().Read("USERIDS.BBS")[152 + 27]), 1);
  }
}

TEST(ReaderKeys, MoveTakesASectionAfterTheList) {
  ReaderCall c;
  c.Message(1, 1, 2, "HELLO", 1, "t\r\n");
  c.Caller(1, 5);
  c.Run([](Board& b) { ReadMessage(b, 1); });
  // "?" lists the sections and asks again. Section 3 exists but is private, so the highest number
  // for this level 5 caller is 2; 3 is refused with that limit and the question is repeated until
  // 2 is taken.
  c.Play({{kManagePrompt, "M"},
          {"Which Section (List = ?): ", "?\r"},
          {"Which Section (List = ?): ", "3\r"},
          {"Which Section (List = ?): ", "2\r"},
          {kManagePrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(Answered("Which Section (List = ?): ", "?") + kClear + kClear +
                                 Line("   1 : Public Notices") + Line("   2 : Sysop Only") +
                                 kBlank + Answered("Which Section (List = ?): ", "3") +
                                 Line(" Number Too Large:    2 Maximum.")),
            std::string::npos);
  EXPECT_EQ(MessageAt(c.h.board(), 1).Section, 2);
  EXPECT_TRUE(c.h.board().messages.index.Dirty);
}

TEST(ReaderKeys, SeeRepliesScansTheThreadOnly) {
  ReaderCall c;
  c.Message(1, 1, 0, "TOPIC", 1, "t\r\n");
  c.Message(2, 2, 0, "OTHER", 1, "t\r\n");
  c.Message(3, 2, 1, "MSG 1", 1, "t\r\n");
  c.Caller(3, 9);
  c.Run([](Board& b) { ReadMessage(b, 1); });
  // S goes from message 1 straight to message 3, passing over message 2, whose subject is not "MSG
  // 1". The single Enter ends both the reply scan and the reader, without showing message 1 again.
  c.Play({{kManagePrompt, "S"}, {kManagePrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{1, 3}));
}

TEST(ReaderKeys, SeeRepliesWithoutRepliesSaysSo) {
  ReaderCall c;
  c.Message(1, 1, 0, "TOPIC", 1, "t\r\n");
  c.Caller(3, 9);
  c.Run([](Board& b) { ReadMessage(b, 1); });
  c.Play({{kManagePrompt, "S"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(Asked(kManagePrompt) + Line("No replies - end of file") + kBlank),
            std::string::npos);
}

TEST(ReviewHeaders, FivePagesOfHeadersAndHiddenOnesCount) {
  ReaderCall c;
  // Message 3 is in the private section: it counts but is not shown.
  for (uint16_t n = 1; n <= 7; ++n) {
    // Message 2 is deleted and still appears in the review, with its tag, for a level 5 caller.
    // The reader's scan would hide it from him. The private message 3 is hidden in both.
    c.Message(n, 2, 0, "R" + std::to_string(n), n == 3 ? 3 : 1, "t\r\n").Deleted = n == 2;
  }
  c.Caller(1, 5);
  c.Run([](Board& b) { ReviewHeaders(b); });
  c.Play({{" Start scan at which message number? ", "1\r"},
          {"Continue (Y/N)? ", "Y"},
          {"Press Enter To Continue ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{1, 2, 4, 5, 6, 7}));
  // A page covers five messages, not five headers: 1 to 5 are counted, 3 is left out, and the
  // question comes after four headers. Y clears the screen before the next page.
  const std::string first_page =
      Answered(" Start scan at which message number? ", "1") + kClear +
      Header("ALL", "BOB LOWLY", "R1", 1, kSection1, kDate) +
      Header("ALL", "BOB LOWLY", "R2", 2, kSection1, kDate, " (Deleted!) ") +
      Header("ALL", "BOB LOWLY", "R4", 4, kSection1, kDate) +
      Header("ALL", "BOB LOWLY", "R5", 5, kSection1, kDate) + Asked("Continue (Y/N)? ") + kClear;
  EXPECT_EQ(out.substr(0, first_page.size()), first_page);
  EXPECT_EQ(out.substr(first_page.size()),
            Header("ALL", "BOB LOWLY", "R6", 6, kSection1, kDate) +
                Header("ALL", "BOB LOWLY", "R7", 7, kSection1, kDate) +
                Asked("Press Enter To Continue "));
}

TEST(ReviewHeaders, AnEmptyAnswerShowsNothing) {
  ReaderCall c;
  for (uint16_t n = 1; n <= 6; ++n)
    c.Message(n, 2, 0, "R", 1, "t\r\n");
  c.Caller(1, 5);
  c.Run([](Board& b) { ReviewHeaders(b); });
  // There are six messages, more than one page, so a review that took the empty answer as "from
  // the first" would show headers and stop at a question.
  c.Play({{" Start scan at which message number? ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Answered(" Start scan at which message number? ", ""));
}

TEST(ReviewHeaders, NStopsAtOnceAndOtherKeysAskAgainAfterTheNextHeader) {
  ReaderCall c;
  for (uint16_t n = 1; n <= 8; ++n)
    c.Message(n, 2, 0, "R", 1, "t\r\n");
  c.Caller(1, 5);
  c.Run([](Board& b) { ReviewHeaders(b); });
  // Starting at 2, the first page is 2 to 6. X counts as neither yes nor no: one more header, 7,
  // follows without a clear and the question is put again. N then stops, so 8 is never shown.
  c.Play({{" Start scan at which message number? ", "2\r"},
          {"Continue (Y/N)? ", "X"},
          {"Continue (Y/N)? ", "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{2, 3, 4, 5, 6, 7}));
  const std::string out = c.h.AllOutput();
  const std::string tail =
      Header("ALL", "BOB LOWLY", "R", 6, kSection1, kDate) + Asked("Continue (Y/N)? ") +
      Header("ALL", "BOB LOWLY", "R", 7, kSection1, kDate) + Asked("Continue (Y/N)? ");
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(ReadSection, ShowsTheSectionsTheCallerMayUseAndScansOne) {
  ReaderCall c;
  c.Message(1, 2, 0, "IN ONE", 1, "t\r\n");
  c.Message(2, 2, 0, "IN TWO", 2, "t\r\n");
  c.Caller(1, 5);
  c.Run([](Board& b) { ReadSection(b); });
  // The first message is asked for by its number in the whole base, not within the section: from 1
  // on, the first message in section 2 is number 2. The private third section is missing from the
  // list.
  c.Play({{" Select Option or Press (ENTER) To Exit: ", "2\r"},
          {" Begin with which message? ", "1\r"},
          {kPlainPrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{2}));
  const std::string start = kClear + Line("   1 : Public Notices") + Line("   2 : Sysop Only") +
                            kBlank + Answered(" Select Option or Press (ENTER) To Exit: ", "2") +
                            Line(" Total Messages:    2   Last Message:    3") +
                            Answered(" Begin with which message? ", "1");
  EXPECT_EQ(c.h.AllOutput().substr(0, start.size()), start);
  EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"), "_3-5-93  :  ANN AUTHOR VIEWED MESSAGE SECTION 2\r\n");
}

// A colour caller's section list carries the yellow, blue and green
// sequences inside its lines.
TEST(ShowMessageSections, AColourCallerGetsTheNumbersAndNamesInColour) {
  ReaderCall c;
  c.Caller(1, 5);
  c.Run([](Board& b) {
    // The screen type is set inside the call because the caller as set up gets the plain list, as
    // the section test above shows.
    b.call.ScreenType = 2;
    ShowMessageSections(b);
  });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string yellow = "\x1b[0;1;33;40m";
  const std::string blue = "\x1b[0;1;34;40m";
  const std::string green = "\x1b[0;1;32;40m";
  // The sequences sit between the columns without changing them: two spaces, the number in two
  // places and " : " line up as in the plain list.
  const std::string lines = "  " + yellow + " 1" + blue + " : " + Line(green + "Public Notices") +
                            "  " + yellow + " 2" + blue + " : " + Line(green + "Sysop Only");
  const std::string out = c.h.AllOutput();
  ASSERT_GE(out.size(), lines.size());
  EXPECT_EQ(out.substr(out.size() - lines.size()), lines);
}

// Message numbers past what a typed number holds still leave the questions
// for a first number usable.
TEST(AskStartPosition, NumbersAboveThirtyTwoThousandStillTakeAnAnswer) {
  ReaderCall c;
  c.Message(1, 2, 0, "OLD", 1, "t\r\n");
  c.Message(40000, 2, 0, "NEW", 1, "t\r\n");
  c.Caller(1, 5, 39999);
  c.Run([](Board& b) {
    ScanMessages(b, AskStartPosition(b), 0, 0, 0);
    ReviewHeaders(b);
  });
  // Answer 1 lets both messages through. In the review, 2 is no message's number, so it starts at
  // the next higher one, 40000. Neither answer may be refused for being out of range, although the
  // base's numbers exceed 32,767.
  c.Play({{" Begin with which message? ", "1\r"},
          {kPlainPrompt, "\r"},
          {kPlainPrompt, "\r"},
          {" Start scan at which message number? ", "2\r"},
          {"Press Enter To Continue ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput().find("Too Large"), std::string::npos);
  EXPECT_EQ(c.ShownNumbers(), (std::vector<int>{1, 40000, 40000}));
  // Message 1 was read while the field stood at 39,999 and did not lower it; message 40000 raised
  // it.
  EXPECT_EQ(c.h.board().call.LastReadMessage, 40000);
}

TEST(ReadFrom, ANameNotOnFileReturnsWithoutALogLine) {
  ReaderCall c;
  c.Caller(1, 5);
  c.Run([](Board& b) { ReadFrom(b); });
  c.Play({{" Sender's name? ", "nobody\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(),
            Answered(" Sender's name? ", "nobody") + Line(" That Person Is Not Registered."));
  // The log file is not even created: an unknown name ends the function before anything is logged.
  EXPECT_FALSE(c.h.dir().Exists("BOARDREC.BBS"));
}

TEST(ReadTo, AnEmptyStartShowsNothingAndStillLogs) {
  ReaderCall c;
  c.Message(1, 2, 4, "TO CAROL", 1, "t\r\n");
  c.Caller(1, 5);
  c.Run([](Board& b) { ReadTo(b); });
  // The empty start shows nothing here, unlike the menu's A, where it means the first message. The
  // choice is logged all the same. The 24 characters of "MESSAGES TO CAROL CALLER" fit the log's
  // item uncut.
  c.Play({{" Name of the addressee: ", "carol caller\r"}, {" Begin with which message? ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.ShownNumbers(), std::vector<int>{});
  EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"),
            "_3-5-93  :  ANN AUTHOR VIEWED MESSAGES TO CAROL CALLER\r\n");
}

TEST(PackMessages, TheCallerSeesTheStepsButNotTheMissingFiles) {
  ReaderCall c;
  c.Message(1, 1, 0, "KEEP", 1, "t\r\n");
  // Being deleted, this message is dropped by the packing. Having no text file, it also makes the
  // removal of O2.MSG fail, which is the case under test.
  c.Message(2, 1, 0, "GONE", 1, nullptr).Deleted = true;
  c.Message(3, 1, 0, "MSG 1", 1, "t\r\n");
  c.Caller(3, 9);
  c.Run([](Board& b) { PackMessages(b); });
  // Told on the console only, and gone with the next clear.
  EXPECT_TRUE(c.h.ExpectScreen("CAN'T FIND O2.MSG"));
  c.Play({{"Re-number Messages (Y/N)? ", "Y"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // The caller's output holds no trace of the missing O2.MSG. Message 1 keeps its number and has
  // no rename line; message 3 moves into the gap and its text file follows.
  EXPECT_EQ(c.h.AllOutput(), Line("Packing Messages!") + Asked("Re-number Messages (Y/N)? ") +
                                 Line("Re-Numbering Messages!") + Line("Renamed O3.MSG to O2.MSG") +
                                 kClear);
  EXPECT_EQ(c.h.dir().Read("TEMP.FIL"), "O3.MSG*O2.MSG\r\n");
  // Two messages are left, numbered 1 and 2, so the next one is 3.
  EXPECT_EQ(c.h.board().messages.index.NextNumber, 3);
}

}  // namespace
