// The starter board's DSZ.COM: each argument string the board gives becomes
// the matching lrzsz program (fakes on PATH record what they were given),
// with the empty places dropped, no name taken for an option, ZMODEM told to
// escape control characters unless the line is binary, and the program's
// exit code passed back. With the real lrzsz on both ends of a socket pair:
// a receiver never overwrites a file already in its directory, never writes
// outside it, tells a sender nothing of the host's files, and a file sent is
// received byte for byte (YMODEM and the
// whole run through the board are the end-to-end tests').
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kDsz = std::string(ORBINEX_BOARD_DIR) + "/DSZ.COM";

// Starts a program with these standard streams (standard error to
// /dev/null), in a directory, with this environment.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& directory, int in, int out,
            std::vector<std::string> environment) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int ExitStatus(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> WithDsz(const std::vector<std::string>& words) {
  std::vector<std::string> argv = {kDsz};
  argv.insert(argv.end(), words.begin(), words.end());
  return argv;
}

// lrzsz's programs played by one script that writes its name and arguments
// (each in brackets) to LOG and exits with STATUS.
struct FakeLrzsz {
  FakeLrzsz() {
    dir.Write("bin/fake",
              "#!/bin/sh\n"
              "{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; "
              "echo; } >> \"$LOG\"\n"
              "exit \"${STATUS:-0}\"\n");
    chmod(dir.File("bin/fake").c_str(), 0755);
    for (const char* name : {"sz", "sb", "sx", "rz", "rb", "rx"})
      fs::create_symlink(dir.File("bin/fake"), dir.File(std::string("bin/") + name));
  }
  // DSZ.COM with these words after its name; its exit code.
  int Run(const std::vector<std::string>& words, const std::vector<std::string>& settings = {}) {
    std::vector<std::string> environment = {"LOG=" + dir.File("log"),
                                            "PATH=" + dir.File("bin") + ":/usr/bin:/bin"};
    environment.insert(environment.end(), settings.begin(), settings.end());
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = Spawn(WithDsz(words), dir.path(), null_fd, null_fd, environment);
    close(null_fd);
    return ExitStatus(pid);
  }
  // What the programs recorded, and forgets it.
  std::string Taken() {
    const std::string log = dir.Read("log");
    fs::remove(dir.File("log"));
    return log;
  }
  TempDir dir;
};

TEST(DszCom, HasTheRunBit) {
  struct stat st {};
  ASSERT_EQ(stat(kDsz.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

TEST(DszCom, EachArgumentStringRunsItsProgram) {
  const std::string binary = "ORBINEX_BINARY_LINE=yes";
  const std::string text = "ORBINEX_BINARY_LINE=no";
  struct Case {
    std::vector<std::string> words;
    std::string line;
    const char* run;
  };
  const std::vector<Case> cases = {
      {{"port", "1", "sz", "/F/A.ZIP", "", ""}, binary, "sz [--] [/F/A.ZIP]"},
      {{"port", "1", "sz", "/F/A.ZIP", "", ""}, text, "sz [-e] [--] [/F/A.ZIP]"},
      // Not told the line is binary: escaped.
      {{"port", "1", "sz", "/F/A.ZIP", "", ""}, "", "sz [-e] [--] [/F/A.ZIP]"},
      {{"port", "1", "sz", "", "", "/F/C.ZIP"}, binary, "sz [--] [/F/C.ZIP]"},
      // A name without a directory is a path in the current one.
      {{"port", "1", "sz", "-A.ZIP", "B.ZIP", ""}, binary, "sz [--] [./-A.ZIP] [./B.ZIP]"},
      {{"port", "1", "sz", "$(touch OWNED)", "", ""}, binary, "sz [--] [./$(touch OWNED)]"},
      {{"port", "2", "sb", "-k", "/A", "/B", "/C"}, text, "sb [-k] [--] [/A] [/B] [/C]"},
      {{"port", "1", "sx", "/F/A.ZIP"}, text, "sx [--] [/F/A.ZIP]"},
      {{"port", "1", "sx", "-k", "/F/A.ZIP"}, binary, "sx [-k] [--] [/F/A.ZIP]"},
      {{"port", "1", "rz", "A.ZIP", "", ""}, binary, "rz [-R] [-y]"},
      {{"port", "1", "rz", "", "B.ZIP", ""}, text, "rz [-R] [-y] [-e]"},
      {{"port", "1", "rb", "-k", "A.ZIP", "B.ZIP", ""}, text, "rb [-R] [-y]"},
      {{"port", "1", "rx", "-A.ZIP"}, text, "rx [-R] [--] [-A.ZIP]"},
      {{"port", "1", "rc", "A.ZIP"}, binary, "rx [-R] [-c] [--] [A.ZIP]"},
  };
  FakeLrzsz fake;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.run);
    std::vector<std::string> settings;
    if (!k.line.empty()) settings.push_back(k.line);
    EXPECT_EQ(fake.Run(k.words, settings), 0);
    EXPECT_EQ(fake.Taken(), std::string(k.run) + "\n");
  }
  EXPECT_FALSE(fs::exists(fake.dir.File("OWNED")));
}

TEST(DszCom, TheProgramsExitCodeComesBack) {
  FakeLrzsz fake;
  EXPECT_EQ(fake.Run({"port", "1", "sz", "/A", "", ""}, {"STATUS=7"}), 7);
  EXPECT_EQ(fake.Run({"port", "1", "rz", "", "", ""}, {"STATUS=1"}), 1);
}

// Nothing to send or receive, or no command it knows: exit code 2, nothing run.
TEST(DszCom, AnArgumentStringItCannotUseRunsNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"port", "1", "sz", "", "", ""},
      {"port", "1", "sb", "-k", "", "", ""},
      {"port", "1", "sx", "-k"},
      {"port", "1", "rx"},
      {"port", "1", "rc", ""},
      {"port", "1", "zz", "A.ZIP"},
      {"port", "1"},
      {"speed", "1", "sz", "/A"},
      {},
  };
  FakeLrzsz fake;
  for (const std::vector<std::string>& words : cases) {
    EXPECT_EQ(fake.Run(words), 2) << words.size();
    EXPECT_EQ(fake.Taken(), "");
  }
}

// The real lrzsz: a sender on one end of a socket pair, DSZ.COM's receiver
// on the other in "to", both below one directory of their own; both exit
// codes.
struct RealTransfer {
  RealTransfer() {
    fs::create_directory(root.File("from"));
    fs::create_directory(to);
  }
  std::pair<int, int> Run(const std::vector<std::string>& sender, const std::string& sender_dir,
                          const std::vector<std::string>& receiver, const std::string& line) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const std::string path = std::string("PATH=") + getenv("PATH");
    const pid_t send = Spawn(sender, root.File(sender_dir), pair[0], pair[0], {path});
    const pid_t receive = Spawn(WithDsz(receiver), to, pair[1], pair[1], {path, line});
    close(pair[0]);
    close(pair[1]);
    const int sent = ExitStatus(send);
    return {sent, ExitStatus(receive)};
  }
  TempDir root;
  const std::string to = root.File("to");
};

TEST(DszCom, ZmodemReceivesEveryByteEscapedOrNot) {
  std::string every;
  for (int round = 0; round < 8; ++round)
    for (int b = 0; b < 256; ++b)
      every += static_cast<char>(b);
  for (const char* line : {"ORBINEX_BINARY_LINE=yes", "ORBINEX_BINARY_LINE=no"}) {
    SCOPED_TRACE(line);
    RealTransfer t;
    t.root.Write("from/every.bin", every);
    EXPECT_EQ(t.Run({"/usr/bin/sz", "every.bin"}, "from", {"port", "1", "rz", "", "", ""}, line),
              std::make_pair(0, 0));
    EXPECT_EQ(t.root.Read("to/every.bin"), every);
  }
}

// A file already there is never overwritten: the transfer ends there, as
// failed, after the files before it; a path that leaves the directory or
// makes one, and a hidden file, are never written.
TEST(DszCom, TheReceiverNeverOverwritesNorLeavesItsDirectory) {
  const std::string binary = "ORBINEX_BINARY_LINE=yes";
  RealTransfer t;
  t.root.Write("to/OLD.TXT", "kept\n");
  t.root.Write("from/OLD.TXT", "replacement\n");
  t.root.Write("from/NEW.TXT", "new\n");
  EXPECT_NE(t.Run({"/usr/bin/sz", "NEW.TXT", "OLD.TXT"}, "from",
                  {"port", "1", "rz", "NEW.TXT", "OLD.TXT", ""}, binary)
                .second,
            0);
  EXPECT_EQ(t.root.Read("to/OLD.TXT"), "kept\n");
  EXPECT_EQ(t.root.Read("to/NEW.TXT"), "new\n");

  // Sent with their paths: "../ESCAPED.TXT" would land beside "to".
  RealTransfer away;
  away.root.Write("from/ESCAPED.TXT", "out\n");
  away.root.Write("from/sub/INSIDE.TXT", "in\n");
  away.Run({"/usr/bin/sz", "-f", "../ESCAPED.TXT", "sub/INSIDE.TXT"}, "from/sub",
           {"port", "1", "rz", "", "", ""}, binary);
  EXPECT_FALSE(away.root.Exists("ESCAPED.TXT"));
  EXPECT_TRUE(fs::is_empty(away.to));

  RealTransfer hidden;
  hidden.root.Write("from/.HIDDEN", "dot\n");
  EXPECT_NE(hidden.Run({"/usr/bin/sz", ".HIDDEN"}, "from", {"port", "1", "rz", "", "", ""}, binary)
                .second,
            0);
  EXPECT_TRUE(fs::is_empty(hidden.to));
}

// A sender that names a file with a path learns nothing of the host: the
// ZMODEM and YMODEM receivers answer a path to a file that is there (beside
// the receiving directory, or anywhere by its full path) as they answer one
// to a file that is not: they cancel the transfer and fail, nothing is
// written.
TEST(DszCom, ASendersPathTellsItNothingOfTheHost) {
  struct Case {
    const char* receiver;
    std::vector<std::string> sender;
  };
  const std::vector<Case> receivers = {{"rz", {"/usr/bin/sz", "-f"}},
                                       {"rb", {"/usr/bin/sb", "-f"}}};
  for (const Case& k : receivers) {
    SCOPED_TRACE(k.receiver);
    RealTransfer t;
    t.root.Write("THERE.TXT", "the host's own\n");
    t.root.Write("from/THERE.TXT", "sent\n");
    t.root.Write("from/ABSENT.TXT", "sent\n");
    fs::create_directory(t.root.File("from/a"));
    auto send = [&](const std::string& name) {
      std::vector<std::string> sender = k.sender;
      sender.push_back(name);
      return t.Run(sender, "from/a", {"port", "1", k.receiver, "", "", ""},
                   "ORBINEX_BINARY_LINE=yes");
    };
    // Either side's status tells only whether it was still writing when the
    // other let go (SIGPIPE) or read the cancel: either way both failed.
    for (const std::string& name :
         {std::string("../ABSENT.TXT"), std::string("../THERE.TXT"), t.root.File("THERE.TXT")}) {
      SCOPED_TRACE(name);
      const std::pair<int, int> run = send(name);
      EXPECT_NE(run.first, 0);
      EXPECT_TRUE(run.second == 127 || run.second == 128 + SIGPIPE) << run.second;
    }
    EXPECT_EQ(t.root.Read("THERE.TXT"), "the host's own\n");
    EXPECT_FALSE(t.root.Exists("ABSENT.TXT"));
    EXPECT_TRUE(fs::is_empty(t.to));
  }
}

// XMODEM's receiver takes the file name the board gives, one beginning with
// "-" too.
TEST(DszCom, XmodemReceivesTheNamedFile) {
  std::string blocks;
  for (int b = 0; b < 4096; ++b)
    blocks += static_cast<char>(b * 7);
  RealTransfer x;
  x.root.Write("from/x.bin", blocks);
  EXPECT_EQ(x.Run({"/usr/bin/sx", "-k", "x.bin"}, "from", {"port", "1", "rc", "-X.BIN"},
                  "ORBINEX_BINARY_LINE=yes"),
            std::make_pair(0, 0));
  EXPECT_EQ(x.root.Read("to/-X.BIN"), blocks);
}

// The caller's Ctrl-X ten times ends a transfer either way, and DSZ.COM says
// it failed: the line stays up meanwhile, so only the Ctrl-Xs end it.
TEST(DszCom, TenCtrlXsCancel) {
  const std::string path = std::string("PATH=") + getenv("PATH");
  for (const char* command : {"sz", "rz"}) {
    SCOPED_TRACE(command);
    TempDir dir;
    dir.Write("BIG.BIN", std::string(1 << 20, 'b'));
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const pid_t pid = Spawn(WithDsz({"port", "1", command, "BIG.BIN", "", ""}), dir.path(), pair[1],
                            pair[1], {path, "ORBINEX_BINARY_LINE=yes"});
    close(pair[1]);
    // Once the program has sent its first ZMODEM header (it throws away
    // what came before), the caller cancels; what it sends then is dropped
    // until it ends.
    char buffer[4096];
    std::string heard;
    while (heard.find('\x11') == std::string::npos) {
      pollfd first{pair[0], POLLIN, 0};
      ASSERT_EQ(poll(&first, 1, 10000), 1);
      const ssize_t n = read(pair[0], buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      heard.append(buffer, static_cast<size_t>(n));
    }
    const std::string cancel(10, '\x18');
    ASSERT_EQ(write(pair[0], cancel.data(), cancel.size()), 10);
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended && std::chrono::steady_clock::now() < until) {
      pollfd p{pair[0], POLLIN, 0};
      ended = poll(&p, 1, 20) > 0 && read(pair[0], buffer, sizeof buffer) <= 0;
    }
    close(pair[0]);
    if (!ended) kill(pid, SIGKILL);
    EXPECT_TRUE(ended);
    EXPECT_GT(ExitStatus(pid), 0);
  }
}

}  // namespace
