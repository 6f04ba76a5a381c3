// The purge and restore of users played as call scripts: what the sysop is
// shown, which records change and how, and which messages are marked deleted.
#include "sysop/user_purge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/user_records.h"
#include "messages/message_base.h"
#include "tests/sysop/sysop_call_fixture.h"

namespace {

using shown::kBlank;
using shown::kClear;

// The record is taken by value, so the caller's copy stays as it was and only the returned one is
// inactive.
UserRecord Inactive(UserRecord r) {
  r.Active = 0;
  return r;
}

// The sysop at 1; active users of levels 0, 1, 2 and 3; an inactive level-1
// user; active users of levels 10 and 255.
std::vector<UserRecord> Users() {
  // A user's number is the place in this list counted from 1, so index 1 is user 2, BOB. The
  // message senders and recipients below use these numbers, so reordering the list changes whose
  // messages are deleted.
  return {StoredUser("ANN LEE", 9, 1), StoredUser("BOB", 0, 2),  StoredUser("CAT", 1, 3),
          StoredUser("DAN", 2, 4),     StoredUser("EVE", 3, 5),  Inactive(StoredUser("FAY", 1, 6)),
          StoredUser("GUS", 10, 7),    StoredUser("HAL", 255, 8)};
}

// Records are joined with no header or separator, so comparing the whole file also shows that no
// field or neighbouring record changed beyond the expected edits.
std::string FileOf(const std::vector<UserRecord>& users) {
  std::string bytes;
  for (const UserRecord& r : users)
    bytes += RecordBytes(r);
  return bytes;
}

// Messages sent and received by the users, one each way for CAT.
void AddMessages(SysopCall& c) {
  // The second and third arguments are sender and recipient by user number: CAT (3) sent message 1
  // and receives message 3. Message 4 runs from GUS to ANN, so it touches none of the users purged
  // in these tests.
  c.Message(1, 3, 0, "HELLO", 1);
  c.Message(2, 1, 4, "FOR DAN", 1);
  c.Message(3, 5, 3, "FOR CAT", 1);
  c.Message(4, 7, 1, "FOR ANN", 1);
  c.Message(5, 2, 5, "FOR EVE", 1);
}

// Message positions count from 1 while the result counts from 0, so element 3 stands for message
// 4.
std::vector<bool> DeletedMessages(SysopCall& c) {
  std::vector<bool> deleted;
  for (int p = 1; p <= c.h.board().messages.index.count; ++p)
    deleted.push_back(MessageAt(c.h.board(), p).Deleted);
  return deleted;
}

// Records and messages have to be in place before this call, since it starts the purge. The test
// then answers the prompts.
void RunPurge(SysopCall& c) {
  c.Caller(1, 9);
  c.Run([](Board& b) { PurgeUsers(b); });
}

TEST(PurgeUsers, ByLevelInactivatesTheLevelsBelowTheAnswerButNeverTheSysop) {
  SysopCall c;
  c.Records(Users());
  AddMessages(c);
  RunPurge(c);
  // With 3 as the minimum, levels 0, 1 and 2 go and EVE at exactly 3 stays. FAY's level 1 is also
  // below it, but she is inactive already and so is not announced.
  c.Play({{"Delete By Access Level (Y/N)? ", "y"}, {"Minimum Access To Remain: ", "3\r"}});
  EXPECT_EQ(Visible(c.Since("Delete By # Of Days Since Last On (Y/N)? ")),
            Visible("3\r\n" + kBlank +
                    "BOB - Inactivated\r\nMsg #5 Deleted\r\n"
                    "CAT - Inactivated\r\nMsg #1 Deleted\r\nMsg #3 Deleted\r\n"
                    "DAN - Inactivated\r\nMsg #2 Deleted\r\n" +
                    kBlank + "Done!\r\nDelete By # Of Days Since Last On (Y/N)? "));
  c.Type("n");
  EXPECT_EQ(Visible(c.Since("Done!\r\n")), Visible("\r\nDone!\r\n"));
  EXPECT_EQ(c.h.WaitForExit(), 0);
  std::vector<UserRecord> expected = Users();
  // These are list indexes, one less than the user numbers: BOB, CAT and DAN are users 2, 3 and 4.
  for (size_t i : {1u, 2u, 3u})
    expected[i].Active = 0;
  EXPECT_EQ(c.UserFile(), FileOf(expected));
  // A message goes when either its sender or its recipient is purged: 5 through BOB, 1 and 3
  // through CAT, 2 through DAN. Only message 4 has both ends remaining.
  EXPECT_EQ(DeletedMessages(c), (std::vector<bool>{true, true, true, false, true}));
  EXPECT_TRUE(c.h.board().messages.index.Dirty);
}

TEST(PurgeUsers, ByDaysInactivatesThoseWhoLastCalledBeforeTheCutoff) {
  SysopCall c;
  std::vector<UserRecord> users = Users();
  // Today is day 7734; 30 days gives the cutoff 7704.
  users[1].LastCallDay = 7703;
  // The comparison is strict: 7703 is before the cutoff and goes, while 7704 equals it and stays.
  users[2].LastCallDay = 7704;
  // The full value is 72536, which would lie after the cutoff and keep DAN. Its lower 16 bits give
  // 7000, so he goes.
  users[3].LastCallDay = 0x10000u + 7000;  // only the lower 16 bits are the day
  users[4].LastCallDay = 7734;
  // Day 7000 is before the cutoff, so ANN remains only because the sysop is passed over.
  users[0].LastCallDay = 7000;  // the sysop
  users[5].LastCallDay = 7000;  // inactive already
  c.Records(users);
  AddMessages(c);
  RunPurge(c);
  c.Play({{"Delete By Access Level (Y/N)? ", "n"},
          {"Delete By # Of Days Since Last On (Y/N)? ", "y"},
          {"# Of Days Since Last Call: ", "30\r"}});
  EXPECT_EQ(Visible(c.Since("Done!\r\n")), Visible("30\r\n" + kClear + kBlank +
                                                   "BOB - Inactivated\r\nMsg #5 Deleted\r\n"
                                                   "DAN - Inactivated\r\nMsg #2 Deleted\r\n" +
                                                   kBlank + "Done!\r\n"));
  EXPECT_EQ(c.h.WaitForExit(), 0);
  // Starting from the altered list means DAN's upper day bits must survive the rewrite; only the
  // active flag may differ.
  std::vector<UserRecord> expected = users;
  expected[1].Active = 0;
  expected[3].Active = 0;
  EXPECT_EQ(c.UserFile(), FileOf(expected));
}

TEST(PurgeUsers, NoDaysOrAnEmptyAnswerInactivatesNobody) {
  // Each answer must count as zero for both questions. Zero days needs care: a cutoff of today
  // would catch everyone here, whose last call was on day 100.
  for (const char* answer : {"0\r", "\r", "?\r"}) {
    SysopCall c;
    std::vector<UserRecord> users = Users();
    for (UserRecord& r : users)
      r.LastCallDay = 100;
    c.Records(users);
    RunPurge(c);
    c.Play({{"Delete By Access Level (Y/N)? ", "y"},
            {"Minimum Access To Remain: ", answer},
            {"Delete By # Of Days Since Last On (Y/N)? ", "y"},
            {"# Of Days Since Last Call: ", answer}});
    EXPECT_EQ(Visible(c.Since("Done!\r\n")),
              Visible(std::string(answer) + "\n" + kClear + kBlank + kBlank + "Done!\r\n"))
        << answer;
    EXPECT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.UserFile(), FileOf(users)) << answer;
  }
}

TEST(PurgeUsers, NoToBothQuestionsShowsDoneOnceAfterItsPause) {
  SysopCall c;
  c.Records(Users());
  RunPurge(c);
  EXPECT_EQ(Visible(c.Since("Delete By Access Level (Y/N)? ")),
            Visible(kClear + "Delete By Access Level (Y/N)? "));
  c.Type("n");
  c.Play({{"Delete By # Of Days Since Last On (Y/N)? ", "n"}});
  EXPECT_EQ(Visible(c.Since("Done!\r\n")), Visible("\r\nDone!\r\n"));
  // The pause after it is a second and a half (the harness stops the clock
  // inside its first slice), not the two seconds after a Y.
  const uint64_t done = c.h.clock().MonotonicMs();
  EXPECT_EQ(c.h.WaitForExit(), 0);
  EXPECT_GT(c.h.clock().MonotonicMs() - done, 1000u);
  EXPECT_LE(c.h.clock().MonotonicMs() - done, 1500u);
  // The second search starts one character past the first match, so finding nothing proves that
  // the text appears once.
  EXPECT_EQ(c.h.AllOutput().find("Done!", c.h.AllOutput().find("Done!") + 1), std::string::npos);
  EXPECT_EQ(c.UserFile(), FileOf(Users()));
}

// The changes reach the file together when the pass has ended, through the
// copy beside it, which is gone afterwards.
TEST(PurgeUsers, ChangesNoRecordUntilThePassHasEndedThenAllAtOnce) {
  SysopCall c;
  c.Records(Users());
  AddMessages(c);
  RunPurge(c);
  c.Play({{"Delete By Access Level (Y/N)? ", "y"}, {"Minimum Access To Remain: ", "3\r"}});
  // By now BOB and CAT have both been announced as inactivated, yet the file must still hold the
  // original records.
  c.Since("Msg #1 Deleted\r\n");  // the board pauses a second after it
  EXPECT_EQ(c.UserFile(), FileOf(Users()));
  c.Since("Delete By # Of Days Since Last On (Y/N)? ");
  std::vector<UserRecord> expected = Users();
  for (size_t i : {1u, 2u, 3u})
    expected[i].Active = 0;
  EXPECT_EQ(c.UserFile(), FileOf(expected));
  EXPECT_FALSE(std::filesystem::exists(c.h.dir().File("USERIDS.BBS.NEW")));
  c.Type("n");
  EXPECT_EQ(c.h.WaitForExit(), 0);
}

TEST(RestoreUsers, BringsBackEveryInactiveUserButLevelZeroAndTheirMessagesStayDeleted) {
  SysopCall c;
  c.Records(Users());
  AddMessages(c);
  c.Caller(1, 9);
  c.Run([](Board& b) {
    PurgeUsers(b);
    RestoreUsers(b);
  });
  c.Play({{"Delete By Access Level (Y/N)? ", "y"},
          {"Minimum Access To Remain: ", "3\r"},
          {"Delete By # Of Days Since Last On (Y/N)? ", "n"}});
  // The purge prints its own closing line first. It has to be consumed here so that the next check
  // covers only the restore's output.
  c.Since("Done!\r\n");
  EXPECT_EQ(Visible(c.Since("Done!\r\n")),
            Visible(kClear + "Inactive Users Will Be Restored\r\n"
                             "CAT - Activated\r\nDAN - Activated\r\nFAY - Activated\r\nDone!\r\n"));
  EXPECT_EQ(c.h.WaitForExit(), 0);
  std::vector<UserRecord> expected = Users();
  // BOB, at level 0, stays inactive after the purge. FAY comes back although this purge never
  // touched her, because restoring does not ask how a user became inactive.
  expected[1].Active = 0;
  expected[5].Active = 1;
  EXPECT_EQ(c.UserFile(), FileOf(expected));
  EXPECT_EQ(DeletedMessages(c), (std::vector<bool>{true, true, true, false, true}));
}

TEST(PurgeAndRestore, AMissingUserFileIsCreatedEmptyAndNothingHappens) {
  for (const bool purge : {true, false}) {
    SysopCall c;
    // No records are stored first, so the user file does not exist when either routine starts.
    c.Caller(0, 9);
    c.Run([purge](Board& b) {
      if (purge) {
        PurgeByLevel(b);
      } else {
        RestoreUsers(b);
      }
    });
    if (purge)
      c.Play({{"Delete By Access Level (Y/N)? ", "y"}, {"Minimum Access To Remain: ", "8\r"}});
    EXPECT_TRUE(c.h.Expect("Done!\r\n")) << purge;
    EXPECT_EQ(c.h.WaitForExit(), 0);
    EXPECT_TRUE(c.h.dir().Exists("USERIDS.BBS")) << purge;
    EXPECT_EQ(c.UserFile(), "") << purge;
  }
}

// A user past position 65,535 can have no messages: user numbers are 16 bits,
// and the user at 65,537 is not the user at 1.
TEST(PurgeUsers, AUserPastTheLastUserNumberTakesNoOneElsesMessages) {
  SysopCall c;
  // The filler users are inactive, so the pass announces none of them although their level 1 is
  // below the minimum of 2.
  std::vector<UserRecord> users(65537, Inactive(StoredUser("GONE", 1, 0)));
  users[0] = StoredUser("ANN LEE", 9, 1);
  users[65536] = StoredUser("FAR AWAY", 1, 1);
  c.Records(users);
  c.Message(1, 1, 0, "FROM ANN", 1);
  RunPurge(c);
  c.Play({{"Delete By Access Level (Y/N)? ", "y"}, {"Minimum Access To Remain: ", "2\r"}});
  EXPECT_EQ(Visible(c.Since("Done!\r\n")),
            Visible("2\r\n" + kBlank + "FAR AWAY - Inactivated\r\n" + kBlank + "Done!\r\n"));
  c.Play({{"Delete By # Of Days Since Last On (Y/N)? ", "n"}});
  EXPECT_EQ(c.h.WaitForExit(), 0);
  // Cut to 16 bits, 65,537 becomes 1, which would have deleted ANN's message.
  EXPECT_EQ(DeletedMessages(c), (std::vector<bool>{false}));
  EXPECT_EQ(c.Stored(1).Active, 1);
  // Index 65536 is the 65,537th record, so the byte is read from that user's own record in the
  // file.
  EXPECT_EQ(c.UserFile().substr(65536 * kUserRecordSize + 34, 1), std::string(1, '\0'));
}

}  // namespace
