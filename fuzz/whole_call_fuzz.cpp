// Random caller bytes into a whole board: the fixture board of the call
// table, in process on the virtual clock, answers up to three calls whose
// bytes are the input (cut at each 0xFF 0xFF), sent a few at a time while the
// board reads them, for as long as the call lasts; every call then ends with
// the carrier, the board waits for the next caller, and every data file
// parses: no input from a caller crashes the board or tears a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tests/harness/board_files.h"
#include "tests/harness/whole_calls.h"

namespace {

constexpr size_t kCalls = 3;
constexpr size_t kChunk = 4;

std::vector<std::string> CallsOf(std::string_view bytes) {
  std::vector<std::string> calls;
  while (calls.size() < kCalls) {
    const size_t cut = bytes.find("\xFF\xFF");
    calls.emplace_back(bytes.substr(0, cut));
    if (cut == std::string_view::npos) break;
    bytes.remove_prefix(cut + 2);
  }
  return calls;
}

bool WaitingForCaller(BoardHarness& h) {
  return h.RunUntil(
      [&] {
        for (int row = 1; row <= platform::TextScreen::kRows; ++row)
          if (h.screen().RowText(row).find("Awaiting Caller: ") != std::string::npos) return true;
        return false;
      },
      900'000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  BoardHarness h(FixtureOptions());
  LayFixtureBoard(h.dir());
  h.Start();
  for (const std::string& call : CallsOf({reinterpret_cast<const char*>(data), size})) {
    FUZZ_CHECK(h.Call());
    // Once the board has hung up (the caller ran out of log-on tries, or said
    // goodbye) the rest of the caller's bytes cannot reach it: a modem off the
    // line passes no caller's bytes. Sent on, they would land in the modem's
    // command mode and be read as the next call's result codes, so the board
    // would rightly give up that answer and wait for another ring.
    for (size_t at = 0; at < call.size() && !h.Exited() && h.modem().Carrier(); at += kChunk) {
      h.Send(call.substr(at, kChunk));
      h.Settle(40);
    }
    h.DropCarrier();
    FUZZ_CHECK(WaitingForCaller(h));
  }
  for (const std::string& fault : DataFileFaults(h.dir().path())) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    FUZZ_CHECK(fault.empty());
  }
  return 0;
}
