// A caller's stored text on its way to other callers: whatever the bytes,
// every ESC that goes out starts a sequence the board keeps (never a string
// or a query), ENQ, SO and SI never go out, nothing is added, and a second
// pass changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/stored_text.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::string out = SafeStoredLine(line);
  FUZZ_CHECK(out.size() <= line.size());
  // What goes out is the line with pieces left out, in order.
  size_t at = 0;
  for (char c : out) {
    at = line.find(c, at);
    FUZZ_CHECK(at != std::string_view::npos);
    ++at;
  }
  for (size_t i = 0; i < out.size(); ++i) {
    FUZZ_CHECK(out[i] != '\x05' && out[i] != '\x0E' && out[i] != '\x0F');
    if (out[i] != '\x1b') continue;
    FUZZ_CHECK(i + 1 < out.size());
    FUZZ_CHECK(std::string_view("[78DEM").find(out[i + 1]) != std::string_view::npos);
  }
  FUZZ_CHECK(SafeStoredLine(out) == out);
  return 0;
}
