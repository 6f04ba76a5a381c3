// The user listing as a caller and as the sysop see it, its pages and its
// activity-log line.
#include "line/user_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/terminal_output.h"
#include "core/text.h"
#include "platform/dos/dos_file.h"
#include "tests/messages/message_call_fixture.h"

namespace {

using namespace shown;

TEST(ListUsers, TheSysopSeesLevelsTelephonesAndAddresses) {
  MessageCall c;
  c.Users({{"ANN AUTHOR", 5}, {"THE SYSOP", 9}});
  // The arguments are the caller's user number and level. User 2 is THE SYSOP, the name the log
  // line below must carry.
  c.Caller(2, 9);
  c.Run([](Board& b) { ListUsers(b); });
  // The listing ends at this prompt, so its key has to be supplied before the exit is waited for.
  c.Play({{"Press Enter To Continue ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // The whole output is compared, so an extra line or a second prompt fails the test as surely as
  // a missing field.
  EXPECT_EQ(c.h.AllOutput(), kClear + "USER:    1     ACCESS: 5" +
                                 Line("    NAME: ANN AUTHOR    ") + " TEL: 555-000-0001" +
                                 Line(" LOC: 1 MAIN ST  SPRINGFIELD") + "USER:    2     ACCESS: 9" +
                                 Line("    NAME: THE SYSOP    ") + " TEL: 555-000-0002" +
                                 Line(" LOC: 2 MAIN ST  SPRINGFIELD") + kBlank +
                                 Line("There are currently 2 active users.") + kBlank +
                                 Asked("Press Enter To Continue "));
  EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"), "_3-5-93  :  THE SYSOP CHECKED USER LISTING\r\n");
}

TEST(ListUsers, TwentyToAPageAndNStopsWithoutTheTotal) {
  MessageCall c;
  std::vector<MessageCall::User> users;
  // Five users more than a page of 20, so the question comes while records are still unread.
  for (int i = 1; i <= 25; ++i)
    users.push_back({"USER " + std::to_string(i), 2});
  c.Users(users);
  c.Caller(1, 2);
  c.Run([](Board& b) { ListUsers(b); });
  c.Play({{"Continue (Y/N)? ", "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  std::string expected = kClear;
  for (int i = 1; i <= 20; ++i) {
    // The number is padded to four places, then the label goes in front: 1 becomes "   1" and then
    // "USER:    1". No ACCESS, TEL or LOC follows for a level 2 caller.
    expected += RightAlign(std::to_string(i), 4).insert(0, "USER: ") + "     " +
                Line("    NAME: USER " + std::to_string(i) + "    ");
  }
  // The expected text stops at the question, so user 21 or a total after N would break the match.
  expected += kBlank + Asked("Continue (Y/N)? ");
  EXPECT_EQ(c.h.AllOutput(), expected);
  // Stopping early still leaves the log line.
  EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"), "_3-5-93  :  USER 1 CHECKED USER LISTING\r\n");
}

// Y after a full page clears the screen and lists the rest; an inactive
// record is neither listed nor counted.
TEST(ListUsers, YGoesOnWithTheNextPageAndInactiveRecordsAreLeftOut) {
  MessageCall c;
  std::vector<MessageCall::User> users;
  // 26 records less the inactive one make 25 users: a full page of 20 and a second page of five.
  for (int i = 1; i <= 26; ++i)
    users.push_back({"USER " + std::to_string(i), 2});
  c.Users(users);
  std::string file = c.h.dir().Read("USERIDS.BBS");
  // Four whole records are skipped to reach the fifth. Byte 34 comes right after the two-byte user
  // number at 32 and 33, and zero there marks the record inactive.
  file[4 * kUserRecordSize + 34] = 0;  // user 5 is deleted
  c.h.dir().Write("USERIDS.BBS", file);
  c.Caller(1, 2);
  c.Run([](Board& b) { ListUsers(b); });
  c.Play({{"Continue (Y/N)? ", "Y"}, {"Press Enter To Continue ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const auto user_line = [](int n) {
    return "USER: " + RightAlign(std::to_string(n), 4) + "     " +
           Line("    NAME: USER " + std::to_string(n) + "    ");
  };
  std::string expected = kClear;
  // The page counts users shown, not records read: with user 5 left out, it takes records 1 to 21
  // to fill 20 places.
  for (int i = 1; i <= 21; ++i) {
    if (i != 5) expected += user_line(i);
  }
  expected += kBlank + Asked("Continue (Y/N)? ") + kClear;
  for (int i = 22; i <= 26; ++i)
    expected += user_line(i);
  expected += kBlank + Line("There are currently 25 active users.") + kBlank +
              Asked("Press Enter To Continue ");
  EXPECT_EQ(c.h.AllOutput(), expected);
}

TEST(ListUsers, TheSysopsPageHoldsTenUsers) {
  MessageCall c;
  std::vector<MessageCall::User> users;
  // One user more than the sysop's page holds, the least that brings up the question.
  for (int i = 1; i <= 11; ++i)
    users.push_back({"USER " + std::to_string(i), 9});
  c.Users(users);
  c.Caller(1, 9);
  c.Run([](Board& b) { ListUsers(b); });
  c.Play({{"Continue (Y/N)? ", "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  // The space after the number ends the match there, so a longer number beginning with the same
  // digits can't satisfy it.
  EXPECT_NE(out.find("NAME: USER 10 "), std::string::npos);
  EXPECT_EQ(out.find("NAME: USER 11 "), std::string::npos);
  const std::string tail =
      Line(" LOC: 10 MAIN ST  SPRINGFIELD") + kBlank + Asked("Continue (Y/N)? ");
  // Without this check a shorter output would make the unsigned subtraction below wrap round, and
  // substr would throw instead of the test failing cleanly.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// The number shown is the record's own user-number field, whatever its
// position; a colour caller gets cyan before each record read, and none once
// the file has no record left.
// The page size and the private fields are the sysop's, level 9 exactly.
TEST(ListUsers, PageSizeAndPrivateFieldsAreLevelNineExactly) {
  // 8 and 10 lie on either side of the sysop's level and 255 is the highest a byte holds, so a
  // test for "9 or more" in the listing would fail here.
  for (const uint8_t level : {8, 9, 10, 255}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const bool sysop = level == 9;
    MessageCall c;
    std::vector<MessageCall::User> users;
    // Twelve users overflow a page of ten but fit on one of 20, so the question alone tells which
    // page size was used.
    for (int i = 1; i <= 12; ++i)
      users.push_back({"USER " + std::to_string(i), 2});
    c.Users(users);
    c.Caller(1, level);
    c.Run([](Board& b) { ListUsers(b); });
    // Only the sysop's listing stops after ten users, so only that run has a Continue question to
    // answer.
    if (sysop) c.Play({{"Continue (Y/N)? ", "Y"}});
    c.Play({{"Press Enter To Continue ", "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    const std::string out = c.h.AllOutput();
    EXPECT_EQ(out.find("Continue (Y/N)? ") != std::string::npos, sysop);
    EXPECT_EQ(out.find("ACCESS: 2") != std::string::npos, sysop);
    EXPECT_EQ(out.find(" TEL: 555-000-0001") != std::string::npos, sysop);
    EXPECT_NE(out.find(Line("There are currently 12 active users.")), std::string::npos);
  }
}

TEST(ListUsers, ShowsTheStoredUserNumberAndNoColourPastTheLastRecord) {
  MessageCall c;
  c.Users({{"ANN AUTHOR", 5}, {"BOB BAKER", 5}});
  std::string file = c.h.dir().Read("USERIDS.BBS");
  file[32] = 7;  // user-number fields 7 and 300 at positions 1 and 2
  // The field is stored low byte first: 300 is 44 + 1 * 256, so byte 32 gets 44 and byte 33 gets
  // 1.
  file[kUserRecordSize + 32] = 300 & 0xFF;
  file[kUserRecordSize + 33] = 300 >> 8;
  c.h.dir().Write("USERIDS.BBS", file);
  c.Caller(1, 5);
  c.Run([](Board& b) {
    // Set before the listing starts, since this is what makes it send colour sequences.
    b.call.ScreenType = 2;
    ListUsers(b);
  });
  c.Play({{"Press Enter To Continue ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string cyan(ColourSequenceOf('C'));
  // Cyan stands before each of the two records, but not before the blank line and the total.
  EXPECT_EQ(c.h.AllOutput(), kClear + cyan + "USER:    7     " + Line("    NAME: ANN AUTHOR    ") +
                                 cyan + "USER:  300     " + Line("    NAME: BOB BAKER    ") +
                                 kBlank + Line("There are currently 2 active users.") + kBlank +
                                 Asked("Press Enter To Continue "));
}

TEST(ListUsers, WithoutAUserFileSaysSoAndWritesNoLogLine) {
  MessageCall c;
  c.Caller(1, 2);
  // The call's start has made an empty user file; it goes before the listing.
  c.Run([](Board& b) {
    platform::EraseFile(b.Path("USERIDS.BBS"));
    ListUsers(b);
  });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  // No key is played in this test: the listing returns after the message without a prompt.
  EXPECT_EQ(c.h.AllOutput(), kClear + Line("User File Not Found"));
  EXPECT_FALSE(c.h.dir().Exists("BOARDREC.BBS"));
}

}  // namespace
