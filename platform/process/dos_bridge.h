// The board's end of a DOS emulator's COM port (dos_emulator.h): a TCP
// listener on the loopback address that the emulator's nullmodem connects
// to, and the one connection taken from it, which then carries the caller's
// line byte for byte.
//
// The listener is open to every process on the machine for the moment the
// emulator needs to start, so a connection is taken only when it is the
// emulator's own: its socket is looked up in the kernel's table of TCP
// sockets (/proc/net/tcp, the entry whose ends are the connection's) and
// must be one of the emulator's open descriptors. Any other connection is
// closed at once and never sees a byte of the caller's.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace platform {

class DosBridge {
 public:
  DosBridge() = default;
  ~DosBridge();
  DosBridge(const DosBridge&) = delete;
  DosBridge& operator=(const DosBridge&) = delete;

  // Listens on 127.0.0.1, on a port the kernel picks; false, errno set, when
  // it cannot.
  bool Listen();
  uint16_t Port() const { return port_; }
  // Readable when a connection waits.
  int Descriptor() const { return listener_; }
  // The waiting connection that the process given made: its socket
  // (close-on-exec, non-blocking), the caller's to close; -1 when none of
  // the connections waiting is its.
  int Accept(pid_t emulator);

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
};

// The inode of the TCP socket with these local and remote ends in a text of
// /proc/net/tcp; 0 when the table has none.
uint64_t TcpSocketInode(std::string_view table, const sockaddr_in& local,
                        const sockaddr_in& remote);

// Whether the process has the socket of that inode open.
bool ProcessHoldsSocket(pid_t pid, uint64_t inode);

}  // namespace platform
