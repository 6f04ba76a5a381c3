// A caller's terminal as the line sees it: which character set it shows, the
// board's code page 437 as it is (BBS clients, PC terminals) or UTF-8 (every
// other terminal of today), chosen for each call, and the bytes of the call
// made to fit it both ways. Pure: the virtual modem feeds it what the caller
// and the board send and the time, and sends what it gives back.
//
// The choice, in this order:
//   1. the listener's setting (ORBI.CNF), when it names a character set;
//   2. the terminal type, when it is one the table knows (an SSH pty's,
//      known as the call arrives; telnet's TTYPE, asked for as the call
//      arrives and awaited for kTerminalTypeWait);
//   3. otherwise the cursor-position probe: the caller is sent a CR, the two
//      UTF-8 bytes of "é", a request for the cursor's position (ESC [ 6 n)
//      and a CR and an erase of the line. A UTF-8 terminal shows one
//      character, a CP437 one two, so the column it answers tells them apart;
//      the answer is taken out of what the caller sends;
//   4. CP437, when no answer has come within kProbeWait: the board's own
//      bytes, as a terminal that answers nothing is most likely a PC's.
// Until the choice is made the board's bytes and the caller's wait here.
//
// The board's bytes: a screen clear (ESC [ 2 J) is followed by a cursor home
// (ESC [ H), since ANSI.SYS homes the cursor with it and other terminals do
// not. For UTF-8 each byte becomes its character from the console's table
// (platform/console/cp437.h), control bytes included (the PC shows them as
// glyphs: smileys, arrows, card suits; a terminal would act on them, SO even
// switching its character set), except those a terminal must act on as the
// PC does: NUL, BEL, BS, TAB, LF, CR, ESC and DEL stay, and FF clears the
// screen and homes the cursor, as the console's driver does. Escape
// sequences are ASCII and pass as they are.
//
// The caller's bytes: for UTF-8 each character becomes its CP437 byte, and
// one the code page lacks is dropped (cp437.h's Utf8ToCp437).
//
// A listener that shows the board's bytes itself (the web page) gets them as
// they are, both ways, and no probe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console/cp437.h"

namespace platform {

// The character set of a listener's callers: chosen for each call, or the
// one the sysop set.
enum class CallerCharset : uint8_t { kChosen, kCp437, kUtf8 };

// The character set a terminal type says (case aside), or nothing when the
// type says nothing ("", "unknown", "dumb", "vt100": probed).
std::optional<CallerCharset> CharsetOfTerminalType(std::string_view type);

// The probe and what the column of the terminal's answer shows.
inline constexpr std::string_view kCharsetProbe = "\r\xC3\xA9\x1b[6n\r\x1b[K";
std::optional<CallerCharset> CharsetOfProbeColumn(int column);

// Finds a cursor-position report (ESC [ row ; column R) in the caller's
// bytes and takes it out; what might begin one is held until the next bytes
// tell.
class ProbeAnswer {
 public:
  // Appends the bytes to out without the report; the column once one came.
  std::optional<int> Take(std::string_view bytes, std::string& out);
  // Gives back what is held.
  void Release(std::string& out);

 private:
  std::string held_;
};

// What the line knows of a caller as the call arrives.
struct CallerFacts {
  CallerCharset setting = CallerCharset::kChosen;
  bool telnet = false;        // its terminal type is asked for (TTYPE)
  std::string terminal_type;  // already known (an SSH pty's)
  bool as_is = false;         // the listener shows the board's bytes itself
};

class CallerTerminal {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kTerminalTypeWait = std::chrono::milliseconds(500);
  static constexpr auto kProbeWait = std::chrono::milliseconds(1000);
  // The caller's bytes kept while the choice is open; more are dropped.
  static constexpr size_t kHeldInputLimit = 4096;

  // What an event gives: bytes for the caller's terminal (before telnet's
  // encoding) and for the board (CP437).
  struct Out {
    std::string to_caller;
    std::string to_board;
  };

  // A call begins (the probe may go at once).
  CallerTerminal(const CallerFacts& facts, Clock::time_point now, Out& out);

  // Telnet's answer to the terminal-type question: the name, or empty when
  // the caller will not say.
  void TerminalType(std::string_view type, Clock::time_point now, Out& out);
  // Time has passed: the probe goes, or the choice falls to CP437.
  void Tick(Clock::time_point now, Out& out);
  // When Tick has something to do next (Clock::time_point::max() for never).
  Clock::time_point Deadline() const { return deadline_; }

  // The caller's bytes, after the line's own decoding (telnet).
  void FromCaller(std::string_view bytes, Out& out);
  // The board's bytes for the caller.
  void FromBoard(std::string_view bytes, Out& out);
  // The call is answered: what the caller sent before is no key for the board.
  void Answered() { held_input_.clear(); }

  bool Chosen() const { return stage_ == Stage::kChosen; }
  // The character set chosen (CP437 until then).
  CallerCharset Charset() const { return charset_; }
  // The board's bytes waiting for the choice.
  size_t HeldOutput() const { return held_output_.size(); }

 private:
  enum class Stage : uint8_t { kAwaitingType, kProbing, kChosen };

  void Probe(Clock::time_point now, Out& out);
  void Choose(CallerCharset charset, Out& out);
  void Encode(std::string_view bytes, std::string& out);
  void Decode(std::string_view bytes, std::string& out);

  Stage stage_ = Stage::kChosen;
  CallerCharset charset_ = CallerCharset::kCp437;
  bool as_is_ = false;
  Clock::time_point deadline_ = Clock::time_point::max();
  ProbeAnswer answer_;
  std::string held_output_;
  std::string held_input_;
  Utf8ToCp437 decoder_;
  uint8_t clear_matched_ = 0;  // how much of ESC [ 2 J the last bytes ended with
};

}  // namespace platform
