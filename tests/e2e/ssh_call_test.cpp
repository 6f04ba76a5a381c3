// The built program with a telnet and an SSH listener on its one line,
// called by the OpenSSH client: a caller on a terminal registers and reads a
// message; forwarding, commands and subsystems are refused while the board
// stays up; during an SSH call a second SSH caller and a telnet caller both
// hear the busy line; files holding CR LF and CR NUL go up by ZMODEM, YMODEM
// and XMODEM byte for byte; and the host key: a damaged one leaves SSH alone
// off, one open to others is made owner-only, both said on standard error.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/lines/virtual_modem.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/ssh_client.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using platform::testing::LoopbackCaller;

const std::string kNamePrompt = "What Is Your First & Last Name? ";
const std::string kMainMenu = " Select Option: ";
const std::string kMessageMenu = " Select Option or Press (ENTER) To Exit: ";

// The starter board on one line with telnet on one port and SSH on another.
struct SshBoard {
  SshBoard() {
    e2e::LayOutBoard(dir, telnet_port);
    e2e::SetConfigLine(dir, "COM1DEV",
                       "TELNET 127.0.0.1:" + std::to_string(telnet_port) +
                           " SSH 127.0.0.1:" + std::to_string(ssh_port));
  }
  void Start() {
    board = e2e::StartBoard(dir, telnet_port);
    for (int i = 0; i < 500 && board != nullptr && !e2e::Listening(ssh_port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool up() const { return board != nullptr && board->running() && e2e::Listening(ssh_port); }

  TempDir dir;
  const uint16_t telnet_port = e2e::FreePort();
  const uint16_t ssh_port = e2e::FreePort();
  std::unique_ptr<e2e::Child> board;
};

bool Usable() {
  return fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF") && SshClient::Installed();
}

SshClient::Options Interactive() {
  SshClient::Options options;
  options.arguments = {"-tt"};
  return options;
}

TEST(SshCall, ACallerOnATerminalRegistersAndReadsAMessage) {
  if (!Usable()) GTEST_SKIP() << "no starter board or no ssh client";
  SshBoard b;
  e2e::StoreMessage(b.dir, "WELCOME", "Welcome to the board, callers by SSH too.");
  b.Start();
  ASSERT_TRUE(b.up()) << b.dir.Read("orbinex.out");
  {
    SshClient caller(b.ssh_port, Interactive());
    ASSERT_TRUE(e2e::Register(caller, "sam shell", "Secure7")) << caller.printed();
    ASSERT_TRUE(caller.WaitFor(kMainMenu)) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'm', kMessageMenu)) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'a', " Begin with which message? ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "1", "(R)eply  -> ")) << caller.printed();
    EXPECT_NE(caller.printed().find("Welcome to the board, callers by SSH too.\r\n"),
              std::string::npos)
        << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, '\r', kMessageMenu)) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, '\r', kMainMenu)) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'g', "Disconnect, are you sure (Y/N)? ")) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, 'y', "Leave any comments (Y/N)? ")) << caller.printed();
    caller.Type("n");
    EXPECT_EQ(caller.Wait(), 0) << caller.printed();
  }
  // The call was saved as it ended: the new user's record, after the sysop's.
  const std::string users = b.dir.Read("USERS/USERIDS.BBS");
  EXPECT_NE(users.find("\x09SAM SHELL"), std::string::npos);
  // The host key the board made stays its own.
  struct stat st {};
  ASSERT_EQ(stat(b.dir.File("SSHHOST.KEY").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SshCall, ForwardingCommandsAndSubsystemsAreRefusedWhileTheBoardStaysUp) {
  if (!Usable()) GTEST_SKIP() << "no starter board or no ssh client";
  SshBoard b;
  b.Start();
  ASSERT_TRUE(b.up()) << b.dir.Read("orbinex.out");
  {
    SshClient::Options command;
    command.pty = false;
    command.command = {"cat", "ORBI.CNF"};
    SshClient caller(b.ssh_port, command);
    EXPECT_EQ(caller.Wait(), 255);
    EXPECT_EQ(caller.printed(), "exec request failed on channel 0\r\n");
  }
  {
    SshClient::Options sftp;
    sftp.pty = false;
    sftp.arguments = {"-s"};
    sftp.command = {"sftp"};
    SshClient caller(b.ssh_port, sftp);
    EXPECT_EQ(caller.Wait(), 255);
    EXPECT_EQ(caller.printed(), "subsystem request failed on channel 0\r\n");
  }
  {
    // A local forward to the board's own telnet port: the connection through
    // it is refused, so it never reaches the line.
    const uint16_t local = e2e::FreePort();
    SshClient::Options forward;
    forward.pty = false;
    forward.log_level = "INFO";
    forward.arguments = {"-N", "-L",
                         std::to_string(local) + ":127.0.0.1:" + std::to_string(b.telnet_port)};
    SshClient tunnel(b.ssh_port, forward);
    for (int i = 0; i < 500 && !e2e::Listening(local); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(e2e::Listening(local)) << tunnel.printed();
    LoopbackCaller through(local);
    ASSERT_TRUE(through.connected());
    EXPECT_EQ(through.ReadToEnd(), "");
    EXPECT_TRUE(tunnel.WaitFor("open failed: administratively prohibited")) << tunnel.printed();
  }
  ASSERT_TRUE(b.board->running());
  e2e::TelnetClient caller(b.telnet_port);
  EXPECT_TRUE(caller.WaitFor(kNamePrompt)) << caller.printed();
}

TEST(SshCall, DuringAnSshCallASecondSshCallerAndATelnetCallerHearBusy) {
  if (!Usable()) GTEST_SKIP() << "no starter board or no ssh client";
  SshBoard b;
  b.Start();
  ASSERT_TRUE(b.up()) << b.dir.Read("orbinex.out");
  // The headless board says where callers come in: both listeners.
  EXPECT_NE(b.dir.Read("orbinex.out")
                .find("COM1: telnet callers on 127.0.0.1:" + std::to_string(b.telnet_port) +
                      ", SSH callers on 127.0.0.1:" + std::to_string(b.ssh_port) + "\n"),
            std::string::npos)
      << b.dir.Read("orbinex.out");
  SshClient first(b.ssh_port, Interactive());
  ASSERT_TRUE(first.WaitFor(kNamePrompt)) << first.printed();

  SshClient::Options second_options = Interactive();
  second_options.pty = false;
  SshClient second(b.ssh_port, second_options);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(second.printed(), platform::kBusyLine);

  LoopbackCaller telnet(b.telnet_port);
  ASSERT_TRUE(telnet.connected());
  EXPECT_EQ(telnet.ReadToEnd(), platform::kBusyLine);

  // The first caller's call goes on.
  ASSERT_TRUE(AnswerLine(first, "sam shell", "Your Name Is SAM SHELL (Y/N)? ")) << first.printed();
}

// The caller's end of a transfer is lrzsz on the SSH client's line: every
// byte the caller's program sends reaches the board's transfer program as it
// was sent.
TEST(SshCall, FilesHoldingCrLfAndCrNulGoUpByteForByteWithEveryProtocol) {
  if (!Usable()) GTEST_SKIP() << "no starter board or no ssh client";
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "DSZ.COM")) GTEST_SKIP() << "no DSZ.COM";
  SshBoard b;
  const std::string every = e2e::EveryByte();
  b.Start();
  ASSERT_TRUE(b.up()) << b.dir.Read("orbinex.out");
  SshClient::Options line;
  line.arguments = {"-tt", "-e", "none"};
  line.pty = false;
  SshClient caller(b.ssh_port, line);
  const std::string file_menu = "Select Option: ";
  const std::string protocols = " Select Option or Press (ENTER) To Exit: ";
  ASSERT_TRUE(e2e::Register(caller, "ann sender", "Xfer42")) << caller.printed();
  ASSERT_TRUE(caller.WaitFor(kMainMenu)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'f', file_menu)) << caller.printed();

  struct Upload {
    char key;
    std::string name;
    std::vector<std::string> send;  // the caller's sender, the file's name appended
    bool batch;
  };
  const Upload uploads[] = {
      {'z', "UPLOADZ.BIN", {"/usr/bin/sz"}, true},
      {'y', "UPLOADY.BIN", {"/usr/bin/sb", "-k"}, true},
      {'k', "UPLOADX.BIN", {"/usr/bin/sx", "-k"}, false},
  };
  TempDir sent;
  for (const Upload& u : uploads) {
    SCOPED_TRACE(u.name);
    sent.Write(u.name, every);
    ASSERT_TRUE(AnswerKey(caller, 'u', protocols)) << caller.printed();
    ASSERT_TRUE(AnswerKey(caller, u.key, "File Name: ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, u.name, u.batch ? "File Name: " : "(Y/N)? "))
        << caller.printed();
    if (u.batch) {
      ASSERT_TRUE(AnswerLine(caller, "", "(Y/N)? ")) << caller.printed();
    }
    ASSERT_TRUE(AnswerKey(caller, 'y', "to cancel the upload.\r\n")) << caller.printed();
    std::vector<std::string> send = u.send;
    send.push_back(u.name);
    EXPECT_EQ(caller.Transfer(send, sent.path()), 0) << caller.printed();
    ASSERT_TRUE(caller.WaitFor("Filename = " + u.name)) << caller.printed();
    ASSERT_TRUE(caller.WaitFor("Description -> ")) << caller.printed();
    ASSERT_TRUE(AnswerLine(caller, "every byte value", file_menu)) << caller.printed();
    EXPECT_EQ(b.dir.Read("FILES/UPLOADS/" + u.name), every);
  }
}

// A damaged host key leaves the SSH listener off and the telnet one taking
// callers; a good key copied in open to others is made owner-only. A
// headless board says both on standard error.
TEST(SshCall, ADamagedHostKeyLeavesSshAloneOffAndOneOpenToOthersIsMadeOwnerOnly) {
  if (!Usable() || access("/usr/bin/ssh-keygen", X_OK) != 0)
    GTEST_SKIP() << "no starter board or no ssh client";
  SshBoard b;
  const std::string key = b.dir.File("SSHHOST.KEY");
  const std::string where = "SSH callers on 127.0.0.1:" + std::to_string(b.ssh_port);
  b.dir.Write("SSHHOST.KEY", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n");
  {
    const auto board = e2e::StartBoard(b.dir, b.telnet_port);
    ASSERT_TRUE(board) << b.dir.Read("orbinex.out");
    e2e::TelnetClient caller(b.telnet_port);
    EXPECT_TRUE(caller.WaitFor(kNamePrompt)) << caller.printed();
    EXPECT_FALSE(e2e::Listening(b.ssh_port));
    EXPECT_NE(b.dir.Read("orbinex.out")
                  .find("orbinex: COM1: " + where + " are not taken: the SSH host key " + key +
                        " is damaged or not an OpenSSH private key without a passphrase (move it "
                        "away and the board makes a new one)\n"),
              std::string::npos)
        << b.dir.Read("orbinex.out");
  }
  ASSERT_EQ(unlink(key.c_str()), 0);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  e2e::Child keygen({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}, "", null,
                    null);
  close(null);
  ASSERT_EQ(keygen.Wait(), 0);
  ASSERT_EQ(chmod(key.c_str(), 0644), 0);
  const std::string made = b.dir.Read("SSHHOST.KEY");
  b.Start();
  ASSERT_TRUE(b.up()) << b.dir.Read("orbinex.out");
  EXPECT_NE(b.dir.Read("orbinex.out")
                .find("orbinex: COM1: " + key + " was open to other users: made owner-only\n"),
            std::string::npos)
      << b.dir.Read("orbinex.out");
  struct stat st {};
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(b.dir.Read("SSHHOST.KEY"), made);
  SshClient caller(b.ssh_port, Interactive());
  EXPECT_TRUE(caller.WaitFor(kNamePrompt)) << caller.printed();
}

// Twelve SSH callers at once: one gets the line and every other hears the
// busy line. Then, while a flood of idle sockets from one address holds on,
// a caller from another address gets in at once.
TEST(SshCall, TwelveCallersAtOnceAndAFloodFromOneAddressLeaveAnotherCallerGettingIn) {
  if (!Usable()) GTEST_SKIP() << "no starter board or no ssh client";
  SshBoard b;
  b.Start();
  ASSERT_TRUE(b.up()) << b.dir.Read("orbinex.out");
  SshClient::Options on_pipes = Interactive();
  on_pipes.pty = false;
  std::vector<std::unique_ptr<SshClient>> twelve;
  for (int i = 0; i < 12; ++i)
    twelve.push_back(std::make_unique<SshClient>(b.ssh_port, on_pipes));
  std::unique_ptr<SshClient> on_line;
  size_t busy = 0;
  for (auto& caller : twelve) {
    // Each has heard the one or the other before the time runs out.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (caller->printed().find(kNamePrompt) == std::string::npos &&
           caller->printed().find(platform::kBusyLine) == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
      caller->ReadSome(100);
    }
    if (caller->printed().find(kNamePrompt) != std::string::npos) {
      EXPECT_EQ(on_line, nullptr) << "two callers on the one line";
      on_line = std::move(caller);
      continue;
    }
    EXPECT_EQ(caller->Wait(), 0) << caller->printed();
    EXPECT_EQ(caller->printed(), platform::kBusyLine);
    ++busy;
  }
  EXPECT_NE(on_line, nullptr);
  EXPECT_EQ(busy, 11u);
  on_line.reset();  // hangs up

  std::vector<std::unique_ptr<LoopbackCaller>> flood;
  for (int i = 0; i < 40; ++i) {
    const int fd = platform::testing::ConnectFrom("127.0.0.2", b.ssh_port);
    ASSERT_GE(fd, 0);
    flood.push_back(std::make_unique<LoopbackCaller>(fd));
  }
  SshClient::Options elsewhere = Interactive();
  elsewhere.arguments.insert(elsewhere.arguments.end(), {"-b", "127.0.0.3"});
  SshClient caller(b.ssh_port, elsewhere);
  EXPECT_TRUE(caller.WaitFor(kNamePrompt)) << caller.printed();
}

}  // namespace
