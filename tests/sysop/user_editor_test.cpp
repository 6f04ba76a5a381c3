// The user editor played as call scripts: the list as each kind of caller
// sees it, every field's change in the sysop's mode as one table (keys typed,
// bytes stored, line shown), own-settings changes that hold for the call, and
// the lookups that find nobody.
#include "sysop/user_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/board.h"
#include "core/user_records.h"
#include "tests/sysop/sysop_call_fixture.h"

namespace {

using shown::Answered;
using shown::kBlank;
using shown::kClear;

// The sysop ANN LEE (level 9) at position 1 and BOB SMITH (level 3) at 2.
std::vector<UserRecord> TwoUsers() {
  UserRecord sysop = StoredUser("ANN LEE", 9, 1);
  sysop.Password = "PASS";
  return {sysop, StoredUser("BOB SMITH", 3, 2)};
}

const std::string kBobList =
    " 1.  Password        : ******\r\n"
    " 2.  Telephone       : 555-222-3333\r\n"
    " 3.  Street          : 2 ELM ST\r\n"
    " 4.  City/State/Zip  : OAKTOWN, CA 94601\r\n"
    " 5.  Line Feeds Sent : YES\r\n"
    " 6.  Prompt Bell On  : NO\r\n"
    " 7.  Clear Screen    : ^[[2J\r\n"
    " 8.  Screen Type     : ANSI Graphics\r\n"
    " 9.  Expert Status   : False\r\n"
    "10.  Hotkeys On/Off  : Hotkeys On\r\n";
const std::string kBobSysopLines =
    "11.  User Name       : BOB SMITH\r\n"
    "12.  Access Level    : 3\r\n"
    "13.  Active User     : TRUE\r\n"
    "14.  Number Uploads  : 3\r\n"
    "15.  Number Downloads: 7\r\n";

// The sysop's editor run for a caller of the level at position 1.
void RunSysopEditor(SysopCall& c, uint8_t level) {
  c.Caller(1, level);
  c.Run([](Board& b) { UserEditor(b, "", EditorMode::kSysop, false); });
}

TEST(UserEditor, TheSysopSeesFifteenLinesAndThePasswordAsAsterisks) {
  SysopCall c;
  c.Records(TwoUsers());
  RunSysopEditor(c, 9);
  EXPECT_EQ(Visible(c.Since(" User's Name: ")), Visible(" User's Name: "));
  c.Type("bob smith\r");
  EXPECT_EQ(Visible(c.Since(kSelect)),
            Visible("bob smith\r\n" + kClear + kBobList + kBobSysopLines + kBlank + kSelect));
  EXPECT_EQ(c.h.AllOutput().find("SECRET"), std::string::npos);
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
  // Enter writes the record back as it was.
  EXPECT_EQ(c.UserFile(), RecordBytes(TwoUsers()[0]) + RecordBytes(TwoUsers()[1]));
}

TEST(UserEditor, BelowLevelNineOnlyTenLinesShowAndElevenToFifteenChangeNothing) {
  for (const uint8_t level : {1, 8, 10}) {
    SysopCall c;
    c.Records(TwoUsers());
    RunSysopEditor(c, level);
    c.Play({{" User's Name: ", "bob smith\r"}});
    EXPECT_EQ(Visible(c.Since(kSelect)),
              Visible("bob smith\r\n" + kClear + kBobList + kBlank + kSelect))
        << int(level);
    for (const char* option : {"11\r", "12\r", "13\r", "14\r", "15\r"}) {
      c.Type(option);
      EXPECT_EQ(Visible(c.Since(kSelect)),
                Visible(std::string(option) + "\n" + kClear + kBobList + kBlank + kSelect))
          << int(level) << " " << option;
    }
    c.Type("\r");
    EXPECT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.UserFile(), RecordBytes(TwoUsers()[0]) + RecordBytes(TwoUsers()[1])) << int(level);
  }
}

// Each option as the sysop uses it on BOB SMITH: the keys after the option
// number, the bytes the record then holds at their offset, and the line the
// next list shows.
TEST(UserEditor, EachFieldChangesInTheSysopsMode) {
  const struct {
    const char* keys;
    size_t offset;
    std::string stored;
    std::string shown;
  } cases[] = {
      {"1\rnewpass\r", 54, "\x07NEWPASS", " 1.  Password        : *******"},
      {"2\r5559998888y", 84,
       "\x0c"
       "555-999-8888",
       " 2.  Telephone       : 555-999-8888"},
      // Five characters or fewer are asked again; the answer stays as typed.
      {"3\r1 a\r12 oak avenue\ry", 99,
       "\x0d"
       "12 oak avenue",
       " 3.  Street          : 12 oak avenue"},
      {"3\r1 oak st\rn12 oak st\ry", 99,
       "\x09"
       "12 oak st",
       " 3.  Street          : 12 oak st"},
      {"4\rreno, nv\rreno, nv 89501\ry", 125,
       "\x0e"
       "reno, nv 89501",
       " 4.  City/State/Zip  : reno, nv 89501"},
      {"5\r", 75, std::string(1, '\0'), " 5.  Line Feeds Sent : NO"},
      {"6\r", 83, "\x01", " 6.  Prompt Bell On  : YES"},
      // The record's question: nothing is tried out on the caller.
      {"7\r4", 69, "\x01\x0c", " 7.  Clear Screen    : ^L"},
      {"7\r6ESC[H\r", 69, "\x03\x1b[H", " 7.  Clear Screen    : ^[[H"},
      {"8\r3", 151, "\x03", " 8.  Screen Type     : ASCII + Color"},
      // A novice stays a novice.
      {"9\r", 36, "\xff", " 9.  Expert Status   : False"},
      {"10\r", 35, std::string(1, '\0'), "10.  Hotkeys On/Off  : Hotkeys Off"},
      {"12\r7\r", 27, "\x07", "12.  Access Level    : 7"},
      {"12\r12\r5\r", 27, "\x05", "12.  Access Level    : 5"},
      {"12\r?\r", 27, "\x03", "12.  Access Level    : 3"},
      {"13\ri", 34, std::string(1, '\0'), "13.  Active User     : FALSE"},
      {"13\ra", 34, "\x01", "13.  Active User     : TRUE"},
      {"14\r250\r", 76, std::string("\xfa\x00", 2), "14.  Number Uploads  : 250"},
      {"15\r1000\r", 78, std::string("\xe8\x03", 2), "15.  Number Downloads: 1000"},
      {"15\r?\r", 78, std::string("\x07\x00", 2), "15.  Number Downloads: 7"},
  };
  for (const auto& t : cases) {
    SysopCall c;
    c.Records(TwoUsers());
    RunSysopEditor(c, 9);
    c.Play({{" User's Name: ", "bob smith\r"}, {kSelect, t.keys}});
    const std::string list = c.Since(kSelect);
    EXPECT_NE(list.find(t.shown + "\r\n"), std::string::npos) << t.keys << Visible(list);
    // Written at once, before Enter.
    std::string expected = RecordBytes(TwoUsers()[1]);
    expected.replace(t.offset, t.stored.size(), t.stored);
    EXPECT_EQ(Visible(c.UserFile().substr(kUserRecordSize)), Visible(expected)) << t.keys;
    c.Type("\r");
    EXPECT_EQ(c.h.WaitForExit(), 0);
  }
}

TEST(UserEditor, TheNewLevelIsAskedAgainAboveNine) {
  SysopCall c;
  c.Records(TwoUsers());
  RunSysopEditor(c, 9);
  c.Play({{" User's Name: ", "bob smith\r"}, {kSelect, "12\r"}});
  c.Since("New Level: ");
  c.Type("12\r");
  EXPECT_EQ(Visible(c.Since("New Level: ")),
            Visible("12\r\n Number Too Large:    9 Maximum.\r\nNew Level: "));
}

// An empty answer changes nothing: the level and the counts stay.
TEST(UserEditor, EnterAtANumberQuestionKeepsTheValue) {
  SysopCall c;
  c.Records(TwoUsers());
  RunSysopEditor(c, 9);
  const UserRecord before = c.Stored(2);
  c.Play({{" User's Name: ", "bob smith\r"},
          {kSelect, "12\r"},
          {"New Level: ", "\r"},
          {kSelect, "14\r"},
          {"No. Of Uploads: ", "\r"},
          {kSelect, "\r"}});
  EXPECT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.Stored(2).AccessLevel, before.AccessLevel);
  EXPECT_EQ(c.Stored(2).Uploads, before.Uploads);
}

TEST(UserEditor, TheNewNameIsWrittenWithTheNextWriteEvenByEnter) {
  SysopCall c;
  c.Records(TwoUsers());
  RunSysopEditor(c, 9);
  c.Play({{" User's Name: ", "bob smith\r"}, {kSelect, "11\r"}, {"New Name? ", "robert smith\r"}});
  EXPECT_NE(c.Since(kSelect).find("11.  User Name       : ROBERT SMITH\r\n"), std::string::npos);
  EXPECT_EQ(c.Stored(2).Name, "BOB SMITH");  // not written yet
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.Stored(2).Name, "ROBERT SMITH");
}

TEST(UserEditor, EmptyAnswersKeepTheNameAndThePassword) {
  SysopCall c;
  c.Records(TwoUsers());
  RunSysopEditor(c, 9);
  c.Play({{" User's Name: ", "bob smith\r"}, {kSelect, "11\r"}, {"New Name? ", "\r"}});
  EXPECT_NE(c.Since(kSelect).find("11.  User Name       : BOB SMITH\r\n"), std::string::npos);
  c.Play({{"", "1\r"}, {"New Password: ", "\r"}, {kSelect, "1\r"}, {"New Password: ", "x\r"}});
  EXPECT_EQ(Visible(c.Since(kSelect)),
            Visible("*\r\nPassword must be longer than 1 character!\r\n" + kClear + kBobList +
                    kBobSysopLines + kBlank + kSelect));
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.UserFile(), RecordBytes(TwoUsers()[0]) + RecordBytes(TwoUsers()[1]));
}

TEST(UserEditor, SwitchesGoBackAndForthAndTheSysopMakesAnExpertANovice) {
  SysopCall c;
  std::vector<UserRecord> users = TwoUsers();
  users[1].Novice = 0;
  c.Records(users);
  RunSysopEditor(c, 9);
  c.Play({{" User's Name: ", "bob smith\r"}});
  EXPECT_NE(c.Since(kSelect).find(" 9.  Expert Status   : TRUE\r\n"), std::string::npos);
  c.Type("5\r");
  EXPECT_NE(c.Since(kSelect).find(" 5.  Line Feeds Sent : NO\r\n"), std::string::npos);
  c.Type("5\r");
  EXPECT_NE(c.Since(kSelect).find(" 5.  Line Feeds Sent : YES\r\n"), std::string::npos);
  c.Type("9\r");
  EXPECT_NE(c.Since(kSelect).find(" 9.  Expert Status   : False\r\n"), std::string::npos);
  c.Type("9\r");
  EXPECT_NE(c.Since(kSelect).find(" 9.  Expert Status   : False\r\n"), std::string::npos);
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.Stored(2).Novice, 255);
  EXPECT_EQ(c.Stored(2).LineFeedChar, 10);
}

TEST(UserEditor, NobodyFoundEndsTheEditorAfterItsNotice) {
  for (const char* answer : {"nobody here\r", "\r", "?\r", "bob smith\r"}) {
    SysopCall c;
    std::vector<UserRecord> users = TwoUsers();
    users[1].Active = 0;  // restoring goes through the sysop menu's R
    c.Records(users);
    RunSysopEditor(c, 9);
    c.Play({{" User's Name: ", answer}});
    EXPECT_TRUE(c.h.Expect(" User Not Found\r\n")) << answer;
    EXPECT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.UserFile(), RecordBytes(users[0]) + RecordBytes(users[1])) << answer;
  }
}

TEST(UserEditor, AQuestionCutShortByAHangUpChangesNothing) {
  for (const char* keys : {"1\rnewp", "3\r12 oak avenue\r", "13\r"}) {
    SysopCall c;
    c.Records(TwoUsers());
    RunSysopEditor(c, 9);
    c.Play({{" User's Name: ", "bob smith\r"}, {kSelect, keys}});
    c.h.DropCarrier();
    EXPECT_EQ(c.h.WaitForExit(), 0) << keys;
    EXPECT_EQ(c.UserFile(), RecordBytes(TwoUsers()[0]) + RecordBytes(TwoUsers()[1])) << keys;
  }
}

// ---- own-settings mode ----

// BOB SMITH with a plain screen that clears with Ctrl-L, as he sees himself.
std::vector<UserRecord> PlainUsers() {
  std::vector<UserRecord> users = TwoUsers();
  users[1].ScreenType = 1;
  users[1].ClearScreenChars = "\x0c";
  return users;
}
std::string PlainList(std::string_view hotkeys = "On") {
  return " 1.  Password        : ******\r\n"
         " 2.  Telephone       : 555-222-3333\r\n"
         " 3.  Street          : 2 ELM ST\r\n"
         " 4.  City/State/Zip  : OAKTOWN, CA 94601\r\n"
         " 5.  Line Feeds Sent : YES\r\n"
         " 6.  Prompt Bell On  : NO\r\n"
         " 7.  Clear Screen    : ^L\r\n"
         " 8.  Screen Type     : Mono Graphics\r\n"
         " 9.  Expert Status   : False\r\n"
         "10.  Hotkeys On/Off  : Hotkeys " +
         std::string(hotkeys) + "\r\n";
}

// The caller BOB SMITH (position 2) in own-settings mode, his call's
// settings loaded from his record as at log-on.
void RunOwnSettings(SysopCall& c, uint8_t level, bool registration = false) {
  c.Records(PlainUsers());
  c.Caller(2, level);
  c.Run([level, registration](Board& b) {
    FindUser(b, "BOB SMITH");
    LoadUserIntoCall(b);
    b.call.AccessLevel = level;
    b.call.LoggedOn = true;
    UserEditor(b, "BOB SMITH", EditorMode::kOwnSettings, registration);
  });
}

TEST(UserEditor, OwnChangesAreSavedAtOnceAndUsedForTheRestOfTheCall) {
  SysopCall c;
  RunOwnSettings(c, 3);
  EXPECT_EQ(Visible(c.Since(kSelect)), Visible("\x0c\r\x0c\r" + PlainList() + kBlank + kSelect));
  // Without line feeds the next lines end with CR and the 0 byte; the
  // record holds it at once, saved with the call's other settings.
  c.Type("5\r");
  const std::string list = c.Since(kSelect);
  EXPECT_NE(list.find(std::string(" 5.  Line Feeds Sent : NO\r\0", 27)), std::string::npos)
      << Visible(list);
  const UserRecord stored = c.Stored(2);
  EXPECT_EQ(stored.LineFeedChar, 0);
  EXPECT_EQ(stored.LastCallText, "3-5-93 9:7");
  c.Type("6\r");
  c.Since(kSelect);
  EXPECT_EQ(c.Stored(2).PromptBell, 1);
  // The prompt bell now rings at every prompt.
  c.Type("1\r");
  EXPECT_EQ(Visible(c.Since("New Password: \x07")), Visible(std::string("\x07"
                                                                        "1\r\0",
                                                                        4) +
                                                            "New Password: \x07"));
  c.Type("orbit42\r");
  c.Since(kSelect);
  EXPECT_EQ(c.Stored(2).Password, "ORBIT42");
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.board().call.LineFeedChar, 0);
  EXPECT_TRUE(c.h.board().call.PromptBell);
  EXPECT_EQ(c.h.board().call.Password, "ORBIT42");
}

TEST(UserEditor, OwnExpertModeAndHotkeysSwitchBothWays) {
  SysopCall c;
  RunOwnSettings(c, 3);
  c.Play({{kSelect, "9\r"}});
  EXPECT_NE(c.Since(kSelect).find(" 9.  Expert Status   : TRUE\r\n"), std::string::npos);
  EXPECT_EQ(c.Stored(2).Novice, 0);
  c.Type("9\r");
  EXPECT_NE(c.Since(kSelect).find(" 9.  Expert Status   : False\r\n"), std::string::npos);
  EXPECT_EQ(c.Stored(2).Novice, 255);
  c.Type("10\r");
  EXPECT_NE(c.Since(kSelect).find("10.  Hotkeys On/Off  : Hotkeys Off\r\n"), std::string::npos);
  EXPECT_EQ(c.Stored(2).HotKeys, 0);
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
  EXPECT_FALSE(c.h.board().call.HotKeys);
}

// The own-settings screen type and clear-screen characters are the
// registration's questions for the caller: the screen type saves by itself,
// the clear-screen characters are tried out.
TEST(UserEditor, OwnScreenTypeAndClearScreenAreTheRegistrationsQuestions) {
  SysopCall c;
  RunOwnSettings(c, 3);
  c.Play({{kSelect, "7\r"}, {"SOME OTHER CODE?  ", "1"}});
  EXPECT_EQ(Visible(c.Since("Did that clear your screen (Y/N)? ")),
            Visible("\r\n\x1b[2J\rDid that clear your screen (Y/N)? "));
  c.Type("y");
  EXPECT_NE(c.Since(kSelect).find(" 7.  Clear Screen    : ^[[2J\r\n"), std::string::npos);
  EXPECT_EQ(c.Stored(2).ClearScreenChars, "\x1b[2J");
  c.Type("8\r");
  c.Play({{"Select Option: ", "3"}});
  EXPECT_NE(c.Since(kSelect).find(" 8.  Screen Type     : ASCII + Color\r\n"), std::string::npos);
  EXPECT_EQ(c.Stored(2).ScreenType, 3);
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.board().call.ScreenType, 3);
}

// A level-9 caller's own level and counts go to the call too, so the save
// at the end of the call keeps them.
TEST(UserEditor, ASysopsOwnLevelAndCountsHoldPastTheEndOfTheCall) {
  SysopCall c;
  RunOwnSettings(c, 9);
  c.Play({{kSelect, "14\r"}, {"No. Of Uploads: ", "40\r"}});
  EXPECT_NE(c.Since(kSelect).find("14.  Number Uploads  : 40\r\n"), std::string::npos);
  c.Type("12\r");
  c.Play({{"New Level: ", "6\r"}});
  const std::string list = c.Since(kSelect);
  // Below level 9 the last five lines are gone at once.
  EXPECT_EQ(list.find("11.  User Name"), std::string::npos) << Visible(list);
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.board().call.AccessLevel, 6);
  EXPECT_EQ(c.h.board().call.UploadCount, 40);
  EXPECT_EQ(c.Stored(2).AccessLevel, 6);
  EXPECT_EQ(c.Stored(2).Uploads, 40);
}

TEST(UserEditor, TheRegistrationShowsInfoAboveTheListAndNeverClears) {
  SysopCall c;
  c.h.dir().Write("INFO.ASC", "YOUR SETTINGS\r\n");
  RunOwnSettings(c, 3, /*registration=*/true);
  // The screen clears itself as every display screen does.
  const std::string info = "\x0c\rYOUR SETTINGS\r\n";
  EXPECT_EQ(Visible(c.Since(kSelect)), Visible(info + PlainList() + kBlank + kSelect));
  c.Type("10\r");
  EXPECT_EQ(Visible(c.Since(kSelect)),
            Visible("10\r\n" + info + PlainList("Off") + kBlank + kSelect));
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
}

// The record of the caller on line is the call's: the settings editor shows
// a level the sysop gave with F4 and keeps it on Enter; the counts it sets,
// and the sysop's own telephone and password changed in the sysop's mode,
// all hold past the save at the end of the call.
TEST(UserEditor, TheCallersOwnRecordIsTheCallsAndItsChangesOutlastTheCall) {
  struct Case {
    const char* what;
    EditorMode mode;
    uint16_t caller;
    std::vector<std::pair<std::string, std::string>> steps;
    std::string shown;  // a line of the first list
    UserRecord (*expected)(UserRecord stored);
  };
  const std::vector<Case> cases = {
      {"own settings after F4 9",
       EditorMode::kOwnSettings,
       2,
       {{kSelect, "12\r"},
        {"New Level: ", "\r"},
        {kSelect, "14\r"},
        {"No. Of Uploads: ", "40\r"},
        {kSelect, "15\r"},
        {"No. Of Downloads: ", "50\r"},
        {kSelect, "\r"}},
       "12.  Access Level    : 9\r\n",
       [](UserRecord r) {
         r.AccessLevel = 9;
         r.Uploads = 40;
         r.Downloads = 50;
         return r;
       }},
      {"the sysop's own record in the sysop's mode",
       EditorMode::kSysop,
       1,
       {{" User's Name: ", "ann lee\r"},
        {kSelect, "2\r"},
        {"Phone Number (XXX-XXX-XXXX): ", "5559998888y"},
        {kSelect, "1\r"},
        {"New Password: ", "orbit42\r"},
        {kSelect, "\r"}},
       "12.  Access Level    : 9\r\n",
       [](UserRecord r) {
         r.AccessLevel = 9;
         r.Telephone = "555-999-8888";
         r.Password = "ORBIT42";
         return r;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SysopCall c;
    std::vector<UserRecord> users = TwoUsers();
    users[0].AccessLevel = 2;  // the stored level before F4 9
    users[1].AccessLevel = 2;
    c.Records(users);
    c.Caller(k.caller, 9);
    const EditorMode mode = k.mode;
    const std::string name = users[k.caller - 1].Name;
    c.Run([mode, name](Board& b) {
      FindUser(b, name);
      LoadUserIntoCall(b);
      b.call.LoggedOn = true;
      b.call.AccessLevel = 9;  // F4 and 9 during the call
      UserEditor(b, name, mode, false);
      SaveUser(b);  // as the end of the call saves
    });
    bool first = true;
    for (const auto& [prompt, keys] : k.steps) {
      const std::string shown = c.Since(prompt);
      if (first && prompt == kSelect) {
        EXPECT_NE(shown.find(k.shown), std::string::npos) << Visible(shown);
        first = false;
      }
      c.Type(keys);
    }
    EXPECT_EQ(c.h.WaitForExit(), 0);
    const UserRecord stored = c.Stored(k.caller);
    const UserRecord expected = k.expected(users[k.caller - 1]);
    EXPECT_EQ(stored.AccessLevel, expected.AccessLevel);
    EXPECT_EQ(stored.Uploads, expected.Uploads);
    EXPECT_EQ(stored.Downloads, expected.Downloads);
    EXPECT_EQ(stored.Telephone, expected.Telephone);
    EXPECT_EQ(stored.Password, expected.Password);
    EXPECT_EQ(stored.Name, expected.Name);
    // The other user's record is not touched.
    EXPECT_EQ(RecordBytes(c.Stored(3 - k.caller)), RecordBytes(users[2 - k.caller]));
  }
}

// A new name another active user has is refused with a notice that stays to
// be read; the name of an inactive record, and the user's own, can be had.
TEST(UserEditor, ANameAnotherActiveUserHasIsRefused) {
  SysopCall c;
  std::vector<UserRecord> users = TwoUsers();
  users.push_back(StoredUser("CARL GONE", 1, 3));
  users[2].Active = 0;
  c.Records(users);
  RunSysopEditor(c, 9);
  c.Play({{" User's Name: ", "bob smith\r"}, {kSelect, "11\r"}, {"New Name? ", "ann lee\r"}});
  EXPECT_TRUE(c.h.Expect("ann lee\r\nANN LEE Is Another User's Name - Not Changed\r\n"));
  // The list comes back only after the notice's pause of 1.5 seconds.
  const uint64_t refused = c.h.clock().MonotonicMs();
  const std::string list = c.Since(kSelect);
  EXPECT_GE(c.h.clock().MonotonicMs() - refused, 1000u);
  EXPECT_NE(list.find("11.  User Name       : BOB SMITH\r\n"), std::string::npos) << Visible(list);
  c.Play({{"", "11\r"}, {"New Name? ", "bob smith\r"}});
  EXPECT_NE(c.Since(kSelect).find("11.  User Name       : BOB SMITH\r\n"), std::string::npos);
  c.Play({{"", "11\r"}, {"New Name? ", "carl gone\r"}});
  EXPECT_NE(c.Since(kSelect).find("11.  User Name       : CARL GONE\r\n"), std::string::npos);
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.Stored(2).Name, "CARL GONE");
  EXPECT_EQ(c.Stored(1).Name, "ANN LEE");
}

// The registration's INFO screen is shown in green to a colour caller.
TEST(UserEditor, TheInfoScreenIsGreen) {
  SysopCall c;
  c.h.dir().Write("INFO.ASC", "YOUR SETTINGS\r\n");
  c.Records(PlainUsers());
  c.Caller(2, 3);
  c.Run([](Board& b) {
    FindUser(b, "BOB SMITH");
    LoadUserIntoCall(b);
    b.call.ScreenType = 3;
    b.call.LoggedOn = true;
    UserEditor(b, "BOB SMITH", EditorMode::kOwnSettings, true);
  });
  EXPECT_NE(c.Since(kSelect).find("\x1b[0;1;32;40m\x0c\rYOUR SETTINGS\r\n"), std::string::npos);
  c.Type("\r");
  EXPECT_EQ(c.h.WaitForExit(), 0);
}

}  // namespace
