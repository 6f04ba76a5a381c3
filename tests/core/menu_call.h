// A call at the main menu: the stored caller ANN LEE logged on and waiting
// at the menu, for call scripts of the main menu and what it leads to.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/user_records.h"
#include "tests/harness/board_harness.h"

struct MenuCaller {
  uint8_t level = 5;
  bool expert = false;
  uint8_t screen_type = 1;
};

// A board with the stored caller ANN LEE (password PASS) logged on and
// waiting at the menu; the menu screen is the one line "MAIN MENU".
class MenuCall {
 public:
  explicit MenuCall(MenuCaller caller, std::initializer_list<std::string> config = {})
      : h_(Options(config)) {
    std::array<uint8_t, kUserRecordSize> bytes{};
    UserRecord r;
    r.Name = "ANN LEE";
    r.Password = "PASS";
    r.AccessLevel = caller.level;
    r.LastCallDay = 7734;
    r.UserNumber = 1;
    r.Active = 1;
    r.HotKeys = 1;
    r.Novice = caller.expert ? 0 : 255;
    r.LastCallText = "3-4-93 20:15";
    r.ClearScreenChars = "\x0C";
    r.ScreenType = caller.screen_type;
    EncodeUserRecord(r, bytes);
    h_.dir().Write("USERIDS.BBS",
                   std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    h_.dir().Write("MAINMENU.ASC", "MAIN MENU\r\n");
    h_.dir().Write("WELCOME.ASC", "WELCOME\r\n");
    h_.dir().Write("RULES.ASC", "RULES\r\n");
    h_.dir().Write("HOWDY.ASC", "HOWDY\r\n");
    h_.Start();
    LogOn(caller);
  }
  // A call of ANN LEE, up to the menu's first prompt.
  void LogOn(MenuCaller caller) {
    EXPECT_TRUE(h_.Call());
    EXPECT_TRUE(h_.Expect("What Is Your First & Last Name? "));
    Type("ann lee\r");
    EXPECT_TRUE(h_.Expect("Password    ? "));
    Type("pass\r");
    EXPECT_TRUE(h_.Expect("Press Enter To Continue "));
    Type("\r");
    if (caller.level < 5) {
      EXPECT_TRUE(h_.Expect("Press Enter To Continue "));
      Type("\r");
    }
    EXPECT_TRUE(h_.Expect("Press Enter To Continue "));
    Type("\r");
    EXPECT_TRUE(h_.Expect(caller.expert ? "Select Option: " : " Select Option: "));
    h_.Settle(100);
    mark_ = h_.AllOutput().size();
  }
  static HarnessOptions Options(std::initializer_list<std::string> config) {
    HarnessOptions options;
    options.config = HarnessOptions::ConfigWith(config);
    return options;
  }
  BoardHarness& h() { return h_; }
  // The caller's keys, one at a time with a pause after each, as a caller
  // types: a key that comes while the board is still writing is dropped.
  void Type(std::string_view keys) {
    for (char c : keys) {
      h_.Send(std::string(1, c));
      h_.Settle(20);
    }
  }
  // What the caller got since the log-on, or since the last Since, once the
  // board waits again at the prompt.
  std::string Since(std::string_view until) {
    h_.Expect(until);
    h_.Settle(100);
    const std::string all = h_.AllOutput();
    const std::string got = all.substr(mark_);
    mark_ = all.size();
    return got;
  }
  std::string Log() { return h_.dir().Read("BOARDREC.BBS"); }

 private:
  BoardHarness h_;
  size_t mark_ = 0;
};
