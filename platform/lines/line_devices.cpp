/*
 * Turns a port's plain configuration values into a started line device. For the virtual modem,
 * each configured listener is built, started and then moved into the modem, which is itself
 * started last; a listener that fails leaves a notice and a 0 in the port list instead of ending
 * the loop. A serial line is one device started directly, and the one-call mode skips listeners
 * and gives the modem the process's standard input and output. Whatever is returned has already
 * started and belongs to the caller.
 */
#include "platform/lines/line_devices.h"

#include <unistd.h>

#include "platform/lines/at_command.h"
#include "platform/lines/serial_device.h"
#include "platform/lines/ssh_listener.h"
#include "platform/lines/tcp_listener.h"
#include "platform/lines/virtual_modem.h"
#include "platform/lines/web_listener.h"

namespace platform {
namespace {

// A speed with no connect report falls back to 2400: 9600 stays 9600, while 14400 becomes 2400.
uint32_t ReportedSpeed(uint32_t speed) {
  return ConnectReportFor(speed) ? speed : 2400;
}

// "SSH callers on 127.0.0.1:2222", for the lines about a listener.
std::string Describe(const ListenerSetup& listener) {
  const char* kind = "telnet";
  switch (listener.kind) {
    case ListenerSetup::Kind::kTelnet:
      break;
    case ListenerSetup::Kind::kRawTcp:
      kind = "raw TCP";
      break;
    case ListenerSetup::Kind::kSsh:
      kind = "SSH";
      break;
    case ListenerSetup::Kind::kWeb:
      kind = "web";
      break;
  }
  // The port is the configured one, so a listener that asked for port 0 is named with ":0".
  return std::string(kind) + " callers on " + listener.host + ":" + std::to_string(listener.port);
}

// Only constructs the listener; StartListener starts it, so a failure to start shows up there.
std::unique_ptr<CallListener> MakeListener(const ListenerSetup& listener,
                                           const LineDeviceSetup& setup) {
  switch (listener.kind) {
    case ListenerSetup::Kind::kTelnet:
    case ListenerSetup::Kind::kRawTcp:
      return std::make_unique<TcpListener>(listener.host, listener.port,
                                           listener.kind == ListenerSetup::Kind::kTelnet,
                                           listener.charset);
    case ListenerSetup::Kind::kSsh: {
      SshListenerOptions options;
      options.host = listener.host;
      options.port = listener.port;
      options.host_key_path = setup.ssh_host_key;
      options.sysop_keys_path = setup.ssh_sysop_keys;
      options.console_command = setup.console_command;
      options.charset = listener.charset;
      return std::make_unique<SshListener>(std::move(options));
    }
    // The listener's charset is not passed on, as the page shows code page 437 itself.
    case ListenerSetup::Kind::kWeb: {
      WebListenerOptions options;
      options.host = listener.host;
      options.port = listener.port;
      // An empty board name leaves the title that the options start with.
      if (!setup.board_name.empty()) options.title = setup.board_name;
      return std::make_unique<WebListener>(std::move(options));
    }
  }
  return nullptr;
}

// The listener started, or nullptr with the reason it cannot take callers.
std::unique_ptr<CallListener> StartListener(const ListenerSetup& listener,
                                            const LineDeviceSetup& setup, std::string& why,
                                            std::vector<std::string>& notices) {
  std::unique_ptr<CallListener> made = MakeListener(listener, setup);
  if (made == nullptr) return nullptr;
  // Returning here destroys the listener that failed; the reason stays in why.
  if (!made->Start(&why)) return nullptr;
  if (listener.kind == ListenerSetup::Kind::kSsh) {
    // The cast holds because MakeListener builds an SshListener for this kind and no other. The
    // notices are read only after a successful start.
    for (const std::string& notice : static_cast<SshListener&>(*made).Notices())
      notices.push_back(notice);
  }
  return made;
}

}  // namespace

std::unique_ptr<LineDevice> MakeLineDevice(const LineDeviceSetup& setup, std::string* error,
                                           LineDeviceReport* report) {
  LineDeviceReport made;
  switch (setup.kind) {
    case LineDeviceSetup::Kind::kModem: {
      VirtualModemOptions options;
      options.connect_speed = ReportedSpeed(setup.connect_speed);
      auto modem = std::make_unique<VirtualModem>(std::move(options));
      // A listener that cannot start is left off, and the others take
      // callers; the line fails only when none can.
      std::string failures;
      size_t started = 0;
      for (const ListenerSetup& listener : setup.listeners) {
        std::string why;
        std::unique_ptr<CallListener> taking = StartListener(listener, setup, why, made.notices);
        // Pushed for failures too, before the continue, so that ports[i] belongs to listeners[i]:
        // if the second of three fails, its entry is 0. The port must be read before the listener
        // is moved into the modem.
        made.ports.push_back(taking == nullptr ? 0 : taking->Port());
        if (taking == nullptr) {
          const std::string line = Describe(listener) + " are not taken: " + why;
          made.notices.push_back(line);
          failures += (failures.empty() ? "" : "; ") + line;
          continue;
        }
        modem->AddListener(std::move(taking));
        ++started;
      }
      // An empty listener list is no failure: the modem is started all the same, and its own ports
      // are reported below.
      if (started == 0 && !setup.listeners.empty()) {
        if (error != nullptr) *error = failures;
        return nullptr;
      }
      if (!modem->Start(error)) return nullptr;
      if (setup.listeners.empty()) made.ports = modem->ListenerPorts();
      // Written only on success; when the line fails, the caller's report is untouched and the
      // reasons are in error.
      if (report != nullptr) *report = std::move(made);
      return modem;
    }
    case LineDeviceSetup::Kind::kSerial: {
      auto device = std::make_unique<SerialDevice>(setup.device);
      if (!device->Start(error)) return nullptr;
      return device;
    }
    // Leaves error untouched, which is how a caller tells a port set to NONE from a failed one.
    case LineDeviceSetup::Kind::kNone:
      break;
  }
  return nullptr;
}

std::unique_ptr<LineDevice> MakeStdioLineDevice(const LineDeviceSetup& setup, std::string* error) {
  VirtualModemOptions options;
  // Only the first listener counts, and any kind but raw TCP gives telnet, SSH and web included.
  options.telnet =
      setup.listeners.empty() || setup.listeners.front().kind != ListenerSetup::Kind::kRawTcp;
  options.charset =
      setup.listeners.empty() ? CallerCharset::kChosen : setup.listeners.front().charset;
  options.in_fd = STDIN_FILENO;
  options.out_fd = STDOUT_FILENO;
  options.connect_speed = ReportedSpeed(setup.connect_speed);
  auto modem = std::make_unique<VirtualModem>(std::move(options));
  if (!modem->Start(error)) return nullptr;
  return modem;
}

}  // namespace platform
