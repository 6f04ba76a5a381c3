/*
 * Opens the listening socket, takes connections from it and reads the addresses at both ends, as
 * free functions that TcpListener puts together. Start has to succeed before Accept can yield a
 * call; each call then carries its own descriptor away, and the listener closes just the listening
 * one.
 */
#include "platform/lines/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

int OpenListeningSocket(const std::string& host, uint16_t port, std::string* error) {
  auto fail = [&](const std::string& what, int fd) {
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  };
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    // For text that is no dotted IPv4 address, such as "localhost", inet_pton returns 0 without
    // setting errno, so fail would otherwise print an unrelated reason.
    errno = EINVAL;
    return fail("listening address " + host, -1);
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail("socket", -1);
  int on = 1;
  // Lets a restarted program bind the port again while old connections on it are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return fail("bind " + host + ":" + std::to_string(port), fd);
  }
  // A burst of callers waits in the kernel's queue rather than have its
  // connections refused and redialled by the kernel a second later.
  if (listen(fd, SOMAXCONN) != 0) return fail("listen", fd);
  return fd;
}

uint16_t ListeningPortOf(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

int AcceptCaller(int listen_fd) {
  // On Linux an accepted socket does not inherit these flags from the listening one, so they are
  // asked for again. An empty queue and a real error both come back as -1.
  const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

std::string PeerAddress(int fd) {
  // Large enough for either IP family; a socket of another family, such as one of a local socket
  // pair, leaves bytes null below and gives an empty text.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const void* bytes = nullptr;
  if (address.ss_family == AF_INET) bytes = &reinterpret_cast<sockaddr_in*>(&address)->sin_addr;
  if (address.ss_family == AF_INET6) bytes = &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr;
  if (bytes == nullptr || inet_ntop(address.ss_family, bytes, text, sizeof text) == nullptr)
    return {};
  return text;
}

TcpListener::TcpListener(std::string host, uint16_t port, bool telnet, CallerCharset charset)
    : host_(std::move(host)), port_(port), telnet_(telnet), charset_(charset) {}

TcpListener::~TcpListener() {
  if (fd_ >= 0) close(fd_);
}

bool TcpListener::Start(std::string* error) {
  if (fd_ >= 0) return true;
  fd_ = OpenListeningSocket(host_, port_, error);
  if (fd_ < 0) return false;
  // When port 0 was asked for, this puts the port the kernel chose in its place, so Port() tells
  // the real one.
  port_ = ListeningPortOf(fd_);
  return true;
}

std::optional<ArrivingCall> TcpListener::Accept() {
  const int fd = AcceptCaller(fd_);
  if (fd < 0) return std::nullopt;
  ArrivingCall call;
  call.fd = fd;
  call.telnet = telnet_;
  call.address = PeerAddress(fd);
  call.charset = charset_;
  return call;
}

}  // namespace platform
