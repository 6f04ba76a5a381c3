// Junk from the board in command state: the line reader and the command
// interpreter never crash, lines stay bounded, and what goes back is in
// proportion to what came in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/lines/at_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ModemProfile profile;
  platform::AtLineReader reader;
  std::string last;
  size_t out = 0;
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) {
    auto event = reader.Take(data[i], profile.s[3], profile.s[5]);
    FUZZ_CHECK(reader.Line().size() <= platform::kMaxCommandLine);
    if (event == platform::AtLineReader::Event::kNone) continue;
    if (event == platform::AtLineReader::Event::kLine) last = reader.Line();
    ++lines;
    platform::AtOutcome outcome = platform::RunAtCommands(profile, last);
    out += outcome.info.size();
    out += platform::FormatResult(
               profile, outcome.error ? platform::ResultCode::kError : platform::ResultCode::kOk)
               .size();
    out += platform::FormatResult(profile, platform::ResultCode::kConnect, 2400).size();
  }
  // The longest information text (I) is under 30 bytes for each character.
  FUZZ_CHECK(out <= lines * (40 + 30 * platform::kMaxCommandLine));
  return 0;
}
