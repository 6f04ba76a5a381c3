// The virtual modem with no caller, driven by the board alone: command bytes
// interleaved with DTR changes never crash it, and everything it sends back
// reaches the UART in bounded amounts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/lines/virtual_modem.h"

namespace {

class CountingPort final : public platform::LinePort {
 public:
  void ReceiveByte(uint8_t) override { ++received; }
  size_t ReceiveRoom() const override { return 1 << 20; }
  void SetModemStatus(platform::ModemStatus) override {}
  size_t received = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::VirtualModemOptions options;
  options.port = 0;
  platform::VirtualModem modem(options);
  CountingPort port;
  modem.Attach(&port);
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE && i + 1 < size) {  // a DTR change
      modem.ModemControl((data[++i] & 1) != 0, true);
      continue;
    }
    if (data[i] == '\r' || data[i] == '/') ++lines;
    modem.Transmit(data[i]);
  }
  FUZZ_CHECK(port.received <= size + lines * (40 + 30 * platform::kMaxCommandLine) + 64);
  modem.Attach(nullptr);
  return 0;
}
