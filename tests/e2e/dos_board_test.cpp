// A board moved over from DOS as it is: its ORBI.CNF names every directory
// the DOS way (C:\BBS\MSGS\), drive C: is mapped by one DRIVE_C line, and the
// files arrived on the Linux disk in any case (orbi.cnf, Msgs/o1.msg,
// users/userids.bbs). A caller logs on over telnet, reads the mail waiting
// from the DOS days, writes a message and says goodbye; the files the board
// creates get their DOS names in capitals beside the ones it found, and the
// checker finds the board clean afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/check/check_fixture.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/shell_command.h"
#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using e2e::TelnetClient;

const std::string kPause = "Press Enter To Continue ";
const std::string kMainMenu = " Select Option: ";
const std::string kMessageMenu = " Select Option or Press (ENTER) To Exit: ";

std::string DosConfig(uint16_t port) {
  return "COMPORT 1\r\n"
         "COM1DEV TELNET 127.0.0.1:" +
         std::to_string(port) +
         "\r\n"
         "BBSNAME DOS Board\r\n"
         "OPEN_BD TRUE\r\n"
         "ANSISCR TRUE\r\n"
         "DRIVE_C ..\r\n"
         "MAINDRV C:\\BBS\\\r\n"
         "MENUDRV C:\\BBS\\MENUS\\\r\n"
         "MESSDRV C:\\BBS\\MSGS\\\r\n"
         "BULLDRV C:\\BBS\\BULLETIN\\\r\n"
         "USERDRV C:\\BBS\\USERS\\\r\n"
         "TOPBAUD 2400\r\n"
         "MINBAUD 300\r\n"
         "MODMRES ATZ\r\n"
         "MODMSTR ATZ{~ATE0V0S0=0\r\n"
         "MODMANS ATA\r\n"
         "MODMHNG ATH\r\n"
         "MODMOFF ATH1\r\n"
         "MDMDELY 0\r\n"
         "TFACTOR 30\r\n"
         "MESS_OK 1\r\n"
         "MESSPRV 5\r\n"
         "TOTMESS 2\r\n"
         "PMSAREA 3\r\n"
         "MSDESCR \r\n"
         "MSDESCR General\r\n"
         "MSDESCR Chatter\r\n"
         "TOTFILE 0\r\n";
}

// The board in c/bbs, drive C: being c/, with names in every case.
void LayOutDosBoard(const TempDir& dir, uint16_t port) {
  dir.Write("c/bbs/orbi.cnf", DosConfig(port));
  dir.Write("c/bbs/orbi.dat", "41");
  dir.Write("c/bbs/menus/welcome.asc", "WELCOME TO THE DOS BOARD\r\n");
  dir.Write("c/bbs/menus/HOWDY.asc", "HOWDY\r\n");
  dir.Write("c/bbs/menus/MainMenu.asc", "MAIN MENU OF THE DOS BOARD\r\n");
  dir.Write("c/bbs/menus/chkmail.asc", "MESSAGE MENU\r\n");
  dir.Write("c/bbs/menus/GOODBYE.ASC", "SO LONG\r\n");
  dir.Write("c/bbs/Bulletin/bull1.txt", "NEWS\r\n");
  // SYSOP and the caller, DOS CALLER (password DOS7, line feeds and
  // backspace as a new user gets them, novice).
  std::string caller = check_fixture::UserBytes("DOS CALLER", 5, 1, 1, "DOS7");
  caller[36] = static_cast<char>(255);  // not expert: the menu screens are shown
  caller[74] = 8;
  caller[75] = 10;
  dir.Write("c/bbs/users/userids.bbs", check_fixture::UserBytes("SYSOP", 9, 1, 1, "BOSS") + caller);
  dir.Write("c/bbs/Msgs/messages.bbs", check_fixture::MessageBytes(1, 1, 2, "Welcome", 1));
  dir.Write("c/bbs/Msgs/o1.msg", "Your board came over from DOS.\r\n");
}

TEST(DosBoard, ABoardCopiedFromDosServesAWholeCallAsItIs) {
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  LayOutDosBoard(dir, port);
  const std::string board_dir = dir.File("c/bbs");
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int log =
      open(dir.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  e2e::Child board({ORBINEX_PROGRAM}, board_dir, null_in, log);
  close(null_in);
  close(log);
  for (int i = 0; i < 500 && !e2e::Listening(port) && board.running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(e2e::Listening(port)) << dir.Read("orbinex.out");

  {
    TelnetClient caller(port);
    ASSERT_TRUE(caller.WaitFor("What Is Your First & Last Name? ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "dos caller", "Password    ? ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "dos7", "WELCOME TO THE DOS BOARD\r\n", '*'))
        << caller.printed();
    ASSERT_TRUE(caller.WaitFor(kPause)) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, '\r', "HOWDY\r\n")) << caller.printed();
    ASSERT_TRUE(caller.WaitFor(kPause)) << caller.printed();
    caller.Type("\r");
    ASSERT_TRUE(caller.WaitFor("Checking Your Mailbox - ")) << caller.printed();
    ASSERT_TRUE(caller.WaitFor("  To: DOS CALLER   From: SYSOP  Subject: Welcome\r\n"))
        << caller.printed();
    ASSERT_TRUE(caller.WaitFor("Your board came over from DOS.\r\n")) << caller.printed();
    ASSERT_TRUE(caller.WaitFor("(S)ee Replies -> ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, '\r', "MAIN MENU OF THE DOS BOARD\r\n")) << caller.printed();
    ASSERT_TRUE(caller.WaitFor(kMainMenu)) << caller.printed();

    ASSERT_TRUE(AnswerKey(caller, 'm', "MESSAGE MENU\r\n")) << caller.printed();
    ASSERT_TRUE(caller.WaitFor(kMessageMenu)) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'e', "A Message To: ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "sysop", "Subject (14 Character Maximum): "))
        << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "Thanks", "Which Section (List = ?): ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "1", "?): ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'p', "  Continue (Y/N)? ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'y', " 1: ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "It all works here.", " 2: ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, '\r', "Select Option: ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 's', kMessageMenu)) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, '\r', kMainMenu)) << caller.printed();

    ASSERT_TRUE(AnswerKey(caller, 'g', "SO LONG\r\n")) << caller.printed();
    ASSERT_TRUE(caller.WaitFor("Disconnect, are you sure (Y/N)? ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'y', "Leave any comments (Y/N)? ")) << caller.printed();
    caller.Type("n");
    // The visitor count is the last thing the end of the call writes.
    for (int i = 0; i < 500 && dir.Read("c/bbs/orbi.dat") != "42"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // The new text and the log got their DOS names in capitals, in the
  // directories found on the disk; the files that were there kept theirs.
  EXPECT_EQ(dir.Read("c/bbs/Msgs/O2.MSG"), "It all works here.\r\n");
  EXPECT_NE(dir.Read("c/bbs/users/BOARDREC.BBS").find("* LOG *  :  DOS CALLER"), std::string::npos)
      << dir.Read("orbinex.out");
  const std::string index = dir.Read("c/bbs/Msgs/messages.bbs");
  ASSERT_EQ(index.size(), 2u * 27u);
  EXPECT_EQ(index.substr(27 + 6, 7), "\x06Thanks");
  EXPECT_EQ(dir.Read("c/bbs/orbi.dat"), "42");
  EXPECT_EQ(dir.Read("c/bbs/users/userids.bbs").size(), 2u * 152u);
  for (const char* stray : {"c/BBS", "c/bbs/MSGS", "c/bbs/USERS", "c/bbs/ORBI.DAT",
                            "c/bbs/Msgs/MESSAGES.BBS", "c/bbs/users/USERIDS.BBS"}) {
    EXPECT_FALSE(fs::exists(dir.File(stray))) << stray;
  }

  board.Kill();
  const CommandOutput check =
      RunShellCommand(ShellQuoted(ORBINEX_CHECK_PROGRAM) + " " + ShellQuoted(board_dir));
  EXPECT_EQ(check.out, board_dir + ": no findings\n");
  EXPECT_EQ(check.exit_code, 0);
}

}  // namespace
