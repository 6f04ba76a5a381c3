// Message entry as the caller sees it: the header questions and preview, the
// entry screen with its line prompts and the wrap's echo, the editor's
// listings and prompts, the menu's Enter with its log line, and the stored
// message read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "messages/message_base.h"
#include "messages/message_entry.h"
#include "messages/message_reader.h"
#include "tests/messages/message_call_fixture.h"

namespace {

using namespace shown;

// Each prompt serves twice: Play waits for it before typing the answer, and the expected screens
// are built from it. A change in the board's wording is therefore made here once, and a wrong text
// shows up as a prompt that is not met.
const std::string kToWhom = "A Message To: ";
const std::string kSubject = "Subject (14 Character Maximum): ";
const std::string kWhichSection = "Which Section (List = ?): ";
const std::string kContinue = "  Continue (Y/N)? ";
const std::string kSelect = "Select Option: ";

const std::string kEntryScreen =
    kClear + kBlank +
    Line(" You may ASCII UPLOAD or TYPE the text: 40 lines of 72 characters maximum. A") +
    Line(" blank line ends the entry. A blank ' ' at the start of line forces new line.") +
    Line("[" + std::string(75, '-') + "]");
// Ends with the answered form of the select prompt, line end included, so it matches only where a
// key has already been taken at the menu.
const std::string kEditorMenu =
    Line("(A)bort message (C)ontinue composition (D)elete a particular line ") +
    Line("(E)dit a line  (L)ist message  (R)eplace one line (S)tore message") + kBlank +
    Asked(kSelect);

// User numbers follow the order of this list, so ANN AUTHOR is 1, BOB LOWLY 2 and THE SYSOP 3, and
// the tests use these numbers as senders and addressees. A new user belongs at the end, and also
// changes the expected listings and their count of 3. The caller is set in the constructor, so a
// test can replace it before Run.
struct EntryCall : MessageCall {
  EntryCall() {
    Users({{"ANN AUTHOR", 5}, {"BOB LOWLY", 1}, {"THE SYSOP", 9}});
    Caller(1, 5);
  }
};

TEST(EnterMessage, HeaderQuestionsPreviewAndTheEntryScreen) {
  EntryCall c;
  // This message holds number 1, which is why the preview below shows #2 and the text goes to
  // O2.MSG.
  c.Message(1, 2, 0, "OLDER", 1, "t\r\n");
  c.Run([](Board& b) { EnterMessage(b, true); });
  c.Play({{kToWhom, "bob lowly\r"},
          {kSubject, "Greetings\r"},
          {kWhichSection, "2\r"},
          {"?): ", "S"},
          {kContinue, "Y"},
          {" 1: ", "Hi\r"},
          {" 2: ", "\r"},
          {kSelect, "S"}});
  // The operation runs on the board's thread, so the test waits for its end before it looks at the
  // output, the records or the files. Run's script returns 0 after the operation has come back and
  // 1 when the line could not be opened, so the value also tells that the entry really ran.
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // The warning comes before the ruler.
  const std::string screen_with_warning =
      kClear + kBlank +
      Line(" You may ASCII UPLOAD or TYPE the text: 40 lines of 72 characters maximum. A") +
      Line(" blank line ends the entry. A blank ' ' at the start of line forces new line.") +
      Line(" WARNING!  IF YOUR MESSAGE IS LONGER THAN 40 LINES THE UPLOAD WILL ABORT!") +
      Line("[" + std::string(75, '-') + "]");
  // The whole output is compared, so an extra or missing byte anywhere fails. Questions taking a
  // typed line echo the answer, while those taking one key, such as S for secured, show just the
  // prompt and a line end. In the text a finished line sends CR LF CR before the next number, and
  // the empty line that ends the entry sends a lone CR.
  const std::string all =
      kClear + Line("ENTER A NAME, A < ? > FOR THE USER LISTING, OR PRESS < ENTER > FOR 'ALL'") +
      kBlank + Answered(kToWhom, "bob lowly") + Answered(kSubject, "Greetings") +
      Answered(kWhichSection, "2") + Asked("(P)ublic or (S)ecured 'Addresse and SysOp(s)'?): ") +
      kClear +
      Header("BOB LOWLY", "ANN AUTHOR", "Greetings", 2, "Sysop Only ", "3-5-93 ", " (Secured!) ") +
      Asked(kContinue) + screen_with_warning + " 1: Hi\r\n\r 2: \r" + kBlank + kEditorMenu;
  EXPECT_EQ(c.h.AllOutput(), all);
  // MessageAt takes the position in the index, counted from 1, not the message number. Here both
  // are 2; in the reply test at the end they differ.
  const MessageRecord& m = MessageAt(c.h.board(), 2);
  EXPECT_EQ(m.Number, 2);
  EXPECT_EQ(m.Sender, 1);
  EXPECT_EQ(m.Addressee, 2);
  EXPECT_EQ(m.Subject, "Greetings");
  EXPECT_EQ(m.Section, 2);
  EXPECT_TRUE(m.Secured);
  // The empty line that ended the typing is not part of the stored text.
  EXPECT_EQ(c.h.dir().Read("O2.MSG"), "Hi\r\n");
}

// The header of a public message to all in section 1, answered.
void ToAll(EntryCall& c) {
  // An empty name addresses the message to all. The public-or-secured question is not asked then,
  // so the script goes from the section straight to the continue question; a script for a named
  // user needs an answer in between.
  c.Play({{kToWhom, "\r"}, {kSubject, "Hello\r"}, {kWhichSection, "1\r"}, {kContinue, "Y"}});
}

TEST(TypeText, TheWrapErasesTheCarriedWordAndShowsItOnTheNextLine) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, false); });
  ToAll(c);
  // 59 letters and a blank make 60 characters, and the 13 of the carried word bring the line to
  // 73, one more than the 72 allowed. The last b therefore sets off the wrap.
  const std::string first = std::string(59, 'a') + " ";
  const std::string carried(13, 'b');
  c.Play({{" 1: ", first + carried}, {carried, "c\r"}, {" 3: ", "\r"}, {kSelect, "S"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  const std::string typing = " 1: " + first + carried + std::string(13, '\b') +
                             std::string(13, ' ') + "\n\r 2: " + carried + "c\r\n\r 3: \r" +
                             kBlank + kEditorMenu;
  // Without this check a short output would make the subtraction below wrap around, and substr
  // would throw instead of the test failing with the two sizes.
  ASSERT_GE(out.size(), typing.size());
  EXPECT_EQ(out.substr(out.size() - typing.size()), typing);
  // The blank at which the line was broken stays at the end of the first line, so that line is
  // stored with 60 characters.
  EXPECT_EQ(c.h.dir().Read("O1.MSG"), first + "\r\n" + carried + "c\r\n");
}

TEST(TypeText, BackspaceTakesTheLastCharacterBack) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, false); });
  ToAll(c);
  c.Play({{" 1: ", "abx\bc\r"}, {" 2: ", "\r"}, {kSelect, "S"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // The x is wiped on the caller's screen by a backspace, a blank and another backspace, since a
  // backspace alone would just move the cursor.
  EXPECT_NE(c.h.AllOutput().find(" 1: abx\b \bc\r\n\r 2: "), std::string::npos);
  EXPECT_EQ(c.h.dir().Read("O1.MSG"), "abc\r\n");
}

// With line feeds off every line end is CR and the byte 0, in the editor
// as everywhere else.
TEST(TypeText, WithLineFeedsOffALineEndsWithCrAndNul) {
  EntryCall c;
  c.Run([](Board& b) {
    b.call.LineFeedChar = 0;
    EnterMessage(b, false);
  });
  ToAll(c);
  c.Play({{" 1: ", "Hi\r"}, {" 2: ", "\r"}, {kSelect, "S"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // The length is given because the text holds zero bytes: built from the literal alone, the
  // string would stop at the first of them. The 17 bytes are 9 up to and including the first zero,
  // 5 for the second prompt and its CR, and 3 for the blank line.
  EXPECT_NE(c.h.AllOutput().find(std::string(" 1: Hi\r\r\0 2: \r \r\0", 17)), std::string::npos)
      << Visible(c.h.AllOutput());
  // The setting concerns what is sent to the caller; the stored text keeps CR LF.
  EXPECT_EQ(c.h.dir().Read("O1.MSG"), "Hi\r\n");
}

TEST(TypeText, AnUploadOfMoreThanFortyLinesStopsAtTheFortieth) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, true); });
  ToAll(c);
  ASSERT_TRUE(c.h.Expect(" 1: "));
  std::string upload;
  std::string stored;
  for (int i = 1; i <= 40; ++i) {
    // At most 28 characters long, so no line wraps and the 40 lines sent are the 40 lines counted.
    const std::string line = "Line " + std::to_string(i) + " of the uploaded text";
    upload += line + "\r";
    stored += line + "\r\n";
  }
  // Sent at once, as an upload arrives; the rest reaches the editor's prompt.
  c.h.Send(upload + "xxxx\r");
  ASSERT_TRUE(c.h.Expect("40: Line 40 of the uploaded text\r"));
  // The four x and the Enter left over from the upload have to be used up at the menu before S is
  // typed, because a key arriving while the board writes is swallowed. The x is chosen as a letter
  // that is no menu command; an a would abort the message.
  c.h.Settle(5'000);
  c.Type("S");
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.dir().Read("O1.MSG"), stored);
}

TEST(Editor, TheWhichLinePromptShowsTheCountInTwoColumns) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, false); });
  ToAll(c);
  c.Play({{" 1: ", "one\r"},
          {" 2: ", "two\r"},
          {" 3: ", "three\r"},
          {" 4: ", "four\r"},
          {" 5: ", "five\r"},
          {" 6: ", "\r"},
          {kSelect, "D"},
          {"Which line? (1 -  5)? ", "6\r"},
          {"Which line? (1 -  5)? ", "2\r"},
          {"Delete (Y/N)? ", "Y"},
          {kSelect, "S"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string listing = kBlank + Line(" 1: one") + Line(" 2: two") + Line(" 3: three") +
                              Line(" 4: four") + Line(" 5: five") + kBlank;
  const std::string after =
      kBlank + Line(" 1: one") + Line(" 2: three") + Line(" 3: four") + Line(" 4: five") + kBlank;
  EXPECT_NE(c.h.AllOutput().find(Asked(kSelect) + kClear + listing + kBlank +
                                 Answered("Which line? (1 -  5)? ", "6") +
                                 Line(" Number Too Large:    5 Maximum.") +
                                 Answered("Which line? (1 -  5)? ", "2") + kBlank + kBlank +
                                 Line(" 2: two") + kBlank + kBlank + Asked("Delete (Y/N)? ") +
                                 Line("Line deleted") + kClear + kBlank + after + kEditorMenu),
            std::string::npos);
  EXPECT_EQ(c.h.dir().Read("O1.MSG"), "one\r\nthree\r\nfour\r\nfive\r\n");
}

TEST(Editor, EditReplacesTheFirstOccurrenceOrSaysItIsNotThere) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, false); });
  ToAll(c);
  c.Play({{" 1: ", "the cat sat\r"},
          {" 2: ", "\r"},
          {kSelect, "E"},
          {"Which line? (1 -  1)? ", "1\r"},
          {"Enter the string to replace: ", "dog\r"},
          {"Enter the new replacement: ", "cow\r"},
          {kSelect, "E"},
          {"Which line? (1 -  1)? ", "1\r"},
          {"Enter the string to replace: ", "cat\r"},
          {"Enter the new replacement: ", "lion\r"},
          {kSelect, "S"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // Both strings are asked for before the line is searched, so the caller types the replacement
  // even when the old string is missing. The line then stays as it was, which lets the second edit
  // find its cat.
  EXPECT_NE(c.h.AllOutput().find(Answered("Enter the new replacement: ", "cow") +
                                 Line("Old string not found") + kBlank),
            std::string::npos);
  EXPECT_NE(c.h.AllOutput().find(Answered("Enter the new replacement: ", "lion") + kBlank +
                                 Line(" 1: the lion sat") + kBlank + kBlank),
            std::string::npos);
  EXPECT_EQ(c.h.dir().Read("O1.MSG"), "the lion sat\r\n");
}

// The replacement line is read up to its Enter, at most 72 characters as
// the prompt says: keys past them ring the bell, and none reaches the
// editor's menu (the "a" after the blank at column 69 would abort there).
TEST(Editor, ReplaceTakesTheWholeLineAndNoKeyOfItIsACommand) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, false); });
  ToAll(c);
  // 68 letters and the 7 characters after them make 75. The first 72 are kept, ending in " a m",
  // and the remaining "ore" gives the three bells expected below.
  const std::string typed = std::string(68, 'n') + " a more";
  c.Play({{" 1: ", "one\r"},
          {" 2: ", "\r"},
          {kSelect, "R"},
          {"Which line? (1 -  1)? ", "1\r"},
          {Line("New line - 72 char maximum:") + "? ", typed + "\r"},
          {kSelect, "S"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string kept = typed.substr(0, 72);
  EXPECT_NE(c.h.AllOutput().find("? " + kept + "\a\a\a\r\n"), std::string::npos)
      << Visible(c.h.AllOutput());
  EXPECT_EQ(c.h.dir().Read("O1.MSG"), kept + "\r\n");
}

TEST(Editor, ContinueAfterFortyLinesIsRefusedSilently) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, false); });
  ToAll(c);
  for (int i = 1; i <= 40; ++i) {
    // The number is set in two columns, as the board prints it, from " 1: " to "40: ". The 40th
    // Enter ends the typing by itself, so no empty line follows and the next prompt is the menu's.
    c.Play({{RightAlign(std::to_string(i), 2) + ": ", "L" + std::to_string(i) + "\r"}});
  }
  c.Play({{kSelect, "C"}, {kSelect, "S"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  // Two menus in a row show that C brought neither a message nor a line prompt.
  EXPECT_NE(out.find("40: L40\r" + kBlank + kEditorMenu + kEditorMenu), std::string::npos);
  EXPECT_EQ(out.find("41: "), std::string::npos);
}

TEST(MessageMenu, EnterLogsTheEntryAndTheStoredMessageReadsBack) {
  EntryCall c;
  c.Run([](Board& b) {
    MessageMenu(b);
    b.call.LastReadMessage = 0;
    ReadMessage(b, 1);
  });
  const std::string menu_prompt = " Select Option or Press (ENTER) To Exit: ";
  c.Play({{menu_prompt, "E"}});
  ToAll(c);
  c.Play({{" 1: ", "Body text\r"},
          {" 2: ", "\r"},
          {kSelect, "S"},
          {menu_prompt, "\r"},
          {kPlainPrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // The menu writes this line, not EnterMessage, so the tests that call EnterMessage directly do
  // not find it. The date agrees with the date part of the LogonStamp set in Run.
  EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"), "_3-5-93  :  ANN AUTHOR ENTERED MESSAGE(S)\r\n");
  const std::string out = c.h.AllOutput();
  const std::string read_back =
      Asked(menu_prompt) + kClear +
      Header("ALL", "ANN AUTHOR", "Hello", 1, "Public Notices ", "MAR 05, 1993 (9:7)") +
      Line("Body text") + kBlank + Asked(kPlainPrompt) + kBlank;
  ASSERT_GE(out.size(), read_back.size());
  EXPECT_EQ(out.substr(out.size() - read_back.size()), read_back);
  // The menu's end wrote the index.
  MessageRecord expected;
  // The fields not set here must equal the defaults of a new record, since the file is compared
  // byte for byte. The addressee is one of them: a message to all stores 0.
  expected.Number = 1;
  expected.Sender = 1;
  expected.Subject = "Hello";
  expected.Section = 1;
  const MessageRecordBytes bytes = EncodeMessageRecord(expected);
  EXPECT_EQ(c.h.dir().Read("MESSAGES.BBS"),
            std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST(EnterMessage, AFullIndexSaysSoBeforeAnyQuestion) {
  EntryCall c;
  // 200 records fill the index. They are added without text files, since the refusal depends on
  // the index alone.
  for (uint16_t n = 1; n <= 200; ++n)
    c.Message(n, 2, 0, "M", 1, nullptr);
  c.Run([](Board& b) { EnterMessage(b, false); });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Line(" Sorry, no message space left."));
}

// The last message number given out leaves no number for another message.
TEST(EnterMessage, AfterTheLastNumberThereIsNoSpaceLeft) {
  EntryCall c;
  // 65535 is the largest number 16 bits can hold. Counting on would give 0, which is why the test
  // also checks that no O0.MSG appears.
  c.Message(65535, 2, 0, "LAST", 1, nullptr);
  c.Run([](Board& b) { EnterMessage(b, false); });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Line(" Sorry, no message space left."));
  EXPECT_EQ(c.h.board().messages.index.count, 1);
  EXPECT_FALSE(c.h.dir().Exists("O0.MSG"));
}

TEST(EnterMessage, ANameNotOnFileOffersTheListingAndNAbandons) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, false); });
  c.Play({{kToWhom, "nobody\r"},
          {"Check user listing (Y/N)? ", "Y"},
          {"Press Enter To Continue ", "\r"},
          {kToWhom, "nobody\r"},
          {"Check user listing (Y/N)? ", "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(
      c.h.AllOutput().find(Answered(kToWhom, "nobody") + Line("That Person Is Not Registered.") +
                           Asked("Check user listing (Y/N)? ") + kClear +
                           Line("USER:    1         NAME: ANN AUTHOR    ") +
                           Line("USER:    2         NAME: BOB LOWLY    ") +
                           Line("USER:    3         NAME: THE SYSOP    ") + kBlank +
                           Line("There are currently 3 active users.") + kBlank +
                           Asked("Press Enter To Continue ") + kClear),
      std::string::npos);
  // The flag is still set after the return, so the code that called EnterMessage can tell an
  // abandoned entry from a stored one.
  EXPECT_TRUE(c.h.board().messages.AbortEntry);
  EXPECT_EQ(c.h.board().messages.index.count, 0);
  EXPECT_FALSE(c.h.dir().Exists("O1.MSG"));
}

// "?" shows the listing at once, then the name is asked again.
TEST(EnterMessage, AQuestionMarkShowsTheListingAndAsksAgain) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, false); });
  c.Play({{kToWhom, "?\r"},
          {"Press Enter To Continue ", "\r"},
          {kToWhom, "bob lowly\r"},
          {kSubject, "Found you\r"},
          {kWhichSection, "1\r"},
          {"?): ", "P"},
          {kContinue, "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string asked_twice =
      Answered(kToWhom, "?") + kClear + Line("USER:    1         NAME: ANN AUTHOR    ") +
      Line("USER:    2         NAME: BOB LOWLY    ") +
      Line("USER:    3         NAME: THE SYSOP    ") + kBlank +
      Line("There are currently 3 active users.") + kBlank + Asked("Press Enter To Continue ") +
      kClear + Line("ENTER A NAME, A < ? > FOR THE USER LISTING, OR PRESS < ENTER > FOR 'ALL'") +
      kBlank + Answered(kToWhom, "bob lowly");
  EXPECT_NE(c.h.AllOutput().find(asked_twice), std::string::npos);
  EXPECT_EQ(c.h.AllOutput().find("Not Registered"), std::string::npos);
  // The header answers are written to the place after the last live record, and the count is
  // raised when the message is stored. After an N at the continue question the addressee can still
  // be read there while the count remains 0.
  EXPECT_EQ(MessageAt(c.h.board(), 1).Addressee, 2);
  EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"), "_3-5-93  :  ANN AUTHOR CHECKED USER LISTING\r\n");
  EXPECT_EQ(c.h.board().messages.index.count, 0);
}

// A caller who hangs up while typing leaves nothing behind: no text file,
// no live record, no further prompt.
TEST(EnterMessage, ACarrierLostWhileTypingStoresNothing) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, false); });
  ToAll(c);
  c.Play({{" 1: ", "first line\r"}, {" 2: ", "half a"}});
  // The carrier is dropped once the echo of the half line has been seen; dropped earlier, the
  // output might end before the text checked below.
  ASSERT_TRUE(c.h.Expect("half a"));
  c.h.modem().SetCarrier(false);
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  // The last 10 characters are the 4 of the line prompt and the 6 typed, so nothing was sent after
  // the loss.
  EXPECT_EQ(out.substr(out.size() - 10), " 2: half a");
  EXPECT_EQ(c.h.board().messages.index.count, 0);
  // The number is not used up either: the next message entered would still be 1.
  EXPECT_EQ(c.h.board().messages.index.NextNumber, 1);
  EXPECT_FALSE(c.h.dir().Exists("O1.MSG"));
}

TEST(EnterMessage, AnySectionRefusalAsksAgain) {
  EntryCall c;
  // The caller has level 9 here, so the refusal of section 3 comes from the addressee, BOB LOWLY
  // with level 1. The 0 is no section and is asked again without a message.
  c.Caller(3, 9);
  c.Run([](Board& b) { EnterMessage(b, false); });
  c.Play({{kToWhom, "bob lowly\r"},
          {kSubject, "Secret\r"},
          {kWhichSection, "3\r"},
          {kWhichSection, "0\r"},
          {kWhichSection, "1\r"},
          {"?): ", "P"},
          {kContinue, "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(Answered(kWhichSection, "3") +
                                 Line("User does not have access to this section!") +
                                 Answered(kWhichSection, "0") + Answered(kWhichSection, "1")),
            std::string::npos);
  EXPECT_EQ(c.h.board().messages.index.count, 0);
}

TEST(EnterMessage, APrivateSectionIsRefusedForTheCallersLevel) {
  EntryCall c;
  c.Run([](Board& b) {
    // A reply into the private section by a caller below its level.
    ReplyContext& reply = b.messages.reply;
    // The reply context supplies addressee and subject, so the script has no answers for them. Its
    // section is tried first without a question; after the refusal the caller is asked for one
    // like in any other entry.
    reply.ReplyMode = true;
    reply.ReplySubject = "MSG 9";
    reply.Addressee = 3;
    reply.Section = 3;
    reply.UseSectionOnce = true;
    EnterMessage(b, false);
  });
  c.Play({{kWhichSection, "1\r"}, {"?): ", "P"}, {kContinue, "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(),
            "\a\a\a" + Line("Unauthorized Action Requested - Restricted Access.") +
                Line("Message Section Is Not Public") + Answered(kWhichSection, "1") +
                Asked("(P)ublic or (S)ecured 'Addresse and SysOp(s)'?): ") + kClear +
                Header("THE SYSOP", "ANN AUTHOR", "MSG 9", 1, "Public Notices ", "3-5-93 ") +
                Asked(kContinue));
}

// A client that ends its lines with CR LF, CR NUL or a lone LF ends each
// line once: the text keeps its lines and its count.
TEST(EnterMessage, EnterIsOneKeyFromEveryClient) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, false); });
  c.Play({{kToWhom, "\r"}, {kSubject, "Lines\r"}, {kWhichSection, "1\r"}, {kContinue, "Y"}});
  ASSERT_TRUE(c.h.Expect(" 1: "));
  c.Type(std::string("one\r\ntwo\r\0three\nfour\r\n\r\n", 24));
  c.Play({{kSelect, "S"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.dir().Read("O1.MSG"), "one\r\ntwo\r\nthree\r\nfour\r\n");
  EXPECT_NE(c.h.AllOutput().find("one\r\n\r 2: two\r\n\r 3: three\r\n\r 4: four\r\n\r 5: \r"),
            std::string::npos)
      << Visible(c.h.AllOutput());
}

// A cursor or function key in a message line never becomes text (no cursor
// move stored to overwrite a reader's screen): Left and Delete erase the
// last character, the rest does nothing.
TEST(EnterMessage, CursorKeysNeverReachTheText) {
  EntryCall c;
  c.Run([](Board& b) { EnterMessage(b, false); });
  c.Play({{kToWhom, "\r"}, {kSubject, "Keys\r"}, {kWhichSection, "1\r"}, {kContinue, "Y"}});
  ASSERT_TRUE(c.h.Expect(" 1: "));
  // Up does nothing, Left erases the b, Delete erases the c, and the function key after the d does
  // nothing, which leaves "ad". Type sends each byte on its own, so a key sequence has to be
  // recognised across separate arrivals.
  c.Type("ab\x1b[A\x1b[Dc\x1b[3~d\x1bOP\r");
  ASSERT_TRUE(c.h.Expect(" 2: "));
  // These sequences have parameters and closing characters of their own, such as the 5C of the
  // first. None may remain in the line, so x and y end up side by side; the second Enter ends the
  // entry.
  c.Type("x\x1b[1;5Cy\x1b[5~\x1b[24~\r\r");
  c.Play({{kSelect, "S"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.dir().Read("O1.MSG"), "ad\r\nxy\r\n");
}

TEST(Reply, FromTheReaderAsksOnlyWhatAReplyNeeds) {
  EntryCall c;
  // Number 4 at position 1 keeps the two apart: the reply gets number 5 and position 2. Its name,
  // subject and section are taken from this message, so the script answers no question about them.
  c.Message(4, 2, 0, "TOPIC", 2, "question\r\n");
  c.Run([](Board& b) { ReadMessage(b, 1); });
  c.Play({{kPlainPrompt, "R"},
          {"(A)SCII Upload or (T)ype The Message? ", "T"},
          {"?): ", "P"},
          {kContinue, "Y"},
          {" 1: ", "answer\r"},
          {" 2: ", "\r"},
          {kSelect, "S"},
          {kPlainPrompt, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(
      c.h.AllOutput().find(Asked("(A)SCII Upload or (T)ype The Message? ") +
                           Asked("(P)ublic or (S)ecured 'Addresse and SysOp(s)'?): ") + kClear +
                           Header("BOB LOWLY", "ANN AUTHOR", "MSG 4", 5, "Sysop Only ", "3-5-93 ") +
                           Asked(kContinue)),
      std::string::npos);
  // Shown again after the reply, with its tag.
  EXPECT_NE(c.h.AllOutput().find(Header("ALL", "BOB LOWLY", "TOPIC", 4, "Sysop Only ",
                                        "JAN 05, 1993 (14:7)", " (Reply Follows) ")),
            std::string::npos);
  EXPECT_EQ(MessageAt(c.h.board(), 2).Subject, "MSG 4");
  EXPECT_EQ(MessageAt(c.h.board(), 2).Addressee, 2);
  // The marker holds the position of the reply in the index, 2, and not its message number, 5.
  EXPECT_EQ(MessageAt(c.h.board(), 1).ReplyMarker, 2);
}

}  // namespace
