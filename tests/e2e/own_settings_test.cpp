// A telnet caller changes their own settings with C at the main menu of a
// copy of the starter board, hangs up, calls again and finds the settings as
// they left them, in the settings list and in how the board treats them.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/user_records.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using e2e::TelnetClient;

const std::string kMainMenu = " Select Option: ";
const std::string kSettings = " Select Option or Press (ENTER) To Exit: ";

// A log-on with no mail waiting, to the main menu.
bool LogOn(TelnetClient& caller) {
  return e2e::LogOn(caller, "ann lee", "pass") && caller.WaitFor(" Sorry, no new mail") &&
         caller.WaitFor(kMainMenu);
}

TEST(TelnetOwnSettings, ChangesMadeWithCHoldAtTheNextCall) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  TempDir dir;
  ASSERT_TRUE(e2e::LayOutBoard(dir));
  UserRecord r = e2e::StoredCaller();
  r.Street = "1 OLD ROAD";
  r.Telephone.clear();
  e2e::StoreCaller(dir, r);

  const auto board = e2e::StartBoard(dir);
  ASSERT_TRUE(board) << dir.Read("orbinex.out");
  const uint16_t port = board->port();

  {
    TelnetClient ann(port);
    ASSERT_TRUE(LogOn(ann)) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, 'c', " 3.  Street          : 1 OLD ROAD\r\n")) << ann.printed();
    ASSERT_TRUE(ann.WaitFor(kSettings)) << ann.printed();
    ASSERT_TRUE(AnswerLine(ann, "3", "Street Address? ")) << ann.printed();
    ASSERT_TRUE(AnswerLine(ann, "77 sunset blvd", " Correct (Y/N)? ")) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, 'y', " 3.  Street          : 77 sunset blvd\r\n")) << ann.printed();
    ASSERT_TRUE(ann.WaitFor(kSettings)) << ann.printed();
    ASSERT_TRUE(AnswerLine(ann, "10", "10.  Hotkeys On/Off  : Hotkeys Off\r\n")) << ann.printed();
    ASSERT_TRUE(ann.WaitFor(kSettings)) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, '\r', kMainMenu)) << ann.printed();
    // Hotkeys are off for the rest of the call: a key waits for Enter.
    ann.Type("c");
    ASSERT_TRUE(ann.WaitFor("c")) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, '\r', kSettings)) << ann.printed();
    ASSERT_TRUE(AnswerKey(ann, '\r', kMainMenu)) << ann.printed();
    // The caller hangs up at the menu.
  }

  TelnetClient again(port);
  ASSERT_TRUE(LogOn(again)) << again.printed();
  again.Type("c");
  ASSERT_TRUE(again.WaitFor("c")) << again.printed();
  ASSERT_TRUE(AnswerKey(again, '\r', " 3.  Street          : 77 sunset blvd\r\n"))
      << again.printed();
  ASSERT_TRUE(again.WaitFor("10.  Hotkeys On/Off  : Hotkeys Off\r\n")) << again.printed();
  ASSERT_TRUE(again.WaitFor(kSettings)) << again.printed();

  const std::string stored = dir.Read("USERS/USERIDS.BBS");
  ASSERT_EQ(stored.size(), kUserRecordSize);
  EXPECT_EQ(stored.substr(99, 15),
            "\x0e"
            "77 sunset blvd");
  EXPECT_EQ(stored[35], 0);  // hotkeys off
}

}  // namespace
