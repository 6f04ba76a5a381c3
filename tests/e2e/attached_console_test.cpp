// The console of a board run as a service runs it (no terminal, standard
// input closed), attached with orbinex-console from tmux panes and over the
// board's own SSH listener: the wait screen, a telnet caller shown in the
// status window, two consoles at once (one on an 8-colour terminal), F4
// changing the caller's level as the record then shows, the page
// ringing the attached consoles' bells and starting PAGECMD, Ctrl-A and a
// chat both ways, detaching and attaching again, --status, a user who may
// not attach refused and a member of CONSGRP let in, an SSH sysop key
// getting the console while the caller is on (resized, detached, dropped)
// and another key an ordinary call.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/user_records.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/ssh_client.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::TelnetClient;
using e2e::TypeShown;

const std::string kMainMenu = " Select Option: ";
const std::string kStatusRow = " NAME: ANN LEE  PWD: ****  LEV: ";

// A program run to its end: its exit code, standard output and error.
struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

Ran RunProgram(const TempDir& dir, const std::vector<std::string>& argv) {
  const std::string out_path = dir.File("program.out");
  const std::string err_path = dir.File("program.err");
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  Ran ran;
  {
    e2e::Child child(argv, "", in, out, err);
    ran.code = child.Wait();
  }
  for (int fd : {in, out, err})
    close(fd);
  ran.out = dir.Read("program.out");
  ran.err = dir.Read("program.err");
  return ran;
}

// Row n (from 0) of a pane is the text.
auto Row(int row, const std::string& text) {
  return [row, text](const std::vector<std::string>& rows) {
    return static_cast<int>(rows.size()) > row && rows[static_cast<size_t>(row)] == text;
  };
}

auto RowStarts(int row, const std::string& text) {
  return [row, text](const std::vector<std::string>& rows) {
    return static_cast<int>(rows.size()) > row &&
           rows[static_cast<size_t>(row)].rfind(text, 0) == 0;
  };
}

auto RowHas(int row, const std::string& text) {
  return [row, text](const std::vector<std::string>& rows) {
    return static_cast<int>(rows.size()) > row &&
           rows[static_cast<size_t>(row)].find(text) != std::string::npos;
  };
}

// A pane attached to the board, attaching again after each detach once Enter
// is pressed; TERM set for the console when given.
std::unique_ptr<TmuxPane> AttachedPane(const std::string& dir, const std::string& term = "") {
  const std::string env = term.empty() ? "" : "env TERM=" + term + " ";
  return std::make_unique<TmuxPane>("while :; do " + env + ORBINEX_CONSOLE_PROGRAM + " " +
                                    TmuxPane::Quote(dir) +
                                    "; echo \"rc=$?\"; read line || exit; done");
}

// Waits (on the wall clock, generously) for a state the board reaches.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + e2e::kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The processes the board has started and not yet reaped.
std::string ChildrenOf(pid_t pid) {
  std::string children;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
    children += e2e::ReadProcFile(task.path().string() + "/children");
  return children;
}

// The user record of the stored caller, read back from USERIDS.BBS.
UserRecord StoredRecord(const TempDir& dir) {
  const std::string bytes = dir.Read("USERS/USERIDS.BBS");
  std::array<uint8_t, kUserRecordSize> record{};
  if (bytes.size() >= record.size()) std::copy_n(bytes.begin(), record.size(), record.begin());
  return DecodeUserRecord(record);
}

TEST(AttachedConsole, AServiceBoardsConsoleAttachedLocallyAndOverSsh) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) GTEST_SKIP() << "no starter board";
  if (!TmuxPane::Installed() || !SshClient::Installed()) GTEST_SKIP() << "no tmux or ssh";
  TempDir dir;
  ASSERT_TRUE(e2e::LayOutBoard(dir));
  e2e::SetConfigLine(dir, "COM1DEV", "TELNET 127.0.0.1:0 SSH 127.0.0.1:0");
  e2e::SetConfigLine(dir, "CONSGRP", "users");
  e2e::SetConfigLine(dir, "PAGECMD", "tell-sysop by-page");
  dir.WriteProgram("tell-sysop",
                   "#!/bin/sh\necho \"$ORBINEX_CALLER $1\" > told.tmp\nmv told.tmp TOLD\n");
  e2e::StoreCaller(dir);
  // The sysop's key, and a caller's key that is not listed.
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -C sysop -f " + dir.File("sysop.key") +
                         " && ssh-keygen -q -t ed25519 -N '' -f " + dir.File("caller.key"))
                            .c_str()),
            0);
  dir.Write("SYSOPKEY.LST", "# the sysop\n" + dir.Read("sysop.key.pub"));
  // Other users may reach the directory; who may attach is the board's to say.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);

  // As the service starts it: a session of its own, no terminal, standard
  // input closed, its output to a log, and a runtime directory of its own,
  // where its console socket goes.
  const TempDir runtime;
  ASSERT_EQ(chmod(runtime.path().c_str(), 0755), 0);
  const int log =
      open(dir.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  setenv("RUNTIME_DIRECTORY", runtime.path().c_str(), 1);
  e2e::Child board({ORBINEX_PROGRAM}, dir.path(), -1, log, -1, true);
  unsetenv("RUNTIME_DIRECTORY");
  close(log);
  std::vector<uint16_t> ports;
  for (int i = 0; i < 500 && ports.size() < 2 && board.running(); ++i) {
    ports = e2e::PortsNamedIn(dir.Read("orbinex.out"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(ports.size(), 2u) << dir.Read("orbinex.out");
  const uint16_t telnet_port = ports[0];
  const uint16_t ssh_port = ports[1];
  EXPECT_NE(dir.Read("orbinex.out").find("no console terminal, running headless"),
            std::string::npos);
  // The socket in the runtime directory, open to every user, and a link to it
  // in the board directory.
  const std::string socket = runtime.File("orbinex-console.sock");
  struct stat st {};
  ASSERT_EQ(lstat(socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  EXPECT_EQ(fs::read_symlink(dir.File("orbinex-console.sock")), socket);

  // The wait screen, at once.
  std::unique_ptr<TmuxPane> first = AttachedPane(dir.path());
  ASSERT_TRUE(first->ok());
  ASSERT_TRUE(first->WaitFor(Row(1, "Awaiting Caller: CTS ON - DSR ON - XONXOFF ON")));
  EXPECT_TRUE(first->WaitFor(Row(3, "Press F5 for LOCAL or F6 for SYSOP MAINTENANCE")));
  const Ran waiting = RunProgram(dir, {ORBINEX_CONSOLE_PROGRAM, "--status", dir.path()});
  EXPECT_EQ(waiting.code, 0) << waiting.err;
  EXPECT_TRUE(
      std::regex_match(waiting.out, std::regex("waiting for a caller since \\d?\\d:\\d\\d\n")))
      << waiting.out;

  // A caller logs on and is shown in the status window.
  TelnetClient ann(telnet_port);
  ASSERT_TRUE(e2e::LogOn(ann, "ann lee", "pass")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kMainMenu)) << ann.printed();
  ASSERT_TRUE(first->WaitFor(RowStarts(23, kStatusRow + "5  TEL: 555-123-4567  2400")));
  const std::vector<std::vector<PaneCell>> cells = first->CaptureCells();
  ASSERT_GE(cells.size(), 25u);
  EXPECT_EQ(cells[22][0].glyph, "\u2550");
  EXPECT_EQ(cells[22][0].colour, 9);   // bright blue
  EXPECT_EQ(cells[23][1].colour, 15);  // bright white
  EXPECT_EQ(cells[24][1].colour, 4);   // red: CHAT OFF
  const Ran on = RunProgram(dir, {ORBINEX_CONSOLE_PROGRAM, "--status", dir.path()});
  EXPECT_TRUE(std::regex_match(
      on.out, std::regex("ANN LEE on since \\d?\\d:\\d\\d, 1[45]\\d minutes left\n")))
      << on.out << on.err;

  // A second console at once, on an 8-colour terminal: the same screen, the
  // bright colours in bold.
  std::unique_ptr<TmuxPane> second = AttachedPane(dir.path(), "screen");
  ASSERT_TRUE(second->ok());
  ASSERT_TRUE(second->WaitFor(RowStarts(23, kStatusRow + "5")));
  EXPECT_EQ(second->CaptureCells()[23][1].colour, 15);
  // F4 and 7 from the second console: both see the box.
  second->SendKeys("F4");
  ASSERT_TRUE(first->WaitFor(RowHas(2, "\u2551 New Access For User (0-9)")));
  second->SendKeys("7");
  ASSERT_TRUE(first->WaitFor(RowHas(2, "\u2551 The New Access Level Is:  7")));
  EXPECT_TRUE(second->WaitFor(RowHas(2, "\u2551 The New Access Level Is:  7")));

  // The page rings every attached console's bell and starts PAGECMD; Ctrl-A
  // at the first console answers, and each side sees the other.
  // F1 takes effect when the board next looks at the console's keys; the
  // status window says so at its next redraw.
  first->SendKeys("F1");
  const auto chat_on = [&] {
    const std::vector<std::string> rows = first->Capture();
    return rows.size() > 24 && rows[24].rfind(" CHAT ON", 0) == 0;
  };
  for (int redraw = 0; redraw < 50 && !chat_on(); ++redraw)
    ASSERT_TRUE(AnswerKey(ann, '\r', kMainMenu)) << ann.printed();
  ASSERT_TRUE(chat_on());
  EXPECT_EQ(first->Format("#{window_bell_flag}"), "0");
  ASSERT_TRUE(AnswerKey(ann, 'p', "PAGING THE SYSOP  ")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("* \a")) << ann.printed();
  EXPECT_TRUE(first->WaitForFormat("#{window_bell_flag}", "1"));
  EXPECT_TRUE(second->WaitForFormat("#{window_bell_flag}", "1"));
  EXPECT_TRUE(WaitForFileText(dir.File("TOLD"), "ANN LEE by-page\n")) << dir.Read("TOLD");
  first->SendKeys("C-a");
  ASSERT_TRUE(ann.WaitFor("ANN LEE, this is the sysop.\r\n")) << ann.printed();
  ASSERT_TRUE(TypeShown(ann, "hello sysop")) << ann.printed();
  EXPECT_TRUE(PaneShows(*first, "hello sysop"));
  for (char c : std::string("hi ann")) {
    first->SendKeys("-l " + TmuxPane::Quote(std::string(1, c)));
    ASSERT_TRUE(ann.WaitFor(std::string(1, c))) << ann.printed();
  }
  EXPECT_TRUE(PaneShows(*second, "hello sysophi ann"));
  first->SendKeys("C-q");
  ASSERT_TRUE(ann.WaitFor(kMainMenu)) << ann.printed();

  // The second console detaches and the board goes on; attached again, it
  // shows the screen as it is now.
  second->SendKeys("C-]");
  ASSERT_TRUE(PaneShows(*second, "orbinex-console: detached from the board in " +
                                     fs::canonical(dir.path()).string() + "; it goes on"));
  EXPECT_TRUE(PaneShows(*second, "rc=0"));
  ASSERT_TRUE(AnswerKey(ann, '\r', kMainMenu)) << ann.printed();
  second->SendKeys("Enter");
  EXPECT_TRUE(second->WaitFor(RowStarts(23, kStatusRow + "7")));

  // A user who may not attach is told why; a member of CONSGRP's group may.
  if (geteuid() == 0) {
    const group* users = getgrnam("users");
    ASSERT_NE(users, nullptr);
    const std::string uid = "--reuid=65534";
    const std::string gid = "--regid=65534";
    const Ran refused = RunProgram(
        dir, {"/usr/bin/setpriv", uid, gid, "--clear-groups", ORBINEX_CONSOLE_PROGRAM, dir.path()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err,
              "orbinex-console: user nobody (uid 65534) may not attach to the console "
              "of the board in " +
                  fs::canonical(dir.path()).string() +
                  ": only root and the members of group users may\n");
    const Ran member =
        RunProgram(dir, {"/usr/bin/setpriv", uid, gid, "--groups=" + std::to_string(users->gr_gid),
                         ORBINEX_CONSOLE_PROGRAM, "--status", dir.path()});
    EXPECT_EQ(member.code, 0) << member.err;
    EXPECT_EQ(member.out.rfind("ANN LEE on since ", 0), 0u) << member.out << member.err;
  }

  // The sysop's SSH key gets the console while the caller is on; a key not
  // listed is an ordinary call, which hears that the line is busy.
  const std::string ssh = "ssh -F /dev/null -p " + std::to_string(ssh_port) + " -i " +
                          dir.File("sysop.key") +
                          " -o IdentitiesOnly=yes -o UserKnownHostsFile=/dev/null "
                          "-o StrictHostKeyChecking=no -o LogLevel=ERROR -o BatchMode=yes -tt "
                          "sysop@127.0.0.1";
  TmuxPane remote(ssh + "; echo \"ssh rc=$?\"; exec sleep 600");
  ASSERT_TRUE(remote.ok());
  ASSERT_TRUE(remote.WaitFor(RowStarts(23, kStatusRow + "7")));
  remote.SendKeys("F9");
  ASSERT_TRUE(first->WaitFor(RowStarts(1, "\u2502  F1 = TOGGLE CHAT ON/OFF")));
  EXPECT_TRUE(remote.WaitFor(RowStarts(1, "\u2502  F1 = TOGGLE CHAT ON/OFF")));
  // A resize (over SSH, the window change) shows the bottom rows, the status
  // window, at once.
  remote.Resize(10);
  EXPECT_TRUE(remote.WaitFor(RowStarts(8, kStatusRow + "7")));
  {
    SshClient::Options options;
    options.arguments = {"-tt", "-i", dir.File("caller.key"), "-o", "IdentitiesOnly=yes"};
    options.batch = false;
    SshClient other(ssh_port, options);
    EXPECT_TRUE(other.WaitFor("The board is busy")) << other.printed();
  }
  remote.SendKeys("C-]");
  EXPECT_TRUE(PaneShows(remote, "orbinex-console: detached from the board in "));
  EXPECT_TRUE(PaneShows(remote, "ssh rc=0"));
  EXPECT_TRUE(Eventually([&] { return ChildrenOf(board.pid()).empty(); }))
      << ChildrenOf(board.pid());
  // A connection that drops detaches too, and leaves nothing of its console.
  {
    TmuxPane dropped(ssh + "; exec sleep 600");
    ASSERT_TRUE(dropped.ok());
    ASSERT_TRUE(dropped.WaitFor(RowStarts(23, kStatusRow + "7")));
    EXPECT_FALSE(ChildrenOf(board.pid()).empty());
  }
  EXPECT_TRUE(Eventually([&] { return ChildrenOf(board.pid()).empty(); }))
      << ChildrenOf(board.pid());

  // The caller logs off; the record holds the level F4 gave.
  ASSERT_TRUE(AnswerKey(ann, 'g', "Disconnect, are you sure (Y/N)? ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'y', "Leave any comments (Y/N)? ")) << ann.printed();
  ann.Type("n");
  EXPECT_TRUE(ann.WaitFor("Connection closed by foreign host.")) << ann.printed();
  ASSERT_TRUE(first->WaitFor(Row(1, "Awaiting Caller: CTS ON - DSR ON - XONXOFF ON")));
  EXPECT_EQ(StoredRecord(dir).AccessLevel, 7);
  // The service stops: the consoles are told, the socket and its link go.
  ASSERT_TRUE(board.running());
  board.Kill();
  EXPECT_TRUE(PaneShows(*first, "orbinex-console: the board in " +
                                    fs::canonical(dir.path()).string() + " has ended"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File("orbinex-console.sock"))));
  EXPECT_FALSE(fs::exists(socket));
}

}  // namespace
