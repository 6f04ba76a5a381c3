// The PC's sixteen text colours as its VGA shows them (0xRRGGBB), by PC
// colour number: black, blue, green, cyan, red, magenta, brown, light grey,
// then the bright eight. The web page's terminal (web/orbinex.js) has these
// colours by ANSI number (through kAnsiToPc, ansi_driver.h), so a caller's
// browser shows the board's colours as a PC screen does; the browser's test
// holds the page to this table.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t kPcPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace platform
