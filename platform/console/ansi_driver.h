// How the DOS ANSI console driver reads the bytes written to it, shared by
// everything that shows the board's output as a PC shows it: the local text
// screen (text_screen.h) and the browser's terminal (web_terminal.h).
//
// The reader is a small state machine (plain text, after ESC, inside a
// control sequence, inside a quoted string of a key redefinition). It hands
// back the bytes to show or act on and the control sequences the driver acts
// on; whatever the driver does not know is read to its end and dropped:
// two-byte escapes, mode settings (ESC [ = ..., ESC [ ? ...), key
// redefinitions with their quoted strings, and sequences of any other final
// byte. A control character or a high byte inside a sequence breaks it off
// and is then text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The final bytes of the sequences the driver acts on: cursor up, down,
// forward, back, position (H and f), erase display, erase line, graphic
// rendition, save and restore the cursor.
inline constexpr std::string_view kAnsiDriverFinals = "ABCDHfJKmsu";

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, white).
inline constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Whether the driver's graphic rendition knows the number: reset, bold,
// blink, reverse, concealed, the eight foregrounds and backgrounds.
constexpr bool AnsiDriverKnowsRendition(int p) {
  return p == 0 || p == 1 || p == 5 || p == 7 || p == 8 || (p >= 30 && p <= 37) ||
         (p >= 40 && p <= 47);
}

// The numbers of a parameter text "n;n;...": an empty place counts as 0.
std::vector<int> ParseAnsiParams(std::string_view text);

class AnsiDriverReader {
 public:
  enum class Event : uint8_t {
    kNone,      // the byte belongs to a sequence still being read, or dropped
    kText,      // the byte is shown or acted on as a plain character
    kSequence,  // a sequence the driver acts on ended: FinalByte, Params
  };

  Event Take(uint8_t c);
  // Between sequences: the next byte is text unless it is an ESC.
  bool InText() const { return state_ == State::kText; }
  char FinalByte() const { return final_byte_; }
  // The parameter bytes (digits and ';') of the sequence that just ended.
  const std::string& Params() const { return params_; }

 private:
  enum class State : uint8_t { kText, kEscape, kSequence, kQuoted };
  // Parameter bytes kept per sequence; enough for any real one.
  static constexpr size_t kMaxParamBytes = 64;
  // The longest quoted string of a key redefinition the driver reads through.
  static constexpr size_t kMaxQuotedBytes = 255;

  Event PlainByte(uint8_t c);

  State state_ = State::kText;
  // The parameter bytes of the sequence being read (bounded: a longer run is
  // still read to its end, only not kept).
  std::string params_;
  // The sequence is one the driver reads and drops whatever its final byte
  // (mode settings ESC [ = and ESC [ ?, quoted key redefinition strings).
  bool ignore_sequence_ = false;
  size_t quoted_length_ = 0;
  char final_byte_ = 0;
};

}  // namespace platform
