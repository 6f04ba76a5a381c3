// A new caller registers over telnet on a copy of the starter board, hangs
// up, calls again and logs on with the same password; the user file, the
// activity log and the program's own output are looked at afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using e2e::TelnetClient;
using e2e::TypeShown;

TEST(TelnetRegistration, ANewCallerRegistersHangsUpAndLogsOnAgain) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int log =
      open(dir.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  e2e::Child board({ORBINEX_PROGRAM}, dir.path(), null_in, log);
  close(null_in);
  close(log);
  for (int i = 0; i < 500 && !e2e::Listening(port) && board.running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(e2e::Listening(port)) << dir.Read("orbinex.out");

  const std::string pause = "Press Enter To Continue ";
  {
    TelnetClient caller(port);
    ASSERT_TRUE(caller.WaitFor("What Is Your First & Last Name? ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "e2e caller", "Your Name Is E2E CALLER (Y/N)? "))
        << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'y', "Select Password : ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "Orbit42", "Once more please: ", '*')) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "orbit42", "Do you want hotkeys (Y/N)? ", '*'))
        << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "y", "IBM Compatible Computer (Y/N)? ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'n', "Prompt bell (Y/N)? ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'n', "Phone Number (XXX-XXX-XXXX): ")) << caller.printed();
    // The dash after the 3rd and the 6th digit comes after the digit's own
    // echo: the next digit waits for it.
    ASSERT_TRUE(TypeShown(caller, "555") && caller.WaitFor("-")) << caller.printed();
    ASSERT_TRUE(TypeShown(caller, "010") && caller.WaitFor("-")) << caller.printed();
    ASSERT_TRUE(TypeShown(caller, "0199")) << caller.printed();
    ASSERT_TRUE(caller.WaitFor(" Correct (Y/N)? ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'y', "Street Address? ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "1 orbit street", " Correct (Y/N)? ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'y', "City, State (XX), Zip? ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "testville, tx 75001", " Correct (Y/N)? ")) << caller.printed();
    // The settings list under the INFO screen, then the welcome, rules and
    // howdy screens of the starter board, each with its pause.
    ASSERT_TRUE(AnswerKey(caller, 'y', "Y O U R   S E T T I N G S")) << caller.printed();
    ASSERT_TRUE(caller.WaitFor("10.  Hotkeys On/Off  : Hotkeys On\r\n")) << caller.printed();
    ASSERT_TRUE(caller.WaitFor(" Select Option or Press (ENTER) To Exit: ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, '\r', pause)) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, '\r', pause)) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, '\r', pause)) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, '\r', " Select Option: ")) << caller.printed();
    // The caller hangs up at the menu.
  }

  TelnetClient again(port);
  ASSERT_TRUE(again.WaitFor("What Is Your First & Last Name? ")) << again.printed();
  ASSERT_TRUE(AnswerLine(again, "E2E Caller", "Visitor Number: 2\r\n")) << again.printed();
  ASSERT_TRUE(again.WaitFor("Access level: 2\r\n")) << again.printed();
  ASSERT_TRUE(again.WaitFor("Password    ? ")) << again.printed();
  ASSERT_TRUE(AnswerLine(again, "ORBIT42", pause, '*')) << again.printed();
  EXPECT_EQ(again.printed().find("Access Denied!"), std::string::npos);

  // The first call's record and its log-off line; the password never reaches
  // the activity log or the program's own output.
  const std::string users = dir.Read("USERS/USERIDS.BBS");
  ASSERT_EQ(users.size(), 152u);
  EXPECT_EQ(users.substr(0, 11),
            "\x0a"
            "E2E CALLER");
  EXPECT_EQ(users.substr(54, 8), "\x07ORBIT42");
  EXPECT_EQ(users[27], 2);
  EXPECT_EQ(dir.Read("USERS/BOARDREC.BBS").rfind("* LOG *  :  E2E CALLER......", 0), 0u)
      << dir.Read("USERS/BOARDREC.BBS");
  EXPECT_EQ(dir.Read("ORBI.DAT"), "1");
  EXPECT_EQ(dir.Read("USERS/BOARDREC.BBS").find("ORBIT42"), std::string::npos);
  const std::string console = dir.Read("orbinex.out");
  EXPECT_EQ(console.find("ORBIT42"), std::string::npos);
  EXPECT_EQ(console.find("rbit42"), std::string::npos);
}

}  // namespace
