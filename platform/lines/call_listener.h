// One way callers reach the virtual modem's line. The modem answers, rings,
// and turns away callers in one place whatever they came by; a listener only
// brings them to it, each as a connected descriptor carrying the caller's
// bytes both ways:
//
//   TELNET host:port  a TCP socket whose caller speaks telnet (tcp_listener.h)
//   RAW host:port     a TCP socket with the caller's bytes as they are
//   SSH host:port     the far end of a socket pair, on which the SSH listener
//                     (ssh_listener.h) relays the plain bytes of a caller's
//                     shell session; SSH is ended there, not in the modem
//
// The modem's thread polls each listener's ReadyFd for POLLIN and then takes
// what is ready with Accept, and owns what it takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/lines/caller_terminal.h"

namespace platform {

struct ArrivingCall {
  int fd = -1;          // the caller's bytes, both ways (non-blocking, close-on-exec)
  bool telnet = false;  // the caller speaks telnet on it
  std::string address;  // where the caller connected from ("127.0.0.1"); empty if unknown
  // The listener's character set for its callers (caller_terminal.h), the
  // caller's terminal type where the listener learned it (an SSH pty's), and
  // whether the listener shows the board's bytes itself (the web page).
  CallerCharset charset = CallerCharset::kChosen;
  std::string terminal_type;
  bool as_is = false;
};

class CallListener {
 public:
  virtual ~CallListener() = default;
  // Starts listening; false with a reason when that fails.
  virtual bool Start(std::string* error) = 0;
  // Readable when a caller may be ready to ring.
  virtual int ReadyFd() const = 0;
  // The next caller ready to ring, if any.
  virtual std::optional<ArrivingCall> Accept() = 0;
  // The listening TCP port (the one taken, when 0 was asked for).
  virtual uint16_t Port() const = 0;
};

}  // namespace platform
