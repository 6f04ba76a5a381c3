#include "platform/console/attached_console.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/console_protocol.h"
#include "platform/console/console_socket.h"
#include "platform/console/console_terminal.h"
#include "platform/dos/directory_lock.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Ctrl-]: no key of the board's, and the detach key of telnet.
constexpr uint8_t kDetachKey = 0x1D;
// How long the board has to answer the hello.
constexpr int kAnswerMs = 10'000;
// Keys sent but not yet taken by the board beyond which no more are read
// from the terminal (they wait there, as at the board's own terminal).
constexpr size_t kMaxKeysOut = 4096;
constexpr size_t kReadChunk = 16384;

void Say(const std::string& text) {
  std::fprintf(stderr, "orbinex-console: %s\n", text.c_str());
}

// The directory as messages name it and as the console's socket is looked
// for: resolved when it can be, else made absolute as written (a service's
// state directory may be unreachable to a sysop who may attach).
std::string AbsoluteName(const std::string& directory) {
  std::string name = AbsoluteDirectory(directory);
  if (name.empty() || name.front() != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) name = std::string(cwd) + "/" + name;
  }
  while (name.size() > 1 && name.back() == '/')
    name.pop_back();
  return name;
}

// A connection to the board's console, let in or not: the board's first
// answer to the hello and what came after it.
struct Connection {
  int fd = -1;
  ConsoleMessage answer{};
  std::string payload;
  std::string rest;
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Connects, says what is wanted, and waits for the answer; false with the
// reason said.
bool Connect(const std::string& directory, ConsoleWish wish, Connection& c) {
  int reach_error = 0;
  std::string tried;
  for (const std::string& place : ConsoleSocketPlaces(directory)) {
    c.fd = ConnectConsoleSocket(place);
    if (c.fd >= 0) break;
    if (errno == EACCES || errno == EPERM) reach_error = errno;
    if (tried.empty()) tried = place;
  }
  if (c.fd < 0) {
    if (reach_error != 0) {
      Say("cannot reach the console of the board in " + directory + ": " +
          std::strerror(reach_error) +
          " (only the board's own user, root and the members of the group CONSGRP names in "
          "ORBI.CNF may attach)");
    } else {
      Say("no board is running in " + directory + " (nothing listens at " + tried + ")");
    }
    return false;
  }
  std::string hello;
  AppendConsoleMessage(hello, ConsoleMessage::kHello, HelloPayload(wish));
  if (!SendAll(c.fd, hello)) {
    Say("the board in " + directory + " closed the connection");
    return false;
  }
  const auto until = SteadyClock::now() + std::chrono::milliseconds(kAnswerMs);
  for (;;) {
    const ConsoleRead read = TakeConsoleMessage(c.rest, c.answer, c.payload);
    if (read == ConsoleRead::kMessage) return true;
    if (read == ConsoleRead::kMalformed) {
      Say("the board in " + directory + " answered what this program does not understand");
      return false;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
    pollfd p{c.fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
      Say("the board in " + directory + " does not answer");
      return false;
    }
    char buffer[kReadChunk];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Say("the board in " + directory + " closed the connection");
      return false;
    }
    c.rest.append(buffer, static_cast<size_t>(n));
  }
}

// The answer that is no welcome: said, and the exit code.
int Unwelcome(const Connection& c, const std::string& directory) {
  if (c.answer == ConsoleMessage::kRefused) {
    Say(c.payload);
  } else {
    Say("the board in " + directory + " answered what this program does not understand");
  }
  return 1;
}

// The attached console's run, from the welcome to the detach or the end.
class Attached {
 public:
  Attached(Connection& connection, std::string directory)
      : c_(connection), directory_(std::move(directory)), terminal_(screen_, keyboard_) {}

  int Run() {
    // What the board sent with the welcome is shown before the first draw.
    if (!TakeMessages()) return Finish();
    if (!terminal_.Open(ConsoleTerminal::Where::kStandardStreams)) {
      Say("the console needs a terminal that can place its cursor, on standard input and "
          "output (TERM=" +
          std::string(std::getenv("TERM") ? std::getenv("TERM") : "") + ")");
      return 1;
    }
    std::vector<int> watched;
    std::vector<pollfd> fds;
    while (!done_) {
      watched.clear();
      terminal_.WatchedFds(watched);
      fds.clear();
      fds.push_back({c_.fd, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0});
      for (int fd : watched)
        fds.push_back({fd, POLLIN, 0});
      const auto due = terminal_.Due();
      int timeout = -1;
      if (due != SteadyClock::time_point::max()) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(due - SteadyClock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(ms + 1, 0, 60'000));
      }
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
      if (fds[0].revents != 0 && !ReadBoard()) break;
      bool readable = false;
      for (size_t i = 1; i < fds.size(); ++i)
        readable = readable || fds[i].revents != 0;
      if (readable || SteadyClock::now() >= terminal_.Due()) terminal_.Run(readable);
      TakeKeys();
      if (!out_.empty() && !SendKeys()) break;
    }
    terminal_.Close();
    return Finish();
  }

 private:
  // Reads what the board sent; false once the connection has ended.
  bool ReadBoard() {
    char buffer[kReadChunk];
    const ssize_t n = ::recv(c_.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) {
      if (ending_.empty()) ending_ = "the board in " + directory_ + " let this console go";
      return false;
    }
    c_.rest.append(buffer, static_cast<size_t>(n));
    return TakeMessages();
  }

  bool TakeMessages() {
    ConsoleMessage type{};
    std::string payload;
    for (;;) {
      const ConsoleRead read = TakeConsoleMessage(c_.rest, type, payload);
      if (read == ConsoleRead::kIncomplete) return true;
      if (read == ConsoleRead::kMessage && type == ConsoleMessage::kScreen &&
          ApplyScreenUpdate(payload, screen_))
        continue;
      if (read == ConsoleRead::kMessage && type == ConsoleMessage::kEnd) {
        ending_ = "the board in " + directory_ + " has ended";
        exit_code_ = 0;
      } else {
        ending_ = "the board in " + directory_ + " sent what this program does not understand";
      }
      return false;
    }
  }

  // The terminal's keys to the board, but for the detach key.
  void TakeKeys() {
    uint8_t character = 0;
    uint8_t scan_code = 0;
    std::string keys;
    while (out_.size() + keys.size() < kMaxKeysOut && keyboard_.TakeKey(character, scan_code)) {
      if (character == kDetachKey) {
        done_ = true;
        ending_ = "detached from the board in " + directory_ + "; it goes on";
        exit_code_ = 0;
        break;
      }
      keys.push_back(static_cast<char>(character));
      keys.push_back(static_cast<char>(scan_code));
    }
    if (!keys.empty()) AppendConsoleMessage(out_, ConsoleMessage::kKeys, keys);
  }

  bool SendKeys() {
    const ssize_t n = ::send(c_.fd, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) {
      if (ending_.empty()) ending_ = "the board in " + directory_ + " let this console go";
      return false;
    }
    out_.erase(0, static_cast<size_t>(n));
    return true;
  }

  int Finish() {
    if (!ending_.empty()) Say(ending_);
    return exit_code_;
  }

  Connection& c_;
  std::string directory_;
  TextScreen screen_;
  Keyboard keyboard_;
  ConsoleTerminal terminal_;
  std::string out_;
  bool done_ = false;
  std::string ending_;
  int exit_code_ = 1;
};

}  // namespace

int AttachConsole(const std::string& directory) {
  const std::string name = AbsoluteName(directory);
  Connection c;
  if (!Connect(name, ConsoleWish::kConsole, c)) return 1;
  if (c.answer != ConsoleMessage::kWelcome) return Unwelcome(c, name);
  return Attached(c, name).Run();
}

int PrintConsoleStatus(const std::string& directory) {
  const std::string name = AbsoluteName(directory);
  Connection c;
  if (!Connect(name, ConsoleWish::kStatusLine, c)) return 1;
  if (c.answer != ConsoleMessage::kStatus) return Unwelcome(c, name);
  std::printf("%s\n", c.payload.c_str());
  return 0;
}

}  // namespace platform
