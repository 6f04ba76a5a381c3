#include "platform/lines/ssh_listener.h"

#include <fcntl.h>
#include <libssh/callbacks.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_file.h"
#include "platform/lines/sysop_keys.h"
#include "platform/lines/tcp_listener.h"
#include "platform/pc/wake_event.h"
#include "platform/process/child_process.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kChunk = 4096;
// A call's end: what the board sent last goes out, the channel is closed,
// and the connection is let go once the caller has closed too, or after this.
constexpr auto kLingerTime = std::chrono::seconds(2);

int MillisecondsUntil(Clock::time_point now, Clock::time_point then) {
  if (then <= now) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count() + 1;
  return static_cast<int>(std::min<long long>(ms, 60'000));
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The whole of an existing host key file, made owner-only first if others
// may read it (a line for the console says so); nullopt with a reason when it
// cannot be read.
std::optional<std::string> ReadHostKeyFile(const std::string& path, std::string* error,
                                           std::vector<std::string>& notices) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error != nullptr)
      *error = "the SSH host key " + path + " cannot be read" +
               (fd < 0 ? std::string(": ") + std::strerror(errno) : std::string(": not a file"));
    if (fd >= 0) close(fd);
    return std::nullopt;
  }
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    notices.push_back(fchmod(fd, st.st_mode & S_IRWXU) == 0
                          ? path + " was open to other users: made owner-only"
                          : path + " is open to other users and cannot be made owner-only");
  }
  std::string text;
  char block[4096];
  ssize_t n = 0;
  while ((n = read(fd, block, sizeof block)) > 0)
    text.append(block, static_cast<size_t>(n));
  const int read_error = errno;
  close(fd);
  if (n < 0) {
    if (error != nullptr)
      *error = "the SSH host key " + path + " cannot be read: " + std::strerror(read_error);
    return std::nullopt;
  }
  return text;
}

// The host key from its file, or a new Ed25519 key written there first
// (owner-only, flushed and renamed into place, so a crash never leaves half
// a key). nullptr with a reason when an existing file cannot be read or holds
// no key the listener can use.
ssh_key HostKey(const std::string& path, std::string* error, std::vector<std::string>& notices) {
  ssh_key key = nullptr;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    const std::optional<std::string> text = ReadHostKeyFile(path, error, notices);
    if (!text) return nullptr;
    if (ssh_pki_import_privkey_base64(text->c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
      if (error != nullptr)
        *error = "the SSH host key " + path +
                 " is damaged or not an OpenSSH private key without a passphrase (move it away "
                 "and the board makes a new one)";
      return nullptr;
    }
    return key;
  }
  char* text = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK ||
      ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &text) != SSH_OK) {
    ssh_key_free(key);
    if (error != nullptr) *error = "cannot make an SSH host key";
    return nullptr;
  }
  // On a full disk the new key serves this run alone, and the next start
  // makes another (callers' clients then warn that it changed).
  if (!ReplaceFileAtomically(path, text))
    notices.push_back("the disk is full: the new SSH host key " + path +
                      " serves this run but is not kept");
  ssh_string_free_char(text);
  return key;
}

}  // namespace

// One SSH connection, from its key exchange to its last byte. Its libssh
// callbacks find it through their userdata, so it never moves.
struct SshListener::Session {
  enum class Stage { kKeyExchange, kSetUp, kCall, kEnding };

  ssh_session ssh = nullptr;
  ssh_event event = nullptr;
  ssh_channel channel = nullptr;
  ssh_server_callbacks_struct server_callbacks{};
  ssh_channel_callbacks_struct channel_callbacks{};
  Stage stage = Stage::kKeyExchange;
  bool starting = true;  // not yet a call (nor gone), as the gate counts it
  Clock::time_point opened{};
  Clock::time_point deadline{};  // to finish the key exchange, to start the shell; then to end
  bool authenticated = false;
  bool pty = false;
  // The sysop's keys as they were when the connection came, and whether one
  // of them proved itself: the session is then the board's console.
  SysopKeys sysop_keys;
  bool sysop = false;
  std::string terminal_type;  // the pty's
  uint16_t columns = 80;
  uint16_t rows = 25;
  TerminalChild console;     // the console program, on the pty line_fd is the master of
  bool peer_closed = false;  // the caller closed the channel
  bool gone = false;         // the connection is over: let it go
  int line_fd = -1;          // the listener's end of the pair
  std::string address;       // where the caller connected from (the gate counts by it)
  bool line_ended = false;   // the modem has closed its end
  std::string to_line;       // the caller's bytes, as they came, for the pair
  std::string to_caller;
  size_t to_caller_sent = 0;

  ~Session() {
    CloseLine();
    if (event != nullptr) {
      ssh_event_remove_session(event, ssh);
      ssh_event_free(event);
    }
    if (ssh != nullptr) {
      ssh_disconnect(ssh);
      ssh_free(ssh);
    }
  }

  bool WritePending() const { return (ssh_get_poll_flags(ssh) & SSH_WRITE_PENDING) != 0; }

  // Ends the call from the listener's side: the pair's end is closed, so the
  // modem sees the caller hang up; a console's program is ended.
  void CloseLine() {
    if (console.pid > 0) {
      EndTerminalChild(console);
    } else if (line_fd >= 0) {
      close(line_fd);
    }
    line_fd = -1;
  }

  bool IsConsole() const { return console.master >= 0; }

  void EndChannel(Clock::time_point now) {
    if (channel != nullptr && ssh_channel_is_open(channel) != 0) {
      ssh_channel_request_send_exit_status(channel, 0);
      ssh_channel_send_eof(channel);
      ssh_channel_close(channel);
    }
    CloseLine();
    stage = Stage::kEnding;
    deadline = now + kLingerTime;
  }

  // Caller to line: the channel is read while the pair has room.
  void ToLine() {
    while (line_fd >= 0 && !line_ended) {
      if (!to_line.empty()) {
        const ssize_t n = IsConsole() ? WriteToChild(line_fd, to_line.data(), to_line.size())
                                      : send(line_fd, to_line.data(), to_line.size(),
                                             MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && WouldBlock(errno)) return;
        if (n < 0) {
          to_line.clear();
          line_ended = true;
          return;
        }
        to_line.erase(0, static_cast<size_t>(n));
        if (!to_line.empty()) return;
      }
      char buffer[kChunk];
      const int n = ssh_channel_read_nonblocking(channel, buffer, sizeof buffer, 0);
      if (n == SSH_EOF || n == SSH_ERROR) {
        peer_closed = true;
        return;
      }
      if (n <= 0) return;
      to_line.append(buffer, static_cast<size_t>(n));
    }
  }

  // Line to caller: the pair is read while the channel's window takes more.
  void ToCaller() {
    for (;;) {
      if (to_caller_sent < to_caller.size()) {
        if (WritePending()) return;
        const uint32_t window = ssh_channel_window_size(channel);
        const size_t size = std::min<size_t>(to_caller.size() - to_caller_sent, window);
        if (size == 0) return;
        const int n = ssh_channel_write(channel, to_caller.data() + to_caller_sent,
                                        static_cast<uint32_t>(size));
        if (n == SSH_ERROR) {
          gone = true;
          return;
        }
        if (n <= 0) return;
        to_caller_sent += static_cast<size_t>(n);
        if (to_caller_sent < to_caller.size()) return;
      }
      to_caller.clear();
      to_caller_sent = 0;
      if (line_fd < 0 || line_ended) return;
      char buffer[kChunk];
      // A console's pty gives EIO once its program has ended.
      const ssize_t n = IsConsole() ? read(line_fd, buffer, sizeof buffer)
                                    : recv(line_fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && WouldBlock(errno)) return;
      if (n <= 0) {
        line_ended = true;
        return;
      }
      to_caller.assign(buffer, static_cast<size_t>(n));
    }
  }
};

namespace {

using Session = SshListener::Session;

Session& Of(void* userdata) {
  return *static_cast<Session*>(userdata);
}

int LetIn(Session& s) {
  s.authenticated = true;
  return SSH_AUTH_SUCCESS;
}

// While sysop keys are listed, "none" is refused so that clients offer
// their keys; a client without one goes on to the methods that let it in.
int OnAuthNone(ssh_session, const char*, void* userdata) {
  Session& s = Of(userdata);
  if (s.sysop_keys.Any()) return SSH_AUTH_DENIED;
  return LetIn(s);
}

int OnAuthPassword(ssh_session, const char*, const char*, void* userdata) {
  return LetIn(Of(userdata));
}

// A listed key is accepted for its signature (a probe is answered "go on")
// and its session becomes the console; any other key is refused, so the
// client tries its next one or another method.
int OnAuthPublicKey(ssh_session, const char*, ssh_key key, char signature_state, void* userdata) {
  Session& s = Of(userdata);
  if (!s.sysop_keys.Any()) return LetIn(s);
  if (!s.sysop_keys.Lists(key)) return SSH_AUTH_DENIED;
  if (signature_state == SSH_PUBLICKEY_STATE_NONE) return SSH_AUTH_SUCCESS;
  if (signature_state != SSH_PUBLICKEY_STATE_VALID) return SSH_AUTH_DENIED;
  s.sysop = true;
  return LetIn(s);
}

// Keyboard-interactive has no callback of its own: it comes as a message,
// and is let in at once, without asking anything.
int OnMessage(ssh_session, ssh_message message, void* userdata) {
  if (ssh_message_type(message) == SSH_REQUEST_AUTH &&
      ssh_message_subtype(message) == SSH_AUTH_METHOD_INTERACTIVE) {
    LetIn(Of(userdata));
    ssh_message_auth_reply_success(message, 0);
    return 0;
  }
  return 1;  // everything else gets libssh's refusal
}

uint16_t CellsOf(int count, uint16_t otherwise) {
  return count > 0 && count <= 1000 ? static_cast<uint16_t>(count) : otherwise;
}

int OnPtyRequest(ssh_session, ssh_channel, const char* term, int columns, int rows, int, int,
                 void* userdata) {
  Session& s = Of(userdata);
  if (s.pty || s.stage != Session::Stage::kSetUp) return -1;
  s.pty = true;
  if (term != nullptr) s.terminal_type = std::string(term).substr(0, 64);
  s.columns = CellsOf(columns, s.columns);
  s.rows = CellsOf(rows, s.rows);
  return 0;
}

// A console's terminal takes the new size at once (its program redraws); a
// caller's line has no size.
int OnWindowChange(ssh_session, ssh_channel, int columns, int rows, int, int, void* userdata) {
  Session& s = Of(userdata);
  s.columns = CellsOf(columns, s.columns);
  s.rows = CellsOf(rows, s.rows);
  if (s.IsConsole()) {
    struct winsize size {};
    size.ws_col = s.columns;
    size.ws_row = s.rows;
    ioctl(s.line_fd, TIOCSWINSZ, &size);
  }
  return 0;
}

int OnShellRequest(ssh_session, ssh_channel, void* userdata);

void OnChannelClose(ssh_session, ssh_channel, void* userdata) {
  Of(userdata).peer_closed = true;
}

void OnChannelEof(ssh_session, ssh_channel, void* userdata) {
  Of(userdata).peer_closed = true;
}

ssh_channel OnSessionChannel(ssh_session ssh, void* userdata) {
  Session& s = Of(userdata);
  if (!s.authenticated || s.channel != nullptr) return nullptr;
  s.channel = ssh_channel_new(ssh);
  if (s.channel == nullptr) return nullptr;
  s.channel_callbacks.userdata = &s;
  s.channel_callbacks.channel_pty_request_function = OnPtyRequest;
  s.channel_callbacks.channel_pty_window_change_function = OnWindowChange;
  s.channel_callbacks.channel_shell_request_function = OnShellRequest;
  s.channel_callbacks.channel_close_function = OnChannelClose;
  s.channel_callbacks.channel_eof_function = OnChannelEof;
  ssh_callbacks_init(&s.channel_callbacks);
  ssh_set_channel_callbacks(s.channel, &s.channel_callbacks);
  return s.channel;
}

}  // namespace

SshListener::SshListener(SshListenerOptions options)
    : options_(std::move(options)), gate_(options_.startup) {}

SshListener::~SshListener() {
  if (thread_.joinable()) {
    stopping_ = true;
    SignalWake(wake_fd_);
    thread_.join();
  }
  sessions_.clear();
  if (bind_ != nullptr) ssh_bind_free(bind_);
  for (int fd : {listen_fd_, wake_fd_}) {
    if (fd >= 0) close(fd);
  }
}

bool SshListener::Start(std::string* error) {
  if (thread_.joinable()) return true;
  ssh_init();
  ssh_key key = HostKey(options_.host_key_path, error, notices_);
  if (key == nullptr) return false;
  bind_ = ssh_bind_new();
  bool no_config = false;
  if (bind_ == nullptr ||
      ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_PROCESS_CONFIG, &no_config) != SSH_OK ||
      ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {
    if (bind_ == nullptr) ssh_key_free(key);
    if (error != nullptr) *error = "cannot set up the SSH server";
    return false;
  }
  if (!calls_.Ready(error)) return false;
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    if (error != nullptr) *error = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  listen_fd_ = OpenListeningSocket(options_.host, options_.port, error);
  if (listen_fd_ < 0) return false;
  port_ = ListeningPortOf(listen_fd_);
  thread_ = std::thread([this] { Run(); });
  return true;
}

std::optional<ArrivingCall> SshListener::Accept() {
  return calls_.Accept();
}

namespace {

int OnShellRequest(ssh_session, ssh_channel, void* userdata) {
  Session& s = Of(userdata);
  if (!s.pty || s.stage != Session::Stage::kSetUp) return 1;
  s.stage = Session::Stage::kCall;  // the listener makes the pair after the reply
  return 0;
}

}  // namespace

void SshListener::ShellStarted(Session& session) {
  if (session.sysop) {
    StartConsole(session);
    return;
  }
  ArrivingCall call;
  call.address = session.address;
  call.charset = options_.charset;
  call.terminal_type = session.terminal_type;
  session.line_fd = calls_.Offer(std::move(call));
  if (session.line_fd < 0) session.gone = true;
}

// The sysop's session: the console program on a terminal of the client's
// size and type. Without it the sysop is told so and the session ends.
void SshListener::StartConsole(Session& session) {
  const std::vector<std::string>& command = options_.console_command;
  if (!command.empty()) {
    session.console = StartOnTerminal(
        command.front(), command,
        {"TERM=" + (session.terminal_type.empty() ? std::string("xterm") : session.terminal_type)},
        session.columns, session.rows);
  }
  if (session.console.pid > 0) {
    session.line_fd = session.console.master;
    return;
  }
  session.console = {};
  session.to_caller = "The board's console cannot be started here.\r\n";
  session.line_ended = true;
}

void SshListener::AcceptSessions() {
  const auto now = Clock::now();
  for (;;) {
    const int fd = AcceptCaller(listen_fd_);
    if (fd < 0) return;
    const std::string address = PeerAddress(fd);
    if (sessions_.size() >= kMaxSessions) {
      close(fd);
      continue;
    }
    if (gate_.Arrive(fd, address, now)) StartSession(fd, address, now);
  }
}

void SshListener::StartSession(int fd, const std::string& address, Clock::time_point now) {
  auto s = std::make_unique<Session>();
  s->address = address;
  s->opened = now;
  s->deadline = now + options_.exchange_limit;
  s->ssh = ssh_new();
  if (s->ssh == nullptr) {
    close(fd);
    Started(*s);
    return;
  }
  // A session that cannot start is let go with the others that end, which
  // tells the gate.
  if (ssh_bind_accept_fd(bind_, s->ssh, fd) != SSH_OK) {
    s->gone = true;
    sessions_.push_back(std::move(s));
    return;
  }
  s->server_callbacks.userdata = s.get();
  s->server_callbacks.auth_none_function = OnAuthNone;
  s->server_callbacks.auth_password_function = OnAuthPassword;
  s->server_callbacks.auth_pubkey_function = OnAuthPublicKey;
  s->server_callbacks.channel_open_request_session_function = OnSessionChannel;
  ssh_callbacks_init(&s->server_callbacks);
  ssh_set_server_callbacks(s->ssh, &s->server_callbacks);
  ssh_set_message_callback(s->ssh, OnMessage, s.get());
  ssh_set_auth_methods(s->ssh, SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_PASSWORD |
                                   SSH_AUTH_METHOD_PUBLICKEY | SSH_AUTH_METHOD_INTERACTIVE);
  ssh_set_blocking(s->ssh, 0);
  if (!options_.console_command.empty()) s->sysop_keys = SysopKeys::Read(options_.sysop_keys_path);
  if (ssh_handle_key_exchange(s->ssh) == SSH_ERROR) s->gone = true;
  sessions_.push_back(std::move(s));
}

void SshListener::Started(Session& session) {
  if (!session.starting) return;
  session.starting = false;
  if (std::optional<StartupGate::Start> next = gate_.Finish(session.address))
    waiting_turn_.push_back(std::move(*next));
}

void SshListener::Run() {
  std::vector<pollfd> fds;
  while (!stopping_) {
    const auto now = Clock::now();
    int timeout = -1;
    if (const auto wait_ends = gate_.CloseLongWaits(now, options_.exchange_limit))
      timeout = MillisecondsUntil(now, *wait_ends);
    if (!waiting_turn_.empty()) timeout = 0;
    fds.clear();
    fds.push_back({wake_fd_, POLLIN, 0});
    fds.push_back({listen_fd_, POLLIN, 0});
    for (const auto& s : sessions_) {
      const short ssh_events = static_cast<short>(POLLIN | (s->WritePending() ? POLLOUT : 0));
      fds.push_back({ssh_get_fd(s->ssh), ssh_events, 0});
      short line_events = 0;
      if (s->line_fd >= 0 && s->stage == Session::Stage::kCall) {
        if (!s->to_line.empty() && !s->line_ended) line_events |= POLLOUT;
        if (s->to_caller.empty() && !s->line_ended) line_events |= POLLIN;
      }
      fds.push_back({line_events != 0 ? s->line_fd : -1, line_events, 0});
      if (s->stage != Session::Stage::kCall) {
        const int ms = MillisecondsUntil(now, s->deadline);
        if (timeout < 0 || ms < timeout) timeout = ms;
      }
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    if (stopping_) break;
    if (fds[0].revents != 0) DrainWake(wake_fd_);
    if (fds[1].revents != 0) AcceptSessions();

    const auto served = Clock::now();
    for (size_t i = 0; i < sessions_.size(); ++i) {
      Session& s = *sessions_[i];
      const bool ssh_ready = 2 + 2 * i < fds.size() && fds[2 + 2 * i].revents != 0;
      if (s.stage == Session::Stage::kKeyExchange) {
        if (ssh_ready) {
          const int rc = ssh_handle_key_exchange(s.ssh);
          if (rc == SSH_ERROR) s.gone = true;
          if (rc == SSH_OK) {
            s.event = ssh_event_new();
            if (s.event == nullptr || ssh_event_add_session(s.event, s.ssh) != SSH_OK) {
              s.gone = true;
            } else {
              s.stage = Session::Stage::kSetUp;
              s.deadline = s.opened + options_.setup_limit;
            }
          }
        }
      }
      if (s.event != nullptr && !s.gone) {
        const Session::Stage before = s.stage;
        if (ssh_event_dopoll(s.event, 0) == SSH_ERROR || !ssh_is_connected(s.ssh)) s.gone = true;
        if (before == Session::Stage::kSetUp && s.stage == Session::Stage::kCall) {
          ShellStarted(s);
          Started(s);
        }
      }
      if (s.gone) continue;
      switch (s.stage) {
        case Session::Stage::kKeyExchange:
        case Session::Stage::kSetUp:
          if (served >= s.deadline) s.gone = true;
          break;
        case Session::Stage::kCall:
          s.ToLine();
          s.ToCaller();
          if (s.peer_closed) {
            s.EndChannel(served);
          } else if (s.line_ended && s.to_caller_sent >= s.to_caller.size() && !s.WritePending()) {
            s.EndChannel(served);
          }
          break;
        case Session::Stage::kEnding:
          if ((s.peer_closed && !s.WritePending()) || served >= s.deadline) s.gone = true;
          break;
      }
    }
    for (const auto& s : sessions_) {
      if (s->gone) Started(*s);
    }
    std::erase_if(sessions_, [](const std::unique_ptr<Session>& s) { return s->gone; });
    // Connections that waited for one of their address's to finish starting
    // (one that cannot start hands its turn on to the next pass).
    std::vector<StartupGate::Start> turn;
    turn.swap(waiting_turn_);
    for (const StartupGate::Start& next : turn)
      StartSession(next.fd, next.address, served);
  }
}

}  // namespace platform
