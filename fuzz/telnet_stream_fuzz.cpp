// Bytes from a caller, in reads of varying size, interleaved with bytes from
// the board: the telnet layer never crashes, the board never gets more bytes
// than the caller sent, and the caller's replies stay in proportion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/lines/telnet_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool telnet = (data[0] & 1) == 0;
  platform::TelnetStream stream(telnet);
  std::string wire;
  stream.Start(wire);
  std::string board;
  std::string reply;
  size_t fed = 0;
  size_t pos = 1;
  while (pos < size) {
    // Each piece starts with a control byte: low bits its length, the top bit
    // whether it comes from the board instead of the caller.
    uint8_t control = data[pos++];
    size_t length = std::min<size_t>(size - pos, (control & 0x3F) + 1);
    if ((control & 0x80) != 0) {
      std::string out;
      stream.Send(data + pos, length, out);
      if (!stream.Failed()) FUZZ_CHECK(out.size() >= length && out.size() <= 3 * length);
    } else {
      stream.Receive(data + pos, length, board, reply);
      fed += length;
    }
    pos += length;
  }
  FUZZ_CHECK(board.size() <= fed);
  FUZZ_CHECK(reply.size() <= 3 * fed + 64);
  if (!telnet) FUZZ_CHECK(board.size() == fed && reply.empty());
  return 0;
}
