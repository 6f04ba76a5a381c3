/*
 * Builds the device behind the board's line and starts it before handing it over, so what comes
 * back is either running or null. Network and stdio setups both become a VirtualModem by way of
 * StartModem, which drops a modem that fails to start; a serial setup becomes a SerialDevice.
 */
#include "platform/line_devices.h"

#include <unistd.h>

#include "platform/at_command.h"
#include "platform/serial_device.h"
#include "platform/virtual_modem.h"

namespace platform {
namespace {

// A speed with no connect report becomes 2400: 1200 stays 1200, while 14400 turns into 2400.
uint32_t ReportedSpeed(uint32_t speed) {
  return ConnectReportFor(speed) ? speed : 2400;
}

std::unique_ptr<LineDevice> StartModem(VirtualModemOptions options, std::string* error) {
  auto modem = std::make_unique<VirtualModem>(std::move(options));
  if (!modem->Start(error)) return nullptr;
  return modem;
}

}  // namespace

std::unique_ptr<LineDevice> MakeLineDevice(const LineDeviceSetup& setup, std::string* error) {
  switch (setup.kind) {
    case LineDeviceSetup::Kind::kTelnet:
    case LineDeviceSetup::Kind::kRawTcp: {
      VirtualModemOptions options;
      options.telnet = setup.kind == LineDeviceSetup::Kind::kTelnet;
      options.host = setup.host;
      options.port = setup.port;
      options.connect_speed = ReportedSpeed(setup.connect_speed);
      return StartModem(std::move(options), error);
    }
    case LineDeviceSetup::Kind::kSerial: {
      auto device = std::make_unique<SerialDevice>(setup.device);
      if (!device->Start(error)) return nullptr;
      return device;
    }
    case LineDeviceSetup::Kind::kNone:
      break;
  }
  // kNone ends here with error untouched, so null alone does not mean that a start failed.
  return nullptr;
}

std::unique_ptr<LineDevice> MakeStdioLineDevice(const LineDeviceSetup& setup, std::string* error) {
  VirtualModemOptions options;
  // Only kRawTcp turns telnet off here; kNone and kSerial also give a telnet modem.
  options.telnet = setup.kind != LineDeviceSetup::Kind::kRawTcp;
  options.in_fd = STDIN_FILENO;
  options.out_fd = STDOUT_FILENO;
  options.connect_speed = ReportedSpeed(setup.connect_speed);
  return StartModem(std::move(options), error);
}

}  // namespace platform
