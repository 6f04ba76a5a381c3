// The configured line device in the platform's terms, and the board's
// notice of where its callers come in.
#include "app/line_setup.h"

#include "core/board.h"
#include "platform/console/cp437.h"
#include "platform/dos/dos_path.h"

namespace {

// Neither switch has a default case, so an enumerator added to the configuration without a case
// here leaves the field as a new ListenerSetup holds it.
platform::ListenerSetup ListenerFor(const ListenerConfig& config) {
  platform::ListenerSetup setup;
  switch (config.kind) {
    case ListenerKind::kTelnet:
      setup.kind = platform::ListenerSetup::Kind::kTelnet;
      break;
    case ListenerKind::kRawTcp:
      setup.kind = platform::ListenerSetup::Kind::kRawTcp;
      break;
    case ListenerKind::kSsh:
      setup.kind = platform::ListenerSetup::Kind::kSsh;
      break;
    case ListenerKind::kWeb:
      setup.kind = platform::ListenerSetup::Kind::kWeb;
      break;
  }
  setup.host = config.host;
  setup.port = config.port;
  switch (config.charset) {
    case ListenerCharset::kChosen:
      setup.charset = platform::CallerCharset::kChosen;
      break;
    case ListenerCharset::kCp437:
      setup.charset = platform::CallerCharset::kCp437;
      break;
    case ListenerCharset::kUtf8:
      setup.charset = platform::CallerCharset::kUtf8;
      break;
  }
  return setup;
}

}  // namespace

platform::LineDeviceSetup LineDeviceSetupFor(const Board& board, int com) {
  // Ports count from 1 and the array from 0, so COM2 reads entry 1; com must be in range, as the
  // index is not checked here.
  const LineDeviceConfig& config = board.config.LineDevices[static_cast<size_t>(com - 1)];
  platform::LineDeviceSetup setup;
  switch (config.kind) {
    case LineDeviceKind::kModem:
      setup.kind = platform::LineDeviceSetup::Kind::kModem;
      break;
    case LineDeviceKind::kSerial:
      setup.kind = platform::LineDeviceSetup::Kind::kSerial;
      break;
    case LineDeviceKind::kNone:
      setup.kind = platform::LineDeviceSetup::Kind::kNone;
      break;
  }
  // Clearing first leaves the configured listeners alone in the list, whatever a new setup starts
  // with. Their order is kept, and WhereCallersComeIn pairs listener i with ports[i].
  setup.listeners.clear();
  for (const ListenerConfig& listener : config.listeners)
    setup.listeners.push_back(ListenerFor(listener));
  setup.device = config.device;
  setup.connect_speed = board.config.CONNECT;
  // Absolute, so that what the board says of the key names it plainly.
  setup.ssh_host_key = platform::AbsolutePath(board.Path(kSshHostKey));
  setup.ssh_sysop_keys = platform::AbsolutePath(board.Path(kSysopKeys));
  // The configured name is taken as CP437 and passed on as UTF-8: byte 0x81, a u with umlaut,
  // becomes the two bytes C3 BC.
  setup.board_name = platform::Cp437ToUtf8(board.config.BBSNAME);
  return setup;
}

std::string WhereCallersComeIn(const LineDeviceConfig& config, const std::vector<uint16_t>& ports) {
  switch (config.kind) {
    case LineDeviceKind::kModem: {
      std::string where;
      for (size_t i = 0; i < config.listeners.size(); ++i) {
        const ListenerConfig& listener = config.listeners[i];
        // A listener that could not start takes no callers (its notice says
        // why).
        if (i < ports.size() && ports[i] == 0) continue;
        // The test is on the text, not on i, so a skipped first listener leaves no leading comma:
        // with ports {0, 2222} the text starts at the second listener.
        if (!where.empty()) where += ", ";
        switch (listener.kind) {
          case ListenerKind::kTelnet:
            where += "telnet";
            break;
          case ListenerKind::kRawTcp:
            where += "raw TCP";
            break;
          case ListenerKind::kSsh:
            where += "SSH";
            break;
          case ListenerKind::kWeb:
            where += "web";
            break;
        }
        // An index past the end of ports falls back to the configured number: a configured 0 with
        // 40123 in ports reads 40123, but with ports empty it reads 0.
        const uint16_t port = i < ports.size() ? ports[i] : listener.port;
        where += " callers on " + listener.host + ":" + std::to_string(port);
        if (listener.charset == ListenerCharset::kCp437) where += " (CP437)";
        if (listener.charset == ListenerCharset::kUtf8) where += " (UTF-8)";
      }
      // Empty when there are no listeners or each one was skipped; "no line device" is not used
      // for that.
      return where;
    }
    case LineDeviceKind::kSerial:
      return "the modem on " + config.device;
    case LineDeviceKind::kNone:
      break;
  }
  return "no line device";
}
