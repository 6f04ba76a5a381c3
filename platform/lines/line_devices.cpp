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

uint32_t ReportedSpeed(uint32_t speed) {
  return ConnectReportFor(speed) ? speed : 2400;
}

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
      options.charset = listener.charset;
      return std::make_unique<SshListener>(std::move(options));
    }
    case ListenerSetup::Kind::kWeb: {
      WebListenerOptions options;
      options.host = listener.host;
      options.port = listener.port;
      if (!setup.board_name.empty()) options.title = setup.board_name;
      return std::make_unique<WebListener>(std::move(options));
    }
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<LineDevice> MakeLineDevice(const LineDeviceSetup& setup, std::string* error,
                                           std::vector<uint16_t>* ports) {
  switch (setup.kind) {
    case LineDeviceSetup::Kind::kModem: {
      VirtualModemOptions options;
      options.connect_speed = ReportedSpeed(setup.connect_speed);
      auto modem = std::make_unique<VirtualModem>(std::move(options));
      for (const ListenerSetup& listener : setup.listeners)
        modem->AddListener(MakeListener(listener, setup));
      if (!modem->Start(error)) return nullptr;
      if (ports != nullptr) *ports = modem->ListenerPorts();
      return modem;
    }
    case LineDeviceSetup::Kind::kSerial: {
      auto device = std::make_unique<SerialDevice>(setup.device);
      if (!device->Start(error)) return nullptr;
      return device;
    }
    case LineDeviceSetup::Kind::kNone:
      break;
  }
  return nullptr;
}

std::unique_ptr<LineDevice> MakeStdioLineDevice(const LineDeviceSetup& setup, std::string* error) {
  VirtualModemOptions options;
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
