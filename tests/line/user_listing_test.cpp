// The user listing as a caller and as the sysop see it, its pages and its
// activity-log line.
#include "line/user_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "tests/messages/message_call_fixture.h"

namespace {

using namespace shown;

TEST(ListUsers, TheSysopSeesLevelsTelephonesAndAddresses) {
  MessageCall c;
  c.Users({{"ANN AUTHOR", 5}, {"THE SYSOP", 9}});
  c.Caller(2, 9);
  c.Run([](Board& b) { ListUsers(b); });
  c.Play({{"Press Enter To Continue ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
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
  for (int i = 1; i <= 25; ++i)
    users.push_back({"USER " + std::to_string(i), 2});
  c.Users(users);
  c.Caller(1, 2);
  c.Run([](Board& b) { ListUsers(b); });
  c.Play({{"Continue (Y/N)? ", "N"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  std::string expected = kClear;
  for (int i = 1; i <= 20; ++i) {
    expected += RightAlign(std::to_string(i), 4).insert(0, "USER: ") + "     " +
                Line("    NAME: USER " + std::to_string(i) + "    ");
  }
  expected += kBlank + Asked("Continue (Y/N)? ");
  EXPECT_EQ(c.h.AllOutput(), expected);
  EXPECT_EQ(c.h.dir().Read("BOARDREC.BBS"), "_3-5-93  :  USER 1 CHECKED USER LISTING\r\n");
}

}  // namespace
