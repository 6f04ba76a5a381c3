// What a browser caller's terminal is sent and what it sends: whatever bytes
// the board writes, the browser gets well-formed UTF-8 and no control string,
// private mode or question a terminal would answer, and the same bytes cut
// anywhere into two writes map as they do in one; whatever a browser sends
// as keys maps without a crash; and the start of a ZMODEM transfer is found
// wherever the bytes are cut, the bytes before it all text (the stars before
// a ZDLE in the second write went out with the first) and those from it on
// the transfer's. The first byte cuts the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/lines/web_terminal.h"

namespace {

bool WellFormedUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t extra = 0;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        extra = 1;
      } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
      } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
      } else {
        return false;
      }
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Every ESC starts a control sequence of digits and semicolons, and none of
// them asks the terminal to answer (n, c) or sets a private mode (?).
bool OnlyPlainSequences(std::string_view text) {
  for (size_t i = text.find('\x1b'); i != std::string_view::npos; i = text.find('\x1b', i + 1)) {
    if (i + 1 >= text.size() || text[i + 1] != '[') return false;
    size_t j = i + 2;
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';'))
      ++j;
    if (j >= text.size()) return false;
    const char final = text[j];
    if (!((final >= 'A' && final <= 'Z') || (final >= 'a' && final <= 'z'))) return false;
    if (final == 'n' || final == 'c') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);

  std::string whole;
  platform::BoardToBrowser one;
  one.Map(bytes, whole);
  FUZZ_CHECK(WellFormedUtf8(whole));
  FUZZ_CHECK(OnlyPlainSequences(whole));

  std::string split;
  platform::BoardToBrowser two;
  two.Map(bytes.substr(0, cut), split);
  two.Map(bytes.substr(cut), split);
  FUZZ_CHECK(split == whole);

  platform::BrowserKeysToBoard(bytes);

  std::string text_one;
  std::string raw_one;
  platform::ZmodemStart start_one;
  const bool started_one = start_one.Split(bytes, text_one, raw_one);
  if (started_one) {
    FUZZ_CHECK(text_one + raw_one == bytes);
  } else {
    // What did not go out is a held start: a ZDLE after stars, a "B" at most.
    FUZZ_CHECK(bytes.starts_with(text_one) && bytes.size() - text_one.size() <= 4);
  }
  std::string text_two;
  std::string raw_two;
  platform::ZmodemStart start_two;
  bool started_two = start_two.Split(bytes.substr(0, cut), text_two, raw_two);
  if (started_two) {
    raw_two.append(bytes.substr(cut));
  } else {
    started_two = start_two.Split(bytes.substr(cut), text_two, raw_two);
  }
  FUZZ_CHECK(started_two == started_one);
  FUZZ_CHECK(raw_two == raw_one);
  FUZZ_CHECK(text_two.starts_with(text_one) && text_two.size() - text_one.size() <= 2);
  return 0;
}
