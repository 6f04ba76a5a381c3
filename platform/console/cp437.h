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
// The UTF-8 form of a CP437 byte (one to three bytes), from a table made once.
std::string_view Cp437Utf8(uint8_t byte);
// The UTF-8 form of CP437 text.
std::string Cp437ToUtf8(std::string_view text);

// UTF-8 read as CP437, a stream at a time: ASCII stays, each other character
// the code page has becomes its byte, and one it lacks, a broken character
// or a byte no UTF-8 has is dropped (never passed on as stray bytes). A
// character split between two calls is carried over.
class Utf8ToCp437 {
 public:
  void Decode(std::string_view utf8, std::string& out);

 private:
  char32_t code_point_ = 0;
  uint8_t left_ = 0;  // continuation bytes still to come
};

}  // namespace platform
