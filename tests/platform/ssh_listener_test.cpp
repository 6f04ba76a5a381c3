// The SSH listener behind the virtual modem, called by the OpenSSH client:
// the caller's shell rings the line, its bytes reach the board exactly as
// they are (CR LF and CR NUL too), the board's reach the caller unchanged, the
// host key is made owner-only once and kept (an existing one open to others
// is made owner-only, a damaged one keeps the listener from starting and
// says which file), and a connection that never starts its shell is dropped.
#include "platform/lines/ssh_listener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/dos/file_faults.h"
#include "platform/lines/virtual_modem.h"
#include "tests/harness/ssh_client.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace platform {
namespace {

using testing::LoopbackCaller;
using testing::RecordingPort;

// A modem answering SSH callers by itself after one short ring, numeric
// results, no echo, attached to a recording UART.
struct SshModem {
  explicit SshModem(const TempDir& dir, SshListenerOptions ssh = {}) {
    VirtualModemOptions options;
    options.ring_cycle_ms = 300;
    options.ring_on_ms = 100;
    modem = std::make_unique<VirtualModem>(options);
    ssh.port = 0;
    ssh.host_key_path = dir.File("SSHHOST.KEY");
    auto listener = std::make_unique<SshListener>(ssh);
    listener_ = listener.get();
    modem->AddListener(std::move(listener));
    std::string error;
    EXPECT_TRUE(modem->Start(&error)) << error;
    modem->Attach(&port);
    modem->ModemControl(true, true);
    Board("ATE0V0S0=1\r");
    EXPECT_EQ(port.Take(13), "ATE0V0S0=1\r0\r");
  }
  ~SshModem() {
    modem->Stop();
    modem->Attach(nullptr);
  }
  void Board(const std::string& bytes) {
    for (char c : bytes)
      modem->Transmit(static_cast<uint8_t>(c));
  }
  uint16_t ssh_port() const { return listener_->Port(); }

  RecordingPort port;
  std::unique_ptr<VirtualModem> modem;
  SshListener* listener_ = nullptr;
};

SshClient::Options OnPipes() {
  SshClient::Options options;
  options.arguments = {"-tt"};
  options.pty = false;
  return options;
}

TEST(SshListener, AShellRingsTheLineAndBytesGoBothWaysAsTheyAre) {
  if (!SshClient::Installed()) GTEST_SKIP() << "no ssh client";
  TempDir dir;
  SshModem m(dir);
  SshClient caller(m.ssh_port(), OnPipes());
  // One ring, answered by itself: RING, then CONNECT 2400.
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return s.dcd; }));
  caller.Type(std::string("ab\r\ncd\r\0ef\n\x1b[A\xff", 15));
  EXPECT_EQ(m.port.Take(15), std::string("ab\r\ncd\r\0ef\n\x1b[A\xff", 15));
  m.Board("Hello\r\n\x1b[1;33m\xb3");
  EXPECT_TRUE(caller.WaitFor("Hello\r\n\x1b[1;33m\xb3")) << caller.printed();
  // The board hangs up: the caller's ssh ends as a shell that exited.
  m.modem->ModemControl(false, true);
  EXPECT_EQ(caller.Wait(), 0) << caller.printed();
  EXPECT_FALSE(m.port.Status().dcd);

  struct stat st {};
  ASSERT_EQ(stat(dir.File("SSHHOST.KEY").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.Read("SSHHOST.KEY").rfind("-----BEGIN OPENSSH PRIVATE KEY-----\n", 0), 0u);
}

TEST(SshListener, TheCallerHangingUpDropsTheCarrier) {
  if (!SshClient::Installed()) GTEST_SKIP() << "no ssh client";
  TempDir dir;
  SshModem m(dir);
  {
    SshClient caller(m.ssh_port(), OnPipes());
    EXPECT_EQ(m.port.Take(5), "2\r10\r");
    EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return s.dcd; }));
  }
  EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return !s.dcd; }));
  EXPECT_EQ(m.port.Take(2), "3\r");  // NO CARRIER
}

TEST(SshListener, TheHostKeyIsKeptFromOneStartToTheNext) {
  if (!SshClient::Installed()) GTEST_SKIP() << "no ssh client";
  TempDir dir;
  SshClient::Options first = OnPipes();
  first.known_hosts = dir.File("known_hosts");
  // The port differs from one start to the next; the key is known by name.
  first.arguments.push_back("-oHostKeyAlias=board");
  {
    SshModem m(dir);
    SshClient caller(m.ssh_port(), first);
    EXPECT_EQ(m.port.Take(5), "2\r10\r");
  }
  const std::string key = dir.Read("SSHHOST.KEY");
  ASSERT_FALSE(key.empty());
  SshModem again(dir);
  EXPECT_EQ(dir.Read("SSHHOST.KEY"), key);
  // The caller who knows the board's key from the first time is let in.
  SshClient::Options strict = first;
  strict.strict = true;
  SshClient caller(again.ssh_port(), strict);
  EXPECT_EQ(again.port.Take(5), "2\r10\r") << caller.printed();
}

// A socket that never answers the key exchange, and a client that logs in
// but never asks for its shell (ssh -N), are dropped at their limits.
TEST(SshListener, AConnectionThatStopsBeforeItsShellIsDroppedAndNeverRings) {
  TempDir dir;
  SshModem m(dir, {.exchange_limit = std::chrono::milliseconds(300),
                   .setup_limit = std::chrono::milliseconds(600)});
  LoopbackCaller silent(m.ssh_port());
  ASSERT_TRUE(silent.connected());
  const std::string got = silent.ReadToEnd();
  EXPECT_EQ(got.rfind("SSH-2.0-", 0), 0u) << got;
  EXPECT_EQ(got.find("<open>"), std::string::npos);
  if (SshClient::Installed()) {
    SshClient::Options no_shell;
    no_shell.arguments = {"-N"};
    no_shell.pty = false;
    SshClient idle(m.ssh_port(), no_shell);
    EXPECT_EQ(idle.Wait(), 255) << idle.printed();
  }
  EXPECT_EQ(m.port.Pending(), "");
  EXPECT_FALSE(m.port.Status().ri);
}

// A listener of its own on a free port, with the board directory's key.
SshListenerOptions KeyIn(const TempDir& dir) {
  SshListenerOptions options;
  options.port = 0;
  options.host_key_path = dir.File("SSHHOST.KEY");
  return options;
}

// A key copied in with cp keeps cp's 0644: it is made owner-only, with a
// line for the console, and used as it is.
TEST(SshListener, AKeyFileOpenToOthersIsMadeOwnerOnlyAndSaysSo) {
  TempDir dir;
  {
    SshListener first(KeyIn(dir));
    std::string error;
    ASSERT_TRUE(first.Start(&error)) << error;
    EXPECT_TRUE(first.Notices().empty());
  }
  const std::string key = dir.Read("SSHHOST.KEY");
  ASSERT_EQ(chmod(dir.File("SSHHOST.KEY").c_str(), 0644), 0);
  SshListener again(KeyIn(dir));
  std::string error;
  ASSERT_TRUE(again.Start(&error)) << error;
  EXPECT_EQ(again.Notices(), std::vector<std::string>{dir.File("SSHHOST.KEY") +
                                                      " was open to other users: made owner-only"});
  struct stat st {};
  ASSERT_EQ(stat(dir.File("SSHHOST.KEY").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.Read("SSHHOST.KEY"), key);
}

// A new key the full disk has no room for still serves the run, and the
// sysop is told it is not kept.
TEST(SshListener, ANewKeyTheDiskHasNoRoomForServesTheRunAndSaysSo) {
  TempDir dir;
  platform::FileFault fault = platform::FileFault::Nth(1, ENOSPC);
  fault.only = platform::FileOperation::kCreate;
  fault.under = dir.File("SSHHOST.KEY");
  platform::ArmFileFault(fault);
  SshListener listener(KeyIn(dir));
  std::string error;
  const bool started = listener.Start(&error);
  platform::DisarmFileFault();
  ASSERT_TRUE(started) << error;
  EXPECT_EQ(listener.Notices(),
            std::vector<std::string>{"the disk is full: the new SSH host key " +
                                     dir.File("SSHHOST.KEY") + " serves this run but is not kept"});
  EXPECT_FALSE(dir.Exists("SSHHOST.KEY"));
  EXPECT_FALSE(dir.Exists("SSHHOST.KEY.NEW"));
}

// A key file the listener cannot use keeps it from starting, with a reason
// naming the file, and is left as it is for the sysop to look at.
TEST(SshListener, ADamagedKeyFileKeepsItFromStartingAndNamesTheFile) {
  std::string whole;
  {
    TempDir dir;
    SshListener maker(KeyIn(dir));
    std::string error;
    ASSERT_TRUE(maker.Start(&error)) << error;
    whole = dir.Read("SSHHOST.KEY");
  }
  const std::string damaged =
      " is damaged or not an OpenSSH private key without a passphrase (move it away and the "
      "board makes a new one)";
  const std::pair<std::string, std::string> cases[] = {
      {"", damaged},
      {"not a key at all\n", damaged},
      {whole.substr(0, whole.size() / 2), damaged},
  };
  for (const auto& [content, reason] : cases) {
    TempDir dir;
    dir.Write("SSHHOST.KEY", content);
    SshListener listener(KeyIn(dir));
    std::string error;
    EXPECT_FALSE(listener.Start(&error));
    EXPECT_EQ(error, "the SSH host key " + dir.File("SSHHOST.KEY") + reason);
    EXPECT_EQ(dir.Read("SSHHOST.KEY"), content);
  }
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("SSHHOST.KEY").c_str(), 0700), 0);
  SshListener listener(KeyIn(dir));
  std::string error;
  EXPECT_FALSE(listener.Start(&error));
  EXPECT_EQ(error, "the SSH host key " + dir.File("SSHHOST.KEY") + " cannot be read: not a file");
}

// What a flooding socket has had from the listener so far.
enum class Flooded { kAnswered, kWaiting, kClosed };

Flooded StateOf(LoopbackCaller& socket) {
  char buffer[256];
  const ssize_t n = recv(socket.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0) return Flooded::kClosed;
  if (n > 0)
    return std::string(buffer, static_cast<size_t>(n)).starts_with("SSH-2.0-") ? Flooded::kAnswered
                                                                               : Flooded::kWaiting;
  return Flooded::kWaiting;
}

// Forty idle sockets from one address: eight are answered and hold their
// places, sixteen wait unanswered and the rest are closed at once; a caller
// from another address rings the line while they all still hold on.
TEST(SshListener, AFloodOfIdleSocketsFromOneAddressKeepsNoCallerFromAnotherOut) {
  if (!SshClient::Installed()) GTEST_SKIP() << "no ssh client";
  TempDir dir;
  SshModem m(dir);
  std::vector<std::unique_ptr<LoopbackCaller>> flood;
  for (int i = 0; i < 40; ++i) {
    const int fd = testing::ConnectFrom("127.0.0.2", m.ssh_port());
    ASSERT_GE(fd, 0);
    flood.push_back(std::make_unique<LoopbackCaller>(fd));
  }
  SshClient caller(m.ssh_port(), OnPipes());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  size_t answered = 0, waiting = 0, closed = 0;
  for (const auto& socket : flood) {
    // Nothing of the flood has waited out its ten seconds yet: each answered
    // one has its banner, each waiting one nothing.
    switch (StateOf(*socket)) {
      case Flooded::kAnswered:
        ++answered;
        break;
      case Flooded::kWaiting:
        ++waiting;
        break;
      case Flooded::kClosed:
        ++closed;
        break;
    }
  }
  EXPECT_EQ(answered, 8u);
  EXPECT_EQ(waiting, 16u);
  EXPECT_EQ(closed, 16u);
}

// Once a flood's sockets have been dropped at their limit, a caller from
// the same address gets in.
TEST(SshListener, OnceAFloodsSocketsHaveTimedOutItsOwnAddressGetsInAgain) {
  if (!SshClient::Installed()) GTEST_SKIP() << "no ssh client";
  TempDir dir;
  SshModem m(dir, {.exchange_limit = std::chrono::milliseconds(1000)});
  std::vector<std::unique_ptr<LoopbackCaller>> flood;
  for (int i = 0; i < 40; ++i) {
    const int fd = testing::ConnectFrom("127.0.0.2", m.ssh_port());
    ASSERT_GE(fd, 0);
    flood.push_back(std::make_unique<LoopbackCaller>(fd));
  }
  for (const auto& socket : flood)
    EXPECT_EQ(socket->ReadToEnd().find("<open>"), std::string::npos);
  SshClient::Options same = OnPipes();
  same.arguments.insert(same.arguments.end(), {"-b", "127.0.0.2"});
  SshClient caller(m.ssh_port(), same);
  EXPECT_EQ(m.port.Take(5), "2\r10\r") << caller.printed();
}

}  // namespace
}  // namespace platform
