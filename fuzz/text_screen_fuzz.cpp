// A caller's bytes on the sysop's screen: the console driver never crashes,
// the cursor stays on the screen, and whatever came before, a line end and a
// fresh sequence are understood again.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/console/text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::TextScreen screen;
  for (size_t i = 0; i < size; ++i) {
    screen.PutChar(data[i]);
    FUZZ_CHECK(screen.CursorColumn() >= 1 && screen.CursorColumn() <= 80);
    FUZZ_CHECK(screen.CursorRow() >= 1 && screen.CursorRow() <= 25);
  }
  screen.PutText("\r\n\x1b[1;1H\x1b[0;1;32mQ");
  FUZZ_CHECK(screen.ReadCell(1, 1).character == 'Q');
  FUZZ_CHECK(screen.ReadCell(1, 1).attribute == 0x0A);
  return 0;
}
