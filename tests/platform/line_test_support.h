// Test helpers for the line devices: a UART stand-in that records what a
// device hands it, and a loopback TCP caller. Waits are bounded (a broken
// device fails the test instead of hanging it) and never measure time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/lines/line_device.h"

namespace platform::testing {

inline constexpr auto kPatience = std::chrono::seconds(10);

class RecordingPort final : public LinePort {
 public:
  void ReceiveByte(uint8_t byte) override {
    std::lock_guard lock(mutex_);
    received_.push_back(static_cast<char>(byte));
    if (room_ != kUnlimited && room_ > 0) --room_;
    changed_.notify_all();
  }
  size_t ReceiveRoom() const override {
    std::lock_guard lock(mutex_);
    return room_;
  }
  void SetModemStatus(ModemStatus status) override {
    std::lock_guard lock(mutex_);
    status_ = status;
    statuses_.push_back(status);
    changed_.notify_all();
  }

  void SetRoom(size_t room) {
    std::lock_guard lock(mutex_);
    room_ = room;
  }
  ModemStatus Status() const {
    std::lock_guard lock(mutex_);
    return status_;
  }
  std::vector<ModemStatus> Statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  // Waits for count bytes and takes them ("" and all there was if they do not come).
  std::string Take(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return received_.size() >= count; });
    std::string taken = received_.substr(0, count);
    received_.erase(0, taken.size());
    return taken;
  }
  std::string Pending() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  bool WaitForStatus(const std::function<bool(ModemStatus)>& wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return wanted(status_); });
  }

  static constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_;
  size_t room_ = kUnlimited;
  ModemStatus status_{};
  std::vector<ModemStatus> statuses_;
};

// A connected TCP socket to 127.0.0.1:port from the loopback address given
// ("127.0.0.2": another caller's machine, as far as a listener can tell);
// -1 when it cannot be made.
inline int ConnectFrom(const std::string& source, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// A TCP caller on 127.0.0.1.
class LoopbackCaller {
 public:
  explicit LoopbackCaller(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  explicit LoopbackCaller(int fd) : fd_(fd), connected_(true) {}
  ~LoopbackCaller() { Close(); }
  LoopbackCaller(const LoopbackCaller&) = delete;
  LoopbackCaller& operator=(const LoopbackCaller&) = delete;

  bool connected() const { return connected_; }
  void Send(const std::string& bytes) {
    ssize_t ignored = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)ignored;
  }
  // Reads until count bytes came, the far end closed, or patience ran out.
  std::string Read(size_t count) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + kPatience;
    while (got.size() < count && !eof_) {
      if (!WaitReadable(until)) break;
      char buffer[4096];
      ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
      if (n <= 0) {
        eof_ = true;
        break;
      }
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  // Reads until the text has come; everything read up to and including it,
  // or "" when it does not come (what was read after it is kept).
  std::string ReadUntil(const std::string& text) {
    auto until = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      const size_t at = unread_.find(text);
      if (at != std::string::npos) {
        std::string got = unread_.substr(0, at + text.size());
        unread_.erase(0, at + text.size());
        return got;
      }
      if (eof_ || !WaitReadable(until)) return "";
      char buffer[4096];
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        eof_ = true;
        continue;
      }
      unread_.append(buffer, static_cast<size_t>(n));
    }
  }
  // Everything up to the far end's close ("<open>" appended if it stayed open).
  std::string ReadToEnd() {
    std::string got = Read(std::numeric_limits<size_t>::max());
    return eof_ ? got : got + "<open>";
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

 private:
  bool WaitReadable(std::chrono::steady_clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(left)) > 0;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool eof_ = false;
  std::string unread_;  // read by ReadUntil past its text
};

}  // namespace platform::testing
