/*
 * Builds and opens the Unix socket through which consoles reach a board. The listening side clears
 * its path, binds, opens the file's mode and listens; the connecting side tries a path and hands
 * back a descriptor. Both turn the path into a socket address by the same helper, which may leave
 * a directory descriptor open that they must close after bind or connect. Failures travel in
 * errno, so it is saved before any cleanup call can change it.
 */
#include "platform/console/console_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

std::string Joined(const std::string& directory, std::string_view name) {
  // With no directory the bare name stays relative to the working directory; a joining slash would
  // put it in the root.
  if (directory.empty()) return std::string(name);
  return directory.back() == '/' ? directory + std::string(name)
                                 : directory + "/" + std::string(name);
}

std::string Reason(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// The address of a path, through the directory's descriptor when the path is
// longer than an address holds (/proc/self/fd/N/NAME), which `directory_fd`
// then keeps open; false when even that does not fit.
bool AddressOf(const std::string& path, sockaddr_un& address, int& directory_fd) {
  address = {};
  address.sun_family = AF_UNIX;
  std::string name = path;
  if (name.size() >= sizeof address.sun_path) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    // O_PATH needs no read permission on the directory itself, and the descriptor is only used to
    // name it: a long /a/.../x.sock becomes /proc/self/fd/5/x.sock.
    directory_fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd < 0) return false;
    name = "/proc/self/fd/" + std::to_string(directory_fd) + "/" + path.substr(slash + 1);
    // The comparison is >= because the terminating NUL, copied below, needs a byte too.
    if (name.size() >= sizeof address.sun_path) {
      errno = ENAMETOOLONG;
      return false;
    }
  }
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  return true;
}

// Whatever an earlier run left at the path (a socket, or a link when `link`
// is allowed) is removed; true when the path is free.
bool Clear(const std::string& path, bool link, std::string* error) {
  struct stat st {};
  // lstat looks at a link itself, so one whose target is gone still counts as being in the way.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    if (error) *error = Reason(path, errno);
    return false;
  }
  if (!S_ISSOCK(st.st_mode) && !(link && S_ISLNK(st.st_mode))) {
    if (error) *error = path + " is in the way: it is no socket the board left";
    return false;
  }
  // ENOENT here means the entry vanished after the lstat, which leaves the path just as free.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    if (error) *error = Reason(path, errno);
    return false;
  }
  return true;
}

}  // namespace

std::string ConsoleSocketPath(const std::string& directory, const char* runtime_directory) {
  if (runtime_directory != nullptr && *runtime_directory != '\0')
    return Joined(runtime_directory, kConsoleSocketName);
  return Joined(directory, kConsoleSocketName);
}

std::vector<std::string> ConsoleSocketPlaces(const std::string& directory) {
  std::vector<std::string> places{Joined(directory, kConsoleSocketName)};
  std::string trimmed = directory;
  // /var/lib/bbs/ is cut to /var/lib/bbs, giving the parent /var/lib and the name bbs, hence
  // /run/bbs; a lone / is kept.
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return places;
  const std::string parent = trimmed.substr(0, slash);
  const std::string name = trimmed.substr(slash + 1);
  if (!name.empty() && name != "." && name != ".." &&
      (parent == "/var/lib" || parent == "/var/lib/private"))
    places.push_back("/run/" + name + "/" + kConsoleSocketName);
  return places;
}

int ConnectConsoleSocket(const std::string& path) {
  sockaddr_un address;
  int directory_fd = -1;
  int fd = -1;
  if (AddressOf(path, address, directory_fd)) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const int error = errno;
      ::close(fd);
      fd = -1;
      errno = error;
    }
  }
  // The directory descriptor had to stay open through connect, which resolves the /proc path;
  // closing it may overwrite the errno the caller reads.
  const int error = errno;
  if (directory_fd >= 0) ::close(directory_fd);
  errno = error;
  return fd;
}

int ListenConsoleSocket(const std::string& path, std::string* error) {
  // bind fails on an existing file even when nobody listens on it, so a leftover socket goes
  // first; a link here is refused.
  if (!Clear(path, false, error)) return -1;
  sockaddr_un address;
  int directory_fd = -1;
  if (!AddressOf(path, address, directory_fd)) {
    if (error) *error = Reason(path, errno);
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  bool ok = fd >= 0;
  if (ok && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ok = false;
  // The socket's file takes the umask (0077 in the service); who may attach
  // is decided on the connection's credentials, so every user may connect.
  if (ok && ::chmod(path.c_str(), 0666) != 0) ok = false;
  if (ok && ::listen(fd, 16) != 0) ok = false;
  // Each step runs only if those before it succeeded, so errno still belongs to the first failure.
  const int failure = errno;
  if (directory_fd >= 0) ::close(directory_fd);
  if (ok) return fd;
  if (fd >= 0) ::close(fd);
  if (error) *error = Reason(path, failure);
  return -1;
}

bool LinkConsoleSocket(const std::string& link, const std::string& target, std::string* error) {
  if (!Clear(link, true, error)) return false;
  // symlink does not look at the target, so the link can be made whether or not the socket exists
  // yet.
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    if (error) *error = Reason(link, errno);
    return false;
  }
  return true;
}

}  // namespace platform
