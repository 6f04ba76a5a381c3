// USERIDS.BBS records: the 152-byte layout against a byte image, the searches
// and slot choices over small files, and a damaged file.
#include "core/user_records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/harness/temp_dir.h"

namespace {

// The board is built on references to the clock, screen, keyboard, machine and printer, so it is
// declared after them: members are made in order of declaration and destroyed in reverse.
struct BareBoard {
  BareBoard() : board({clock, screen, keyboard, machine, printer}, dir.path()) {
    clock.SetRunning(true);
    // The path is only set here; the file does not exist until a test writes it or the first
    // search creates it.
    board.users.path = dir.File("USERIDS.BBS");
  }
  // The file is closed while the board and its directory still exist, as members are destroyed
  // only after this body has run.
  ~BareBoard() { CloseUserFile(board); }
  // The sysop's typing in a local call, one key whenever the board's clock
  // moves on and the keyboard buffer is empty.
  void Type(std::string_view text) {
    // The answers come from the sysop's keyboard, so the call must be a local one before the board
    // asks anything.
    board.call.LocalCall = true;
    typed.append(text);
    // One listener serves all calls of Type. A later call only appends to the text, and the keys
    // go on from where next stands; a second listener would feed from the same text twice per
    // tick.
    if (!listening) {
      listening = true;
      clock.AddAdvanceListener([this](uint64_t) {
        if (next < typed.size() && !keyboard.KeyWaiting()) {
          keyboard.Push(static_cast<uint8_t>(typed[next++]), 0);
        }
      });
    }
  }
  std::string typed;
  size_t next = 0;
  bool listening = false;
  TempDir dir;
  // Friday 5 March 1993, 9:07. The expected records hold this moment as day 7734 and the text
  // "3-5-93 9:7", so another start time would break the SaveUser tests.
  platform::VirtualClock clock{{1993, 3, 5, 5, 9, 7, 0, 0}};
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  Board board;
};

// No byte with a meaning in the image has this value, which lets NewRecordImage turn every such
// byte into 0 without harming a field.
constexpr uint8_t kCanary = 0xCC;

// Bytes from a text of hex pairs; blanks and newlines between pairs are ignored.
std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> out;
  // Only digits and capital letters are understood; a small 'a' would come out as 42 instead of
  // 10.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  for (size_t i = 0; i < text.size(); ++i) {
    // Blanks may stand only between pairs. Inside a pair the blank would be taken for a digit, and
    // an odd number of digits would read past the end of the text.
    if (text[i] == ' ' || text[i] == '\n') continue;
    // The first digit is the upper half: "4A" gives 4 << 4 | 10, which is 0x4A.
    out.push_back(static_cast<uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
    ++i;
  }
  return out;
}

// The image of one record, field by field; CC is a canary in the bytes after
// a string's text, which an encode must leave alone.
const std::vector<uint8_t> kImage = Hex(
    // name: 10 "JOHN SMITH" + 16 canaries
    "0A 4A4F484E20534D495448 CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"
    "05"        // access level
    "361E0000"  // last-call day 7734
    "0300"      // user number 3
    "01 01 FF"  // active, hotkeys, novice (not expert)
    // last-call text: 10 "3-5-93 9:7" + 4 canaries
    "0A 332D352D393320393A37 CCCCCCCC"
    "0201"  // last-read message 258
    // password: 6 "SECRET" + 8 canaries
    "06 534543524554 CCCCCCCCCCCCCCCC"
    "04 1B5B324A"     // clear-screen ESC [2J
    "08 0A"           // backspace, line feed
    "FEFF 2C01 2800"  // uploads -2, downloads 300, minutes today 40
    "5A 01"           // reserved, prompt bell
    // telephone: 12 "555-123-4567" + 2 canaries
    "0C 3535352D3132332D34353637 CCCC"
    // street: 14 "12 MAIN STREET" + 11 canaries
    "0E 3132204D41494E20535452454554 CCCCCCCCCCCCCCCCCCCCCC"
    // city: 21 "SPRINGFIELD, IL 62701" + 4 canaries
    "15 535052494E474649454C442C20494C203632373031 CCCCCCCC"
    "02");  // screen type

// The same values as the byte image, field for field; a change to one needs the same change in the
// other.
UserRecord SampleRecord() {
  UserRecord r;
  r.Name = "JOHN SMITH";
  r.AccessLevel = 5;
  // 7734 is 0x1E36, stored low byte first in four bytes: 36 1E 00 00.
  r.LastCallDay = 7734;
  r.UserNumber = 3;
  r.Active = 1;
  r.HotKeys = 1;
  // The record stores the opposite of the call's expert mode: 255 when it is off and 0 when it is
  // on.
  r.Novice = 255;
  r.LastCallText = "3-5-93 9:7";
  r.LastReadMessage = 258;
  r.Password = "SECRET";
  r.ClearScreenChars = "\x1b[2J";
  r.BackspaceChar = 8;
  r.LineFeedChar = 10;
  // A negative count checks the sign: -2 is FE FF in two's complement, and would come back as
  // 65534 from an unsigned field.
  r.Uploads = -2;
  r.Downloads = 300;
  r.MinutesToday = 40;
  // Any value but 0 would do: it shows that decode and encode carry this byte along instead of
  // clearing it.
  r.Reserved = 0x5A;
  r.PromptBell = 1;
  r.Telephone = "555-123-4567";
  r.Street = "12 MAIN STREET";
  r.CityStateZip = "SPRINGFIELD, IL 62701";
  r.ScreenType = 2;
  return r;
}

// A stored record with a name, an active byte and an access level.
std::array<uint8_t, kUserRecordSize> Stored(std::string_view name, uint8_t active,
                                            uint8_t level = 1) {
  // Starting from zeros fixes the bytes after each text, which an encode does not write, so equal
  // arguments give equal records.
  std::array<uint8_t, kUserRecordSize> bytes{};
  UserRecord r;
  r.Name = std::string(name);
  r.Active = active;
  r.AccessLevel = level;
  EncodeUserRecord(r, bytes);
  return bytes;
}

// The file has no header and no separators: record n starts at byte (n - 1) * 152.
std::string FileOf(const std::vector<std::array<uint8_t, kUserRecordSize>>& records) {
  std::string out;
  for (const auto& r : records)
    out.append(reinterpret_cast<const char*>(r.data()), r.size());
  return out;
}

TEST(UserRecordLayout, ImageIsOneHundredFiftyTwoBytes) {
  // Other tests copy the whole image into an array of one record, so a longer image would write
  // past its end. The assertion also catches a dropped or doubled pair in the hex text.
  ASSERT_EQ(kImage.size(), 152u);
}

TEST(UserRecordLayout, EncodeWritesEveryFieldAtItsOffsetAndLeavesTheTextTails) {
  std::array<uint8_t, kUserRecordSize> bytes;
  // With the array full of canaries, a byte that encode wrongly writes after a text differs from
  // the image, as does a field it forgets.
  bytes.fill(kCanary);
  EncodeUserRecord(SampleRecord(), bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), kImage);
}

TEST(UserRecordLayout, DecodeReadsEveryField) {
  std::array<uint8_t, kUserRecordSize> bytes;
  std::copy(kImage.begin(), kImage.end(), bytes.begin());
  const UserRecord r = DecodeUserRecord(bytes);
  const UserRecord want = SampleRecord();
  // The fields are compared one at a time so that a failure names the field that was misread.
  EXPECT_EQ(r.Name, want.Name);
  EXPECT_EQ(r.AccessLevel, want.AccessLevel);
  EXPECT_EQ(r.LastCallDay, want.LastCallDay);
  EXPECT_EQ(r.UserNumber, want.UserNumber);
  EXPECT_EQ(r.Active, want.Active);
  EXPECT_EQ(r.HotKeys, want.HotKeys);
  EXPECT_EQ(r.Novice, want.Novice);
  EXPECT_EQ(r.LastCallText, want.LastCallText);
  EXPECT_EQ(r.LastReadMessage, want.LastReadMessage);
  EXPECT_EQ(r.Password, want.Password);
  EXPECT_EQ(r.ClearScreenChars, want.ClearScreenChars);
  EXPECT_EQ(r.BackspaceChar, want.BackspaceChar);
  EXPECT_EQ(r.LineFeedChar, want.LineFeedChar);
  EXPECT_EQ(r.Uploads, want.Uploads);
  EXPECT_EQ(r.Downloads, want.Downloads);
  EXPECT_EQ(r.MinutesToday, want.MinutesToday);
  EXPECT_EQ(r.Reserved, want.Reserved);
  EXPECT_EQ(r.PromptBell, want.PromptBell);
  EXPECT_EQ(r.Telephone, want.Telephone);
  EXPECT_EQ(r.Street, want.Street);
  EXPECT_EQ(r.CityStateZip, want.CityStateZip);
  EXPECT_EQ(r.ScreenType, want.ScreenType);
}

TEST(UserRecordLayout, AnUnchangedTextKeepsADamagedLengthByte) {
  std::array<uint8_t, kUserRecordSize> bytes;
  std::copy(kImage.begin(), kImage.end(), bytes.begin());
  // The offset is the sum of the fields before it: name 27, level 1, day 4, number 2, three flags,
  // last-call text 15 and last-read message 2 make 54.
  bytes[54] = 20;  // the password's length, past its 14 characters
  const std::array<uint8_t, kUserRecordSize> damaged = bytes;
  UserRecord r = DecodeUserRecord(bytes);
  r.AccessLevel = 7;
  // The decoded password goes back unchanged, so encode must leave its stored bytes alone, the
  // length 20 included. Writing the text anew would replace the length and alter a record whose
  // level alone was changed.
  EncodeUserRecord(r, bytes);
  std::array<uint8_t, kUserRecordSize> expected = damaged;
  expected[27] = 7;
  EXPECT_EQ(bytes, expected);

  // A text that did change is written with its true length, which also repairs the damaged byte.
  r.Password = "NEW";
  EncodeUserRecord(r, bytes);
  EXPECT_EQ(bytes[54], 3);
  EXPECT_EQ(DecodeUserRecord(bytes).Password, "NEW");
}

TEST(UserRecordLayout, TextsLongerThanTheirFieldsAreCut) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  UserRecord r;
  // Thirty characters for a field of 26. Without the cut the last four would run over the level
  // and the bytes of the day.
  r.Name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  // Five characters for a field of four; the fifth would land on the backspace character at offset
  // 74, which must still hold its 8.
  r.ClearScreenChars = "\x1b[2J\x1b";
  EncodeUserRecord(r, bytes);
  EXPECT_EQ(bytes[0], 26);
  EXPECT_EQ(bytes[27], 0);  // the level after the name is untouched by it
  EXPECT_EQ(bytes[69], 4);
  EXPECT_EQ(bytes[74], 8);
  EXPECT_EQ(DecodeUserRecord(bytes).Name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST(FindUser, CreatesAMissingFileForItsOwnerOnlyAndFindsNobody) {
  BareBoard b;
  EXPECT_EQ(FindUser(b.board, "JOHN SMITH"), 0);
  ASSERT_TRUE(b.dir.Exists("USERIDS.BBS"));
  EXPECT_EQ(b.dir.Read("USERIDS.BBS"), "");
  struct stat st {};
  ASSERT_EQ(stat(b.dir.File("USERIDS.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // With no records the next position is 0 + 1; positions count from 1 so that 0 can mean none.
  EXPECT_EQ(FindFreeUserSlot(b.board), 1);
}

// A user file others may read (it holds the passwords) is made owner-only
// when it is opened, and the console says so once.
TEST(FindUser, AUserFileOpenToOthersIsMadeOwnerOnly) {
  BareBoard b;
  b.board.config.USERDRV = "";
  b.dir.Write("USERIDS.BBS", FileOf({Stored("ANN LEE", 1)}));
  // The mode lets the group and others read the file, so the next opening has something to take
  // away.
  ASSERT_EQ(chmod(b.dir.File("USERIDS.BBS").c_str(), 0664), 0);
  EXPECT_EQ(FindUser(b.board, "ANN LEE"), 1);
  struct stat st {};
  ASSERT_EQ(stat(b.dir.File("USERIDS.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(b.screen.RowText(1), "USERIDS.BBS was open to other users: made owner-only");
  // The mode is looked at when the file is opened, so the file must be closed for the second
  // search to open it again. By then the mode is 0600 and no second message appears in row 2.
  CloseUserFile(b.board);
  EXPECT_EQ(FindUser(b.board, "ANN LEE"), 1);
  EXPECT_EQ(b.screen.RowText(2), "");
  EXPECT_EQ(b.dir.Read("USERIDS.BBS"), FileOf({Stored("ANN LEE", 1)}));
}

// A user file that cannot be opened (its directory is missing) stops the
// program with the file-error report; no search goes on without it.
TEST(FindUserDeathTest, AUserFileThatCannotBeOpenedIsTheFileErrorStop) {
  // This style runs the test program again for the child instead of going on from a bare fork,
  // which matters in a program that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BareBoard b;
  // Nothing makes the directory GONE, so the file can be neither opened nor created.
  b.board.users.path = b.dir.File("GONE/USERIDS.BBS");
  EXPECT_EXIT(FindUser(b.board, "ANN LEE"), ::testing::ExitedWithCode(2),
              "orbinex: file error: could not open .*GONE/USERIDS\\.BBS");
}

TEST(FindUser, SkipsAnInactiveRecordOfTheSameName) {
  BareBoard b;
  // The two levels tell the records apart: level 4 in the buffer proves that the active one was
  // read, not just that its number was given.
  b.dir.Write("USERIDS.BBS", FileOf({Stored("ANN LEE", 0, 3), Stored("ANN LEE", 1, 4)}));
  EXPECT_EQ(FindUser(b.board, "ANN LEE"), 2);
  EXPECT_EQ(DecodeUserRecord(b.board.users.buffer).AccessLevel, 4);
}

TEST(FindUser, ComparesTheWholeNameExactly) {
  BareBoard b;
  b.dir.Write("USERIDS.BBS", FileOf({Stored("ANN LEE", 1), Stored("ANN LEES", 1)}));
  // The names test three near misses: a stored name that is the start of the one sought, a sought
  // name that is the start of a stored one, and a difference in case only.
  EXPECT_EQ(FindUser(b.board, "ANN LEES"), 2);
  EXPECT_EQ(FindUser(b.board, "ANN LE"), 0);
  EXPECT_EQ(FindUser(b.board, "ann lee"), 0);
}

TEST(FindUser, KeepsTheFileOpenForTheCallUntilItIsClosed) {
  BareBoard b;
  // Finding nobody must leave the file open too, as the next search of the call goes on with it.
  FindUser(b.board, "X");
  EXPECT_TRUE(b.board.users.file.IsOpen());
  CloseUserFile(b.board);
  EXPECT_FALSE(b.board.users.file.IsOpen());
}

TEST(FindInactiveSlot, GivesTheFirstInactivePosition) {
  BareBoard b;
  b.dir.Write("USERIDS.BBS",
              FileOf({Stored("A B C D", 1), Stored("E F G H", 1), Stored("I J K L", 0),
                      Stored("M N O P", 0), Stored("Q R S T", 1)}));
  // Positions 3 and 4 are both inactive; the lower one wins.
  EXPECT_EQ(FindInactiveSlot(b.board), 3);
}

TEST(FindInactiveSlot, GivesZeroWhenEveryRecordIsActive) {
  BareBoard b;
  b.dir.Write("USERIDS.BBS", FileOf({Stored("A B C D", 1), Stored("E F G H", 1)}));
  EXPECT_EQ(FindInactiveSlot(b.board), 0);
}

TEST(FindFreeUserSlot, ReusesAnActiveRecordNamedThreeStars) {
  BareBoard b;
  b.dir.Write("USERIDS.BBS",
              FileOf({Stored("A B C D", 1), Stored("E F G H", 1), Stored("I J K L", 1),
                      Stored("***", 1), Stored("Q R S T", 1)}));
  // The stars mark a record as free although it is active; its place is used before the file
  // grows.
  EXPECT_EQ(FindFreeUserSlot(b.board), 4);
}

TEST(FindFreeUserSlot, AppendsAfterTheLastRecordOtherwise) {
  BareBoard b;
  b.dir.Write("USERIDS.BBS", FileOf({Stored("A B C D", 1), Stored("***", 0)}));
  // The stars count only in an active record, since the search for them is the ordinary search by
  // name. This one is inactive, so the answer is 2 + 1.
  EXPECT_EQ(FindFreeUserSlot(b.board), 3);
}

// The call of the sample record's caller, 10 minutes into the call with 30
// used earlier today.
void SetSampleCall(CallState& c) {
  c.CallerName = "JOHN SMITH";
  c.AccessLevel = 5;
  c.HotKeys = true;
  c.ExpertMode = false;
  c.LastReadMessage = 258;
  c.Password = "SECRET";
  c.ClearScreenChars = "\x1b[2J";
  c.BackspaceChar = 8;
  c.LineFeedChar = 10;
  c.UploadCount = -2;
  c.DownloadCount = 300;
  // The stored minutes of the day are these 30 plus the 10 of this call, which is the 40 in the
  // image.
  c.MinutesToday = 30;
  c.CallStartMinute = 9 * 60 + 7;
  c.MinutesThisCall = 10;
  c.PromptBell = true;
  c.Telephone = "555-123-4567";
  c.Street = "12 MAIN STREET";
  c.CityStateZip = "SPRINGFIELD, IL 62701";
  c.ScreenType = 2;
}

// The sample image as a new record at a position: tails and reserved byte 0.
std::vector<uint8_t> NewRecordImage(uint16_t user_number) {
  std::vector<uint8_t> image = kImage;
  for (uint8_t& byte : image) {
    if (byte == kCanary) byte = 0;
  }
  // Only the low byte is set, and the image's high byte is 0, so this serves numbers up to 255;
  // the test of 65535 sets both bytes itself.
  image[32] = static_cast<uint8_t>(user_number);
  image[82] = 0;
  return image;
}

std::vector<uint8_t> RecordOfFile(const std::string& file, uint16_t user_number) {
  // Record 3 starts at 2 * 152 = 304. Numbers count from 1.
  const size_t at = (user_number - 1u) * kUserRecordSize;
  // A file too short for the record gives an empty vector, so the comparison fails cleanly instead
  // of reading past the end.
  if (file.size() < at + kUserRecordSize) return {};
  return std::vector<uint8_t>(file.begin() + static_cast<long>(at),
                              file.begin() + static_cast<long>(at + kUserRecordSize));
}

TEST(SaveUser, GivesTheFirstNewUserPositionOneAndWritesEveryField) {
  BareBoard b;
  SetSampleCall(b.board.call);
  SaveUser(b.board);
  // The call came in with number 0, the mark of a user not yet stored; saving gives it a position
  // and leaves that number in the call.
  EXPECT_EQ(b.board.call.UserNumber, 1);
  EXPECT_EQ(b.board.call.LastCallDay, 7734);
  CloseUserFile(b.board);
  const std::string file = b.dir.Read("USERIDS.BBS");
  ASSERT_EQ(file.size(), kUserRecordSize);
  EXPECT_EQ(RecordOfFile(file, 1), NewRecordImage(1));
}

TEST(SaveUser, RewritesAStoredRecordKeepingItsReservedByteAndTextTails) {
  BareBoard b;
  std::array<uint8_t, kUserRecordSize> stored;
  std::copy(kImage.begin(), kImage.end(), stored.begin());
  // The third record carries reserved byte 0x5A and canaries after its texts, which a call has no
  // fields for.
  b.dir.Write("USERIDS.BBS", FileOf({Stored("A B C D", 1), Stored("E F G H", 1), stored}));
  SetSampleCall(b.board.call);
  // A number other than 0 makes the save rewrite that record and look for no free position.
  b.board.call.UserNumber = 3;
  SaveUser(b.board);
  CloseUserFile(b.board);
  // The match with the untouched image shows that the save puts the call's fields into the stored
  // record, not into a blank one.
  EXPECT_EQ(RecordOfFile(b.dir.Read("USERIDS.BBS"), 3), kImage);
}

TEST(SaveUser, StoresExpertModeAsNoviceZeroAndFlagsOff) {
  BareBoard b;
  SetSampleCall(b.board.call);
  b.board.call.ExpertMode = true;
  b.board.call.HotKeys = false;
  b.board.call.PromptBell = false;
  SaveUser(b.board);
  CloseUserFile(b.board);
  const std::vector<uint8_t> record = RecordOfFile(b.dir.Read("USERIDS.BBS"), 1);
  // An empty vector from a missing record must stop the test here, before the bytes are indexed.
  ASSERT_EQ(record.size(), kUserRecordSize);
  // Offsets 35, 36 and 83 are the hotkeys, the novice flag and the prompt bell.
  EXPECT_EQ(record[35], 0);
  EXPECT_EQ(record[36], 0);
  EXPECT_EQ(record[83], 0);
}

TEST(SaveUser, ANewUserTakesTheFirstInactivePosition) {
  BareBoard b;
  b.dir.Write("USERIDS.BBS",
              FileOf({Stored("A B C D", 1), Stored("E F G H", 1), Stored("I J K L", 0),
                      Stored("M N O P", 1), Stored("Q R S T", 1)}));
  SetSampleCall(b.board.call);
  SaveUser(b.board);
  EXPECT_EQ(b.board.call.UserNumber, 3);
  CloseUserFile(b.board);
  const std::string file = b.dir.Read("USERIDS.BBS");
  // The size is still five records: the new user took the gap and nothing was appended.
  ASSERT_EQ(file.size(), 5 * kUserRecordSize);
  EXPECT_EQ(RecordOfFile(file, 3), NewRecordImage(3));
}

TEST(SaveUser, ANewUserReusesTheThreeStarRecordWhenNoneIsInactive) {
  BareBoard b;
  b.dir.Write("USERIDS.BBS",
              FileOf({Stored("A B C D", 1), Stored("E F G H", 1), Stored("I J K L", 1),
                      Stored("***", 1), Stored("Q R S T", 1)}));
  SetSampleCall(b.board.call);
  SaveUser(b.board);
  // No record is inactive here, so the search falls back to the stars. An inactive record would
  // have been taken first.
  EXPECT_EQ(b.board.call.UserNumber, 4);
  CloseUserFile(b.board);
  EXPECT_EQ(RecordOfFile(b.dir.Read("USERIDS.BBS"), 4), NewRecordImage(4));
}

// n active records named "A B C D", the last of them named "LAST ONE".
std::string ActiveRecords(uint32_t n) {
  const auto one = Stored("A B C D", 1);
  std::string file;
  file.reserve(n * kUserRecordSize);
  for (uint32_t i = 0; i + 1 < n; ++i)
    file.append(reinterpret_cast<const char*>(one.data()), one.size());
  const auto last = Stored("LAST ONE", 1);
  file.append(reinterpret_cast<const char*>(last.data()), last.size());
  return file;
}

TEST(FullUserFile, TheLastPositionANumberCanNameIsStillGiven) {
  BareBoard b;
  // One position is left: 65534 + 1 is 65535, the highest value of a 16-bit user number.
  const std::string before = ActiveRecords(65534);
  b.dir.Write("USERIDS.BBS", before);
  SetSampleCall(b.board.call);
  EXPECT_FALSE(UserFileFull(b.board));
  EXPECT_TRUE(SaveUser(b.board));
  EXPECT_EQ(b.board.call.UserNumber, 65535);
  CloseUserFile(b.board);
  const std::string after = b.dir.Read("USERIDS.BBS");
  ASSERT_EQ(after.size(), 65535 * kUserRecordSize);
  EXPECT_EQ(after.substr(0, before.size()), before);
  // Both bytes of the number are filled in below, as the helper sets the low one only.
  std::vector<uint8_t> image = NewRecordImage(0);
  image[32] = 0xFF;  // user number 65535
  image[33] = 0xFF;
  EXPECT_EQ(RecordOfFile(after, 65535), image);
}

// Past 65,535 records a new user has no position: nothing is written,
// neither far beyond the end nor over a stored record.
TEST(FullUserFile, ANewUserIsNotWrittenAnywhere) {
  // The sizes stand at the limit, one past it and far past it. Cut to 16 bits, the next positions
  // would be 0, 1 and 34465 (100001 - 65536), and the last two would fall on stored records.
  for (const uint32_t records : {65535u, 65536u, 100000u}) {
    BareBoard b;
    const std::string before = ActiveRecords(records);
    b.dir.Write("USERIDS.BBS", before);
    SetSampleCall(b.board.call);
    EXPECT_TRUE(UserFileFull(b.board)) << records;
    EXPECT_EQ(FindFreeUserSlot(b.board), 0) << records;
    EXPECT_FALSE(SaveUser(b.board)) << records;
    // The number stays 0, so the call still counts as a user without a record.
    EXPECT_EQ(b.board.call.UserNumber, 0) << records;
    CloseUserFile(b.board);
    // The texts are compared inside EXPECT_TRUE because EXPECT_EQ would print files of some 10 to
    // 15 million bytes when they differ.
    EXPECT_TRUE(b.dir.Read("USERIDS.BBS") == before) << records;
  }
}

TEST(FullUserFile, AnInactiveOrThreeStarRecordStillTakesANewUser) {
  for (const char* name : {"INACTIVE", "***"}) {
    BareBoard b;
    std::string file = ActiveRecords(65535);
    // Each name needs its own active byte: the stars are looked for among active records, and the
    // other record is free only because it is inactive.
    const auto free_slot = Stored(name, std::string_view(name) == "***" ? 1 : 0);
    // Six whole records come before this one, so it is position 7.
    file.replace(6 * kUserRecordSize, kUserRecordSize,
                 reinterpret_cast<const char*>(free_slot.data()), kUserRecordSize);
    b.dir.Write("USERIDS.BBS", file);
    SetSampleCall(b.board.call);
    EXPECT_FALSE(UserFileFull(b.board)) << name;
    EXPECT_TRUE(SaveUser(b.board)) << name;
    EXPECT_EQ(b.board.call.UserNumber, 7) << name;
  }
}

TEST(DamagedUserFile, IsSearchedUpToItsLastWholeRecord) {
  BareBoard b;
  const auto tail = Stored("TAIL NAME", 1);
  std::string file = FileOf({Stored("A B C D", 1), Stored("E F G H", 1)});
  // The first 100 of 152 bytes include the full name and the active byte, so a search that did not
  // stop at whole records would find this user.
  file.append(reinterpret_cast<const char*>(tail.data()), 100);
  b.dir.Write("USERIDS.BBS", file);
  EXPECT_EQ(FindUser(b.board, "TAIL NAME"), 0);
  EXPECT_EQ(FindUser(b.board, "E F G H"), 2);
  EXPECT_EQ(FindInactiveSlot(b.board), 0);
  // Two whole records give position 3, the place where the partial one begins.
  EXPECT_EQ(FindFreeUserSlot(b.board), 3);
  // Reading the partial record by its number gives an empty name and level 0, the same as no
  // record.
  EXPECT_EQ(ReadUserName(b.board, 3), "");
  EXPECT_EQ(ReadUserLevel(b.board, 3), 0);
  CloseUserFile(b.board);
  EXPECT_EQ(b.dir.Read("USERIDS.BBS"), file);  // searching changes nothing
}

TEST(DamagedUserFile, ANewUserIsWrittenOverTheTailAfterTheLastWholeRecord) {
  BareBoard b;
  const std::string whole = FileOf({Stored("A B C D", 1), Stored("E F G H", 1)});
  b.dir.Write("USERIDS.BBS", whole + std::string(100, 'x'));
  b.board.call.CallerName = "NEW CALLER";
  b.board.call.UserNumber = 0;
  SaveUser(b.board);
  EXPECT_EQ(b.board.call.UserNumber, 3);
  CloseUserFile(b.board);
  const std::string after = b.dir.Read("USERIDS.BBS");
  // The new record covers bytes 304 to 455, past the 100 stray bytes, so the file ends on a whole
  // record again.
  ASSERT_EQ(after.size(), 3 * kUserRecordSize);
  EXPECT_EQ(after.substr(0, whole.size()), whole);
  // Eleven bytes are the length byte, 10, and the ten characters of the name.
  EXPECT_EQ(after.substr(2 * kUserRecordSize, 11), "\x0aNEW CALLER");
}

TEST(ReadUserName, ReadsTheNameAndLevelWithoutTouchingTheRecordBuffer) {
  BareBoard b;
  b.dir.Write("USERIDS.BBS", FileOf({Stored("ANN LEE", 1, 3), Stored("BOB RAY", 0, 9)}));
  // This search leaves record 1 in the buffer. The reads of record 2 must go elsewhere, or a
  // caller working on the found record would go on with another user's data.
  ASSERT_EQ(FindUser(b.board, "ANN LEE"), 1);
  // Reading by number does not ask whether the record is active; this one is not.
  EXPECT_EQ(ReadUserName(b.board, 2), "BOB RAY");
  EXPECT_EQ(ReadUserLevel(b.board, 2), 9);
  EXPECT_EQ(ReadUserLevel(b.board, 1), 3);
  EXPECT_EQ(DecodeUserRecord(b.board.users.buffer).Name, "ANN LEE");
}

TEST(AskUserName, FindsTheUpperCasedAnswer) {
  BareBoard b;
  b.dir.Write("USERIDS.BBS", FileOf({Stored("ANN LEE", 1), Stored("BOB RAY", 1)}));
  b.Type("bob ray\r");
  EXPECT_EQ(AskUserName(b.board, "To? "), 2);
  EXPECT_FALSE(b.board.users.EmptyAnswer);
  EXPECT_FALSE(b.board.users.QuestionAnswer);
}

TEST(NameOf, DropsTheBlanksAroundTheNameAndKeepsTwentySixCharacters) {
  // The order of the steps shows in the last two cases. Leading blanks go before the cut, so all
  // 26 letters survive it. The cut can leave a blank at the end, as after the 25 letters up to Y,
  // and that blank is dropped as well.
  const struct {
    const char* typed;
    const char* name;
  } cases[] = {
      {"  sys op ", "SYS OP"},
      {"ann  lee", "ANN  LEE"},
      {"     ", ""},
      {"", ""},
      {"   abcdefghijklmnopqrstuvwxyz0123", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"abcdefghijklmnopqrstuvwxy z", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NameOf(c.typed), c.name) << c.typed;
}

TEST(AskUserName, BlanksAroundTheAnswerAreNoPartOfTheName) {
  BareBoard b;
  b.dir.Write("USERIDS.BBS", FileOf({Stored("ANN LEE", 1), Stored("BOB RAY", 1)}));
  // Three answers are queued, each ended by a CR, for the three questions below: a name, blanks
  // only and a question mark, all with blanks around them.
  b.Type("   bob ray  \r    \r ? \r");
  EXPECT_EQ(AskUserName(b.board, "To? "), 2);
  EXPECT_EQ(AskUserName(b.board, "To? "), 0);
  // A result of 0 alone does not tell an empty answer, a question mark and an unknown name apart;
  // the caller needs the flags for that.
  EXPECT_TRUE(b.board.users.EmptyAnswer);
  EXPECT_EQ(AskUserName(b.board, "To? "), 0);
  EXPECT_TRUE(b.board.users.QuestionAnswer);
}

TEST(AskUserName, AQuestionMarkGivesZeroAndItsFlag) {
  BareBoard b;
  // Even a stored user of this name is not found: the mark is recognised before any search.
  b.dir.Write("USERIDS.BBS", FileOf({Stored("?", 1)}));
  b.Type("?\r");
  EXPECT_EQ(AskUserName(b.board, "To? "), 0);
  EXPECT_TRUE(b.board.users.QuestionAnswer);
  EXPECT_FALSE(b.board.users.EmptyAnswer);
}

TEST(AskUserName, AnEmptyAnswerGivesZeroAndItsFlag) {
  BareBoard b;
  // A flag left over from an earlier question must be cleared by the next one, or this empty
  // answer would look like a question mark too.
  b.board.users.QuestionAnswer = true;
  b.Type("\r");
  EXPECT_EQ(AskUserName(b.board, "To? "), 0);
  EXPECT_TRUE(b.board.users.EmptyAnswer);
  EXPECT_FALSE(b.board.users.QuestionAnswer);
}

TEST(LoadUserIntoCall, TakesTheStoredFieldsIntoTheCall) {
  BareBoard b;
  // The record is placed in the buffer by hand, since loading takes it from there and a search
  // would normally have left it.
  std::copy(kImage.begin(), kImage.end(), b.board.users.buffer.begin());
  // The day field covers bytes 28 to 31. Read in full it would now be 65536 + 7734 = 73270; the
  // call must still get 7734.
  b.board.users.buffer[30] = 0x01;  // upper half of the day field: not read
  b.board.call.CallerName = "TYPED NAME";
  b.board.call.UserNumber = 7;
  LoadUserIntoCall(b.board);
  const CallState& c = b.board.call;
  // The record holds "JOHN SMITH" and number 3, but the call keeps the name and number it had
  // before loading.
  EXPECT_EQ(c.CallerName, "TYPED NAME");
  EXPECT_EQ(c.UserNumber, 7);
  EXPECT_EQ(c.Password, "SECRET");
  EXPECT_EQ(c.Telephone, "555-123-4567");
  EXPECT_EQ(c.Street, "12 MAIN STREET");
  EXPECT_EQ(c.CityStateZip, "SPRINGFIELD, IL 62701");
  // The stored novice byte is 255, and any such non-zero value means that expert mode is off.
  EXPECT_FALSE(c.ExpertMode);
  EXPECT_EQ(c.AccessLevel, 5);
  EXPECT_EQ(c.ClearScreenChars, "\x1b[2J");
  EXPECT_EQ(c.LastCallDay, 7734);
  EXPECT_EQ(c.DownloadCount, 300);
  EXPECT_EQ(c.UploadCount, -2);
  EXPECT_EQ(c.MinutesToday, 40);
  EXPECT_EQ(c.BackspaceChar, 8);
  EXPECT_EQ(c.LineFeedChar, 10);
  EXPECT_TRUE(c.PromptBell);
  EXPECT_TRUE(c.HotKeys);
  EXPECT_EQ(c.ScreenType, 2);
  EXPECT_EQ(c.LastReadMessage, 258);
}

}  // namespace
