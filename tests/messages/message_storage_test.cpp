// The message index: the 27-byte record, MESSAGES.BBS load and save, the
// text file names and reply tags, the section and ownership rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/message_base.h"
#include "messages/message_record.h"
#include "tests/messages/message_fixture.h"

namespace {

// Each byte of a two-byte field differs from its partner where the order matters, so swapped bytes
// would show: Number 0x1234 is stored as 34 12. The negative Addressee checks the sign, as -2
// becomes FE FF. Tests that need another record copy this one and change the copy.
MessageRecord Sample() {
  MessageRecord r;
  r.Number = 0x1234;
  r.Sender = 7;
  r.Addressee = -2;
  r.Subject = "MSG 17";
  r.Secured = true;
  r.Section = 5;
  r.Deleted = false;
  r.ReplyMarker = 0x0102;
  r.Received = true;
  return r;
}

// The explicit length is required because the image contains zero bytes. Built from the bare
// literal, the string would stop after 34 12 07, at the high byte of the sender. The fields add up
// as 2+2+2+1+14+1+1+1+2+1 = 27.
const std::string kSampleImage = std::string(
    "\x34\x12"                // number
    "\x07\x00"                // sender
    "\xFE\xFF"                // addressee
    "\x06"                    // subject length
    "MSG 17\0\0\0\0\0\0\0\0"  // subject, 14
    "\x01"                    // secured
    "\x05"                    // section
    "\x00"                    // deleted
    "\x02\x01"                // reply marker
    "\x01",                   // received
    27);

TEST(MessageRecordCodec, EncodesEveryFieldAtItsOffset) {
  static_assert(sizeof(MessageRecordBytes) == 27);
  const MessageRecordBytes bytes = EncodeMessageRecord(Sample());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kSampleImage);
}

TEST(MessageRecordCodec, DecodesTheImageBetweenCanaries) {
  // The record lies in bytes 4 to 30, with four bytes of 0xA5 on either side. A field read one
  // byte too early or too late would take in 0xA5 and spoil the comparison with Sample().
  std::vector<uint8_t> buffer(27 + 8, 0xA5);
  for (size_t i = 0; i < 27; ++i)
    buffer[4 + i] = static_cast<uint8_t>(kSampleImage[i]);
  const MessageRecord r = DecodeMessageRecord(std::span<const uint8_t, 27>(buffer.data() + 4, 27));
  EXPECT_EQ(r, Sample());
  EXPECT_EQ(buffer[3], 0xA5);
  EXPECT_EQ(buffer[31], 0xA5);
}

// One changed byte changes exactly one field.
TEST(MessageRecordCodec, EachByteBelongsToItsField) {
  struct Case {
    size_t offset;
    uint8_t value;
    MessageRecord expected;
  };
  std::vector<Case> cases;
  // Builds the expected record from a fresh Sample() with one change, so a decoder that also
  // disturbs a second field fails the comparison.
  auto with = [](auto change) {
    MessageRecord r = Sample();
    change(r);
    return r;
  };
  cases.push_back({0, 0x35, with([](MessageRecord& r) { r.Number = 0x1235; })});
  // Offset 1 is the high byte of the number, so 34 80 reads as 0x8034. The field is unsigned, and
  // the top bit must not make it negative.
  cases.push_back({1, 0x80, with([](MessageRecord& r) { r.Number = 0x8034; })});
  cases.push_back({3, 0x01, with([](MessageRecord& r) { r.Sender = 0x0107; })});
  // Offset 4 is the low byte of the addressee: FE FF becomes 03 FF, which is 0xFF03 or -253 as a
  // signed value.
  cases.push_back(
      {4, 0x03, with([](MessageRecord& r) { r.Addressee = static_cast<int16_t>(0xFF03); })});
  cases.push_back({6, 0x03, with([](MessageRecord& r) { r.Subject = "MSG"; })});
  // A length of 32 is cut to the 14 bytes the field has. The subject then includes the eight zero
  // bytes after the text, which is why the expected string needs its length spelled out.
  cases.push_back({6, 0x20, with([](MessageRecord& r) {
                     r.Subject = std::string("MSG 17\0\0\0\0\0\0\0\0", 14);
                   })});
  // Offset 20 is the last subject byte, well past the six that the length covers. The decoded
  // record must still equal the sample, so comparing records takes no account of leftover bytes,
  // even though the codec keeps them for writing back.
  cases.push_back({20, 'Z', with([](MessageRecord&) {})});
  cases.push_back({21, 0x00, with([](MessageRecord& r) { r.Secured = false; })});
  cases.push_back({22, 0x09, with([](MessageRecord& r) { r.Section = 9; })});
  cases.push_back({23, 0x01, with([](MessageRecord& r) { r.Deleted = true; })});
  // Offset 25 is the high byte of the reply marker. 02 80 reads as 0x8002, which is negative in
  // the signed field.
  cases.push_back(
      {25, 0x80, with([](MessageRecord& r) { r.ReplyMarker = static_cast<int16_t>(0x8002); })});
  cases.push_back({26, 0x00, with([](MessageRecord& r) { r.Received = false; })});
  for (const Case& c : cases) {
    MessageRecordBytes bytes{};
    for (size_t i = 0; i < 27; ++i)
      bytes[i] = static_cast<uint8_t>(kSampleImage[i]);
    bytes[c.offset] = c.value;
    EXPECT_EQ(DecodeMessageRecord(bytes), c.expected) << "offset " << c.offset;
  }
}

// A damaged record the board reads and saves again is written back byte for
// byte; a field the board changes is the only thing that changes.
TEST(MessageRecordCodec, ARecordIsWrittenBackOverItsStoredBytes) {
  MessageRecordBytes damaged{};
  for (size_t i = 0; i < 27; ++i)
    damaged[i] = static_cast<uint8_t>(kSampleImage[i]);
  damaged[6] = 20;     // a subject length past the field
  damaged[19] = 'Q';   // a byte past the subject's text
  damaged[21] = 2;     // a secured flag that is neither 0 nor 1
  damaged[23] = 0xFF;  // so is the deleted flag
  MessageRecord r = DecodeMessageRecord(damaged);
  // Encoding from the decoded values alone would turn length 20 into 14 and the flags 2 and 0xFF
  // into 1. Equality here proves that the record carries its stored bytes along and reuses them
  // for fields whose value has not changed.
  EXPECT_EQ(EncodeMessageRecord(r), damaged);

  r.Received = false;
  MessageRecordBytes expected = damaged;
  expected[26] = 0;
  EXPECT_EQ(EncodeMessageRecord(r), expected);

  // A new subject rewrites the length and as many text bytes as it has, without clearing the
  // remainder. After NEW the field still holds the old " 17" in bytes 10 to 12 and the Q in byte
  // 19, since expected keeps both.
  r.Subject = "NEW";
  expected[6] = 3;
  expected[7] = 'N';
  expected[8] = 'E';
  expected[9] = 'W';
  EXPECT_EQ(EncodeMessageRecord(r), expected);
}

// The number is written without padding and as an unsigned value, so 65535 does not turn into -1.
// The longest tag, MSG 65535, has nine characters and fits the 14-byte subject field.
TEST(MessageNames, TextFileNameAndReplyTagComeFromTheNumber) {
  EXPECT_EQ(MessageFileName(7), "O7.MSG");
  EXPECT_EQ(MessageFileName(123), "O123.MSG");
  EXPECT_EQ(MessageFileName(65535), "O65535.MSG");
  EXPECT_EQ(ReplyTag(17), "MSG 17");
  EXPECT_EQ(ReplyTag(65535), "MSG 65535");
}

TEST(LoadMessageIndex, AbsentFileIsAnEmptyBaseNumberedFromOne) {
  MessageBoard b;
  // The board starts with a message and a set dirty flag, so the test shows that loading without a
  // file resets old state instead of leaving it in place.
  b.Add(4);
  b.board.messages.index.Dirty = true;
  LoadMessageIndex(b.board);
  EXPECT_EQ(b.board.messages.index.count, 0);
  EXPECT_EQ(b.board.messages.index.NextNumber, 1);
  EXPECT_FALSE(b.board.messages.index.Dirty);
}

TEST(LoadMessageIndex, EmptyFileIsAnEmptyBase) {
  MessageBoard b;
  b.dir.Write("MESSAGES.BBS", "");
  LoadMessageIndex(b.board);
  EXPECT_EQ(b.board.messages.index.count, 0);
  EXPECT_EQ(b.board.messages.index.NextNumber, 1);
}

TEST(LoadMessageIndex, ReadsRecordsInOrderAndNumbersOnFromTheLast) {
  MessageBoard b;
  MessageRecord one = Sample();
  one.Number = 3;
  MessageRecord two = Sample();
  two.Number = 9;
  two.Subject = "SECOND";
  b.dir.Write("MESSAGES.BBS", IndexBytes({one, two}));
  LoadMessageIndex(b.board);
  ASSERT_EQ(b.board.messages.index.count, 2);
  EXPECT_EQ(MessageAt(b.board, 1), one);
  EXPECT_EQ(MessageAt(b.board, 2), two);
  // The next number is the last record's plus one, 9 + 1 = 10, and not the count plus one. The gap
  // between 3 and 9 is not filled.
  EXPECT_EQ(b.board.messages.index.NextNumber, 10);
}

TEST(LoadMessageIndex, AShortTailIsNotARecordAndIsKept) {
  MessageBoard b;
  MessageRecord one = Sample();
  one.Number = 1;
  MessageRecord two = Sample();
  two.Number = 2;
  // The tail is one byte short of a record: the file has 27 + 27 + 26 = 80 bytes, which makes two
  // whole records. Rounding up would give a third one and a wrong next number.
  const std::string tail(26, '\x05');
  b.dir.Write("MESSAGES.BBS", IndexBytes({one, two}) + tail);
  LoadMessageIndex(b.board);
  EXPECT_EQ(b.board.messages.index.count, 2);
  EXPECT_EQ(b.board.messages.index.NextNumber, 3);
  // Saved again, the tail stays after the records as it was.
  MessageAt(b.board, 2).Received = false;
  SaveMessageIndex(b.board);
  two.Received = false;
  EXPECT_EQ(b.dir.Read("MESSAGES.BBS"), IndexBytes({one, two}) + tail);
}

// Gives the record at position n the number n, so the expected next number follows from how many
// were read: 200 records lead to 201.
std::vector<MessageRecord> NumberedRecords(uint16_t count) {
  std::vector<MessageRecord> records;
  for (uint16_t n = 1; n <= count; ++n) {
    MessageRecord r;
    r.Number = n;
    r.Section = 1;
    records.push_back(r);
  }
  return records;
}

// A file of more than 200 records is read up to its 200th and never
// written again: every save would drop the rest and orphan their texts.
TEST(LoadMessageIndex, AFileOfMoreThanTwoHundredIsReadInPartAndNeverWritten) {
  MessageBoard b;
  const std::string file = IndexBytes(NumberedRecords(205));
  b.dir.Write("MESSAGES.BBS", file);
  LoadMessageIndex(b.board);
  EXPECT_EQ(b.board.messages.index.count, 200);
  EXPECT_EQ(b.board.messages.index.NextNumber, 201);
  EXPECT_TRUE(b.board.messages.index.OverfullFile);
  EXPECT_EQ(b.ScreenLines(), std::vector<std::string>{"MESSAGES.BBS HOLDS 205 RECORDS: THE FIRST "
                                                      "200 ARE USED, THE FILE IS NOT WRITTEN"});
  // The change and the dirty flag give both save routines something to write. Without them a save
  // that wrongly went ahead could produce the same leading records and be harder to tell apart.
  MessageAt(b.board, 3).Deleted = true;
  b.board.messages.index.Dirty = true;
  SaveMessageIndex(b.board);
  SaveLiveMessages(b.board, "");
  EXPECT_TRUE(b.dir.Read("MESSAGES.BBS") == file);
  EXPECT_FALSE(b.dir.Exists("MESSAGES.BBS.NEW"));
  // The log-on's mailbox check saves the index whatever it found.
  b.board.call.UserNumber = 1;
  CheckMailbox(b.board);
  EXPECT_TRUE(b.dir.Read("MESSAGES.BBS") == file);
}

// Tests the limit itself: 200 records fit, so there is no notice on the screen and saving still
// works. Position 3 is deleted, and the expected file drops index 2 of the list, leaving 199
// records.
TEST(LoadMessageIndex, AFileOfExactlyTwoHundredIsSavedAsEver) {
  MessageBoard b;
  b.dir.Write("MESSAGES.BBS", IndexBytes(NumberedRecords(200)));
  LoadMessageIndex(b.board);
  EXPECT_FALSE(b.board.messages.index.OverfullFile);
  EXPECT_TRUE(b.ScreenLines().empty());
  MessageAt(b.board, 3).Deleted = true;
  SaveLiveMessages(b.board, "");
  std::vector<MessageRecord> live = NumberedRecords(200);
  live.erase(live.begin() + 2);
  EXPECT_EQ(b.dir.Read("MESSAGES.BBS"), IndexBytes(live));
}

TEST(LoadMessageIndex, ReadsFromTheMessageDirectory) {
  MessageBoard b;
  // The directory setting ends in its own slash, and the index is then found under that directory.
  b.board.config.MESSDRV = "MSGS/";
  MessageRecord one = Sample();
  one.Number = 41;
  b.dir.Write("MSGS/MESSAGES.BBS", IndexBytes({one}));
  LoadMessageIndex(b.board);
  EXPECT_EQ(b.board.messages.index.count, 1);
  EXPECT_EQ(b.board.messages.index.NextNumber, 42);
}

TEST(SaveMessageIndex, WritesPositionsOneToCountAndClearsTheDirtyFlag) {
  MessageBoard b;
  b.Add(1, "FIRST");
  // A deleted record still counts as a position and is written here with its flag set. Leaving
  // such records out is the task of SaveLiveMessages.
  b.Add(2, "SECOND").Deleted = true;
  // The work record past the count is not written.
  MessageAt(b.board, 3).Number = 3;
  b.board.messages.index.Dirty = true;
  SaveMessageIndex(b.board);
  EXPECT_FALSE(b.board.messages.index.Dirty);
  EXPECT_EQ(b.dir.Read("MESSAGES.BBS"), IndexBytes({MessageAt(b.board, 1), MessageAt(b.board, 2)}));
}

TEST(SaveMessageIndex, ReplacesTheOldFileAndLeavesNoTemporaryFile) {
  MessageBoard b;
  // The old file is 108 bytes and the new one 27. Writing over the start without shortening the
  // file would leave 81 old bytes behind, which would load as three more records.
  b.dir.Write("MESSAGES.BBS", std::string(27 * 4, '\x01'));
  b.Add(5, "ONLY");
  SaveMessageIndex(b.board);
  EXPECT_EQ(b.dir.Read("MESSAGES.BBS"), IndexBytes({MessageAt(b.board, 1)}));
  EXPECT_FALSE(b.dir.Exists("MESSAGES.BBS.NEW"));
}

TEST(SaveMessageIndex, AnEmptyIndexWritesAnEmptyFile) {
  MessageBoard b;
  // Saving with no messages must empty the existing file. If the write were skipped, the old
  // record would come back at the next load.
  b.dir.Write("MESSAGES.BBS", std::string(27, '\x01'));
  SaveMessageIndex(b.board);
  EXPECT_TRUE(b.dir.Exists("MESSAGES.BBS"));
  EXPECT_EQ(b.dir.Read("MESSAGES.BBS"), "");
}

TEST(SaveLiveMessages, LeavesOutDeletedRecordsAndKeepsTheIndex) {
  MessageBoard b;
  b.Add(1, "KEEP");
  b.Add(2, "GONE").Deleted = true;
  b.Add(3, "KEEP TOO");
  b.board.messages.index.Dirty = true;
  SaveLiveMessages(b.board, "");
  EXPECT_EQ(b.dir.Read("MESSAGES.BBS"), IndexBytes({MessageAt(b.board, 1), MessageAt(b.board, 3)}));
  // The deleted record is left out of the file but stays at its position in memory, so positions
  // held elsewhere remain valid. The dirty flag also stays set, because index and file now differ.
  EXPECT_EQ(b.board.messages.index.count, 3);
  EXPECT_TRUE(b.board.messages.index.Dirty);
  EXPECT_TRUE(MessageAt(b.board, 2).Deleted);
}

TEST(FirstPositionFrom, FindsTheFirstNumberAtOrAbove) {
  MessageBoard b;
  // An empty base gives 0, while a number above the last gives the count plus one: with three
  // messages, 10 yields 4. Callers can tell the two results apart.
  EXPECT_EQ(FirstPositionFrom(b.board, 1), 0);
  b.Add(2);
  b.Add(5);
  b.Add(9);
  const std::vector<std::pair<uint16_t, int>> cases = {{0, 1}, {1, 1}, {2, 1},  {3, 2},    {5, 2},
                                                       {6, 3}, {9, 3}, {10, 4}, {65535, 4}};
  for (const auto& [number, position] : cases) {
    EXPECT_EQ(FirstPositionFrom(b.board, number), position) << "number " << number;
  }
}

TEST(MayManage, TheSysopAlwaysOthersOnlyTheirOwnNamedMail) {
  MessageBoard b;
  // Message 1 is from user 3 to addressee 0, which means everyone; message 2 is from user 3 to
  // user 4. Below level 9, sender and addressee have rights over the second but not over the
  // first.
  b.Add(1, "TO ALL", 3, 0);
  b.Add(2, "TO FOUR", 3, 4);
  struct Case {
    int position;
    uint16_t user;
    uint8_t level;
    bool expected;
  };
  const std::vector<Case> cases = {
      {1, 3, 8, false},  // not even the sender of a message to all
      {1, 3, 9, true},
      {1, 5, 9, true},
      {2, 3, 1, true},  // sender
      {2, 4, 1, true},  // addressee
      {2, 5, 8, false},
      {2, 5, 9, true},
      // The sysop's power is level 9's alone.
      {2, 5, 10, false},
      {1, 5, 255, false},
  };
  for (const Case& c : cases) {
    b.board.call.UserNumber = c.user;
    b.board.call.AccessLevel = c.level;
    EXPECT_EQ(MayManage(b.board, c.position), c.expected)
        << "position " << c.position << " user " << c.user << " level " << int(c.level);
  }
}

TEST(SectionRules, PrivateSectionsAreHiddenBelowTheirLevel) {
  MessageBoard b;
  b.board.config.TOTMESS = 5;
  b.board.config.PMSAREA = 4;
  b.board.config.MESSPRV = 5;
  // Number, position and section are the same for each message, so position p can stand for
  // section p in the checks below.
  for (uint8_t s = 1; s <= 5; ++s)
    b.Add(s, "S", 1, 0, s);
  b.board.call.AccessLevel = 4;
  // Section 4 is the first private one and needs level 5. A level 4 caller therefore stops at
  // section 3, and messages in 4 and 5 are hidden; at level 5 the limit rises to all five.
  EXPECT_EQ(HighestMessageSection(b.board), 3);
  const std::vector<bool> hidden_low = {false, false, false, true, true};
  for (int p = 1; p <= 5; ++p)
    EXPECT_EQ(InHiddenSection(b.board, p), hidden_low[p - 1]) << p;
  b.board.call.AccessLevel = 5;
  EXPECT_EQ(HighestMessageSection(b.board), 5);
  for (int p = 1; p <= 5; ++p)
    EXPECT_FALSE(InHiddenSection(b.board, p)) << p;
}

TEST(SectionRules, NoPrivateSectionWhenTheFirstIsPastTheLast) {
  MessageBoard b;
  // With three sections and the private ones starting at 4, the required level 9 applies to
  // nothing. Even a level 1 caller reaches section 3 and sees its message.
  b.board.config.TOTMESS = 3;
  b.board.config.PMSAREA = 4;
  b.board.config.MESSPRV = 9;
  b.Add(1, "S", 1, 0, 3);
  b.board.call.AccessLevel = 1;
  EXPECT_EQ(HighestMessageSection(b.board), 3);
  EXPECT_FALSE(InHiddenSection(b.board, 1));
}

}  // namespace
