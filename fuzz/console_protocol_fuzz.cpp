// Junk on the console socket, from either side: messages are taken off the
// front whole or not at all, a hello is read only as it is meant, and a
// screen message either fits the screen and leaves the cursor on it or
// changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/console/console_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  platform::TextScreen screen;
  platform::ConsoleMessage type{};
  std::string payload;
  for (;;) {
    const size_t before = in.size();
    const platform::ConsoleRead read = platform::TakeConsoleMessage(in, type, payload);
    if (read != platform::ConsoleRead::kMessage) {
      FUZZ_CHECK(in.size() == before);
      break;
    }
    FUZZ_CHECK(in.size() == before - 3 - payload.size());
    platform::ConsoleWish wish{};
    if (platform::ReadHello(payload, wish))
      FUZZ_CHECK(payload.size() == 2 && (wish == platform::ConsoleWish::kConsole ||
                                         wish == platform::ConsoleWish::kStatusLine));
    platform::TextScreen::Shown shown;
    screen.CopyShown(shown);
    if (!platform::ApplyScreenUpdate(payload, screen)) {
      platform::TextScreen::Shown after;
      screen.CopyShown(after);
      FUZZ_CHECK(after.cells == shown.cells && after.cursor_column == shown.cursor_column &&
                 after.cursor_row == shown.cursor_row);
    }
    FUZZ_CHECK(screen.CursorColumn() >= 1 && screen.CursorColumn() <= 80);
    FUZZ_CHECK(screen.CursorRow() >= 1 && screen.CursorRow() <= 25);
  }
  return 0;
}
