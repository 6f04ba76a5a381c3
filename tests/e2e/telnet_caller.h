// A telnet caller of the tests' own, over libtelnet, as a terminal program
// with file transfers is: it answers the board's option offers (binary both
// ways, or binary refused both ways), reads what the board shows, types
// keys, and runs one of lrzsz's programs on its end of the line for a
// transfer. In the default (non-binary) mode it keeps to the telnet rules:
// a CR it sends goes as CR NUL, and the NUL after a CR it receives is
// dropped. No gtest here: the benchmarks call with it too.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace e2e {

// Starts a program in the directory with its standard input and output on
// the descriptor (its standard error to $CALLER_ERR, or /dev/null); -1 when
// it cannot be started.
inline pid_t SpawnOnLine(const std::vector<std::string>& argv, const std::string& directory,
                         int line) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, line, 0);
  posix_spawn_file_actions_adddup2(&actions, line, 1);
  posix_spawn_file_actions_addopen(&actions, 2,
                                   getenv("CALLER_ERR") ? getenv("CALLER_ERR") : "/dev/null",
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

class TelnetCaller {
 public:
  // From a loopback address of the caller's choosing ("127.0.0.2"), as a
  // caller from another machine would be.
  TelnetCaller(uint16_t port, bool binary, const char* from = "127.0.0.1") : binary_(binary) {
    options_[0] = {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO};
    options_[1] = {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO};
    options_[2] = {TELNET_TELOPT_BINARY,
                   static_cast<unsigned char>(binary ? TELNET_WILL : TELNET_WONT),
                   static_cast<unsigned char>(binary ? TELNET_DO : TELNET_DONT)};
    options_[3] = {-1, 0, 0};
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    telnet_ = telnet_init(options_, &TelnetCaller::OnEvent, 0, this);
  }
  ~TelnetCaller() {
    HangUp();
    if (telnet_ != nullptr) telnet_free(telnet_);
  }
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  bool connected() const { return fd_ >= 0; }
  const std::string& printed() const { return printed_; }
  // Bytes of data the board has sent (after telnet decoding).
  uint64_t received() const { return received_; }

  void Type(std::string_view keys) {
    SendData(keys.data(), keys.size());
    Flush(Deadline());
  }
  // Reads until the text has been shown (after what earlier waits found);
  // false when it never is.
  bool WaitFor(const std::string& text) {
    const auto until = Deadline();
    for (;;) {
      const size_t at = printed_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (!ReadOnce(until)) return false;
    }
  }

  // Runs the program in the directory with its standard input and output
  // joined to the line (its standard error to /dev/null) until it ends, and
  // gives it first what the board sent after the last text waited for. Its
  // exit status; -1 when it did not end in time. With hang_up_after, the
  // caller hangs up once that many bytes have gone over the line either way,
  // and the program dies with the line (the result is then -2).
  int Transfer(const std::vector<std::string>& argv, const std::string& directory,
               uint64_t hang_up_after = 0) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    const pid_t pid = SpawnOnLine(argv, directory, pair[1]);
    close(pair[1]);
    program_ = pair[0];
    fcntl(program_, F_SETFL, fcntl(program_, F_GETFL) | O_NONBLOCK);
    relaying_ = true;
    to_program_ = printed_.substr(seen_);
    seen_ = printed_.size();
    const uint64_t start = received_ + sent_;
    const auto until = Deadline();
    int status = -1;
    bool exited = false;
    bool output_open = true;
    while (!(exited && !output_open) && std::chrono::steady_clock::now() < until) {
      if (hang_up_after > 0 && received_ + sent_ - start >= hang_up_after) {
        HangUp();
        status = -2;
        break;
      }
      if (!exited) {
        int wstatus = 0;
        if (waitpid(pid, &wstatus, WNOHANG) == pid) {
          exited = true;
          status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        }
      }
      std::vector<pollfd> fds;
      fds.push_back({fd_, static_cast<short>(POLLIN | (wire_out_.empty() ? 0 : POLLOUT)), 0});
      fds.push_back({program_,
                     static_cast<short>((output_open && wire_out_.size() < kHeld ? POLLIN : 0) |
                                        (to_program_.empty() ? 0 : POLLOUT)),
                     0});
      if (fd_ < 0 || poll(fds.data(), fds.size(), 20) < 0) break;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        if (!ReadSocket()) break;
      }
      if (fds[0].revents & POLLOUT) WriteSocket();
      if (fds[1].revents & POLLOUT) WriteProgram();
      if (output_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadProgram()) {
        // The program has let go of the line: what the board sends from now
        // on (and what the program did not take) is shown, not lost.
        output_open = false;
        relaying_ = false;
        printed_ += to_program_;
        to_program_.clear();
      }
    }
    Flush(Deadline());
    relaying_ = false;
    to_program_.clear();
    close(program_);
    program_ = -1;
    if (!exited) {
      kill(pid, SIGKILL);
      int wstatus = 0;
      waitpid(pid, &wstatus, 0);
      if (status != -2) status = -1;
    }
    return status;
  }

  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  static constexpr size_t kHeld = 256 * 1024;

  static std::chrono::steady_clock::time_point Deadline() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(60);
  }

  static void OnEvent(telnet_t*, telnet_event_t* event, void* self) {
    auto& caller = *static_cast<TelnetCaller*>(self);
    if (event->type == TELNET_EV_DATA) caller.TakeData(event->data.buffer, event->data.size);
    if (event->type == TELNET_EV_SEND)
      caller.wire_out_.append(event->data.buffer, event->data.size);
  }

  // The board's data: the NUL after a CR dropped unless in binary.
  void TakeData(const char* bytes, size_t count) {
    std::string& out = relaying_ ? to_program_ : printed_;
    for (size_t i = 0; i < count; ++i) {
      const char c = bytes[i];
      if (!binary_ && cr_pending_ && c == '\0') {
        cr_pending_ = false;
        continue;
      }
      cr_pending_ = c == '\r';
      out.push_back(c);
      ++received_;
    }
  }

  // Data for the board: a CR goes as CR NUL unless in binary.
  void SendData(const char* bytes, size_t count) {
    if (telnet_ == nullptr) return;
    if (binary_) {
      telnet_send(telnet_, bytes, count);
      return;
    }
    std::string text;
    text.reserve(count + count / 8);
    for (size_t i = 0; i < count; ++i) {
      text.push_back(bytes[i]);
      if (bytes[i] == '\r') text.push_back('\0');
    }
    telnet_send(telnet_, text.data(), text.size());
  }

  // One read from the board (waiting at most until the deadline); false when
  // the line is gone or nothing came.
  bool ReadOnce(std::chrono::steady_clock::time_point until) {
    while (fd_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return false;
      pollfd p{fd_, static_cast<short>(POLLIN | (wire_out_.empty() ? 0 : POLLOUT)), 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      if (p.revents & POLLOUT) WriteSocket();
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) return ReadSocket();
    }
    return false;
  }

  bool ReadSocket() {
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) {
      HangUp();
      return false;
    }
    telnet_recv(telnet_, buffer, static_cast<size_t>(n));
    WriteSocket();
    return true;
  }

  void WriteSocket() {
    while (fd_ >= 0 && !wire_out_.empty()) {
      const ssize_t n = send(fd_, wire_out_.data(), wire_out_.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      wire_out_.erase(0, static_cast<size_t>(n));
    }
  }

  void Flush(std::chrono::steady_clock::time_point until) {
    while (fd_ >= 0 && !wire_out_.empty() && std::chrono::steady_clock::now() < until) {
      WriteSocket();
      if (wire_out_.empty()) return;
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 20);
    }
  }

  void WriteProgram() {
    while (!to_program_.empty()) {
      const ssize_t n = send(program_, to_program_.data(), to_program_.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) {
        // It no longer reads: what comes for it goes nowhere.
        to_program_.clear();
        return;
      }
      to_program_.erase(0, static_cast<size_t>(n));
    }
  }

  // False at the end of the program's output.
  bool ReadProgram() {
    char buffer[65536];
    const ssize_t n = read(program_, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) return false;
    sent_ += static_cast<uint64_t>(n);
    SendData(buffer, static_cast<size_t>(n));
    WriteSocket();
    return true;
  }

  const bool binary_;
  telnet_telopt_t options_[4]{};
  telnet_t* telnet_ = nullptr;
  int fd_ = -1;
  int program_ = -1;
  bool relaying_ = false;
  bool cr_pending_ = false;
  std::string printed_;
  size_t seen_ = 0;
  std::string to_program_;
  std::string wire_out_;
  uint64_t received_ = 0;
  uint64_t sent_ = 0;
};

}  // namespace e2e
