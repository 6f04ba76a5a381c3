// Telnet and raw TCP callers: a listening socket whose accepted connections
// go to the modem as they are (see call_listener.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/lines/call_listener.h"

namespace platform {

// A non-blocking, close-on-exec TCP socket listening on host:port (an IPv4
// address; port 0 takes a free one), or -1 with a reason.
int OpenListeningSocket(const std::string& host, uint16_t port, std::string* error);
// The port a listening socket took.
uint16_t ListeningPortOf(int fd);
// The next connection on a listening socket, non-blocking, close-on-exec and
// without delay on small writes; -1 when none waits.
int AcceptCaller(int listen_fd);
// The IP address a connected socket's far end has, as text; empty for a
// socket of another kind.
std::string PeerAddress(int fd);

class TcpListener final : public CallListener {
 public:
  TcpListener(std::string host, uint16_t port, bool telnet,
              CallerCharset charset = CallerCharset::kCp437);
  ~TcpListener() override;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  bool Start(std::string* error) override;
  int ReadyFd() const override { return fd_; }
  std::optional<ArrivingCall> Accept() override;
  uint16_t Port() const override { return port_; }

 private:
  const std::string host_;
  uint16_t port_;
  const bool telnet_;
  const CallerCharset charset_;
  int fd_ = -1;
};

}  // namespace platform
