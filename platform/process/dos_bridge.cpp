#include "platform/process/dos_bridge.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

namespace platform {
namespace {

// /proc/net/tcp writes an address as the 32-bit value in memory, in hex, and
// the port in host order: "0100007F:1F90" is 127.0.0.1:8080 here.
bool SameEnd(std::string_view field, const sockaddr_in& end) {
  const size_t colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  uint32_t address = 0;
  uint32_t port = 0;
  const std::string_view a = field.substr(0, colon);
  const std::string_view p = field.substr(colon + 1);
  if (std::from_chars(a.data(), a.data() + a.size(), address, 16).ec != std::errc() ||
      std::from_chars(p.data(), p.data() + p.size(), port, 16).ec != std::errc())
    return false;
  return address == end.sin_addr.s_addr && port == ntohs(end.sin_port);
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find(' ', start), line.size());
    out.push_back(line.substr(start, end - start));
    at = end;
  }
  return out;
}

std::string ReadWhole(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

uint64_t TcpSocketInode(std::string_view table, const sockaddr_in& local,
                        const sockaddr_in& remote) {
  // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
  constexpr size_t kInodeField = 9;
  while (!table.empty()) {
    const size_t end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.size() <= kInodeField || !SameEnd(fields[1], local) || !SameEnd(fields[2], remote))
      continue;
    uint64_t inode = 0;
    const std::string_view f = fields[kInodeField];
    if (std::from_chars(f.data(), f.data() + f.size(), inode).ec != std::errc()) return 0;
    return inode;
  }
  return 0;
}

bool ProcessHoldsSocket(pid_t pid, uint64_t inode) {
  if (inode == 0) return false;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool held = false;
  while (const dirent* entry = ::readdir(d)) {
    if (entry->d_name[0] == '.') continue;
    char target[64];
    const ssize_t n = ::readlinkat(::dirfd(d), entry->d_name, target, sizeof target);
    if (n > 0 && std::string_view(target, static_cast<size_t>(n)) == wanted) {
      held = true;
      break;
    }
  }
  ::closedir(d);
  return held;
}

DosBridge::~DosBridge() {
  if (listener_ >= 0) ::close(listener_);
}

bool DosBridge::Listen() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    const int error = errno;
    ::close(listener_);
    listener_ = -1;
    errno = error;
    return false;
  }
  port_ = ntohs(address.sin_port);
  return true;
}

int DosBridge::Accept(pid_t emulator) {
  for (;;) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &size,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return -1;
    }
    sockaddr_in ours{};
    size = sizeof ours;
    // The emulator's end of the connection is the table's local end there.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &size) == 0 &&
        peer.sin_family == AF_INET &&
        ProcessHoldsSocket(emulator, TcpSocketInode(ReadWhole("/proc/net/tcp"), peer, ours)))
      return fd;
    ::close(fd);
  }
}

}  // namespace platform
