// Code page 437, the PC's character set, as Unicode: what each byte of the
// text screen looks like, the low bytes 0x01-0x1F included (the PC shows them
// as the glyphs of its character ROM: smileys, card suits, arrows).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point of a CP437 byte; 0x00 shows as a blank and 0xFF as a
// no-break space, as on the PC's screen.
char32_t Cp437ToUnicode(uint8_t byte);
// The CP437 byte of a code point, if the code page has it (0x20-0x7E are
// ASCII, the rest are looked up; the low-byte glyphs are not given back).
std::optional<uint8_t> UnicodeToCp437(char32_t code_point);
// The UTF-8 form of CP437 text.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace platform
