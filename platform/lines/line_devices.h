// Builds the line device configured for a serial port. The configuration
// reaches here as plain values (the platform knows nothing of ORBI.CNF):
//
//   COM1DEV / COM2DEV   the virtual modem with one or more listeners:
//                         TELNET host:port   telnet callers
//                         RAW host:port      raw TCP callers
//                         SSH host:port      SSH callers
//                         WEB host:port      callers in a web browser
//                       SERIAL /dev/ttyS0    a real modem on a serial device
//                       NONE                 no UART on the port
//   CONNECT             the speed the virtual modem reports on answering
//                       (300, 1200, 2400, 4800, 9600 or 19200; 2400 otherwise)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/lines/caller_terminal.h"
#include "platform/lines/line_device.h"

namespace platform {

struct ListenerSetup {
  enum class Kind : uint8_t { kTelnet, kRawTcp, kSsh, kWeb };
  Kind kind = Kind::kTelnet;
  std::string host = "127.0.0.1";
  uint16_t port = 2323;
  // The character set of its callers (not for the web page, which shows
  // code page 437 itself).
  CallerCharset charset = CallerCharset::kChosen;
};

struct LineDeviceSetup {
  enum class Kind : uint8_t { kModem, kSerial, kNone };
  Kind kind = Kind::kModem;
  std::vector<ListenerSetup> listeners{ListenerSetup{}};
  std::string device;
  uint32_t connect_speed = 2400;
  // Where the SSH listeners keep their host key (made there when missing).
  std::string ssh_host_key;
  // The sysop's SSH keys (ssh_listener.h), and the console program a
  // sysop's SSH session runs, with its arguments (none: no consoles).
  std::string ssh_sysop_keys;
  std::vector<std::string> console_command;
  // The board's name (UTF-8), the web page's title.
  std::string board_name;
};

// What a started device tells its board.
struct LineDeviceReport {
  // The virtual modem's listening ports in the order of setup.listeners:
  // the ones taken where 0 was asked for, and 0 for a listener left off.
  std::vector<uint16_t> ports;
  // Lines for the sysop: a listener left off and why, a host key made
  // owner-only.
  std::vector<std::string> notices;
};

// The started device, or nullptr with a reason (nullptr and no reason for
// NONE). A virtual modem listener that cannot start (a port in use, an SSH
// host key that cannot be read) is left off while the others take callers,
// and a notice says why; the line fails only when none of its listeners can
// start.
std::unique_ptr<LineDevice> MakeLineDevice(const LineDeviceSetup& setup, std::string* error,
                                           LineDeviceReport* report = nullptr);

// The one-call mode: the virtual modem with its call connected on standard
// input and output, telnet unless the port's first listener is RAW.
std::unique_ptr<LineDevice> MakeStdioLineDevice(const LineDeviceSetup& setup, std::string* error);

}  // namespace platform
