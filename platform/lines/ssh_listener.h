// SSH callers, served through libssh. The listener ends SSH itself and brings
// each caller to the modem as a plain connection (call_listener.h): when a
// caller's session has asked for its shell, a socket pair is made, the
// modem gets one end and rings (or turns the caller away, as it does any
// caller during a call), and the listener relays the caller's bytes over the
// other end, both ways, for as long as either side keeps it open.
//
// What a caller may do: any user name is let in without an SSH password (the
// board's own log-on is the login); a password, a public key or a
// keyboard-interactive answer is taken and not looked at. One session
// channel with a pty and a shell is served; exec, subsystems (sftp), X11,
// agent and port forwarding, further channels and a shell without a pty are
// refused.
//
// Before the call, as OpenSSH does (startup_gate.h): a connection is answered
// only as the startup gate lets it (a few at once per address, the others
// waiting unanswered for their turn; random early drop past a start limit),
// must finish its key exchange within 10 seconds of its answer and start its
// shell within 30, or it is dropped. Every caller whose shell starts while
// the line is taken hears the modem's busy line. The caller's bytes reach the
// line exactly as they are (no telnet: an upload's CR LF and CR NUL reach the
// transfer program whole, and the board's keyboard reading makes one Enter of
// any line end); the board's bytes go to the caller as they are.
//
// The sysop's keys: a public key listed in sysop_keys_path (sysop_keys.h)
// that proves itself (a signed public-key request) gets the board's console
// instead of a call, while a caller is on the line too: console_command is
// started on a pseudo-terminal of the session's size and terminal type
// (orbinex-console, which attaches to the board as a local console does), and
// the listener relays it both ways, every byte as it is; a window change
// resizes it, and the connection's end ends it. While the file lists a key,
// the "none" method is refused, so that clients offer their keys; a key not
// listed is refused too, so the client tries its next one, and a client with
// no listed key goes on to the keyboard-interactive or password method,
// which lets it in as a caller as ever. Callers never get the console: only
// a listed key's signature does.
//
// The host key (Ed25519) is read from host_key_path, or made there on the
// first start, readable by its owner alone, and kept. An existing key file
// that others may read is made owner-only (Notices says so); one that cannot
// be read or holds no usable key fails Start, with a reason naming the file.
//
// Flow: the caller's bytes are read from the channel only while the pair has
// room for them, the board's only while the channel's window does; the SSH
// socket is always read, so window adjustments keep coming. One thread of its
// own serves every session and the listening socket.
#pragma once

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/lines/call_listener.h"
#include "platform/lines/relayed_calls.h"
#include "platform/lines/startup_gate.h"

namespace platform {

struct SshListenerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 22;  // 0 takes a free port
  std::string host_key_path{};
  // The sysop's keys, and what a sysop's session runs (its first word a
  // path); no consoles when either is empty.
  std::string sysop_keys_path{};
  std::vector<std::string> console_command{};
  // From the connection's answer: to finish the key exchange, and to start
  // the shell.
  std::chrono::milliseconds exchange_limit{10'000};
  std::chrono::milliseconds setup_limit{30'000};
  StartupLimits startup{};
  // The character set of its callers (chosen by the pty's terminal type).
  CallerCharset charset = CallerCharset::kCp437;
};

class SshListener final : public CallListener {
 public:
  // Connections served at once, calls, turned-away callers and connections
  // still setting up together (the startup gate keeps the last far fewer);
  // past that a new one is closed at once.
  static constexpr size_t kMaxSessions = 128;

  explicit SshListener(SshListenerOptions options);
  ~SshListener() override;
  SshListener(const SshListener&) = delete;
  SshListener& operator=(const SshListener&) = delete;

  // Reads or makes the host key, listens, and starts the listener's thread.
  bool Start(std::string* error) override;
  int ReadyFd() const override { return calls_.ReadyFd(); }
  std::optional<ArrivingCall> Accept() override;
  uint16_t Port() const override { return port_; }
  // Lines for the console from Start (a host key made owner-only).
  const std::vector<std::string>& Notices() const { return notices_; }

  struct Session;

 private:
  void Run();
  void AcceptSessions();
  void StartSession(int fd, const std::string& address, std::chrono::steady_clock::time_point now);
  void ShellStarted(Session& session);
  void StartConsole(Session& session);
  // The session is a call now, or gone: the gate may let another start.
  void Started(Session& session);

  const SshListenerOptions options_;
  std::vector<std::string> notices_;
  uint16_t port_ = 0;
  int listen_fd_ = -1;
  int wake_fd_ = -1;         // Stop wakes the thread
  ssh_bind bind_ = nullptr;  // holds the host key
  std::vector<std::unique_ptr<Session>> sessions_;
  StartupGate gate_;
  std::vector<StartupGate::Start> waiting_turn_;  // to start after this pass
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  RelayedCalls calls_;
};

}  // namespace platform
