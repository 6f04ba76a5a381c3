/*
 * Finds out which character set a caller's terminal shows and converts the traffic between caller
 * and board to suit. A setting or known terminal type decides at once; otherwise a telnet caller
 * is given time to name its type, and failing that a probe is sent whose cursor report tells the
 * sets apart. Until then, input and output are held, and Choose lets them go through Decode and
 * Encode. Tick has to be called as time passes, or a silent caller would stay in a waiting stage.
 */
#include "platform/lines/caller_terminal.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ascii.h"

namespace platform {

namespace {

using ascii::kEscape;

constexpr std::string_view kClear = "\x1b[2J";
// Encode adds this after each kClear, because terminals differ on whether a clear also moves the
// cursor to the top left.
constexpr std::string_view kHome = "\x1b[H";

struct TypeEntry {
  std::string_view name;
  bool prefix;  // the name begins the type ("xterm" for "xterm-256color")
  CallerCharset charset;
};

// Terminal types as clients send them (TTYPE, TERM), lower case.
constexpr std::array<TypeEntry, 37> kTerminalTypes = {{
    // BBS clients and PC terminals: code page 437.
    {"ansi", false, CallerCharset::kCp437},
    {"ansi-", true, CallerCharset::kCp437},
    {"ansi.sys", true, CallerCharset::kCp437},
    {"pcansi", true, CallerCharset::kCp437},
    {"pc-ansi", true, CallerCharset::kCp437},
    {"scoansi", true, CallerCharset::kCp437},
    {"cons25", true, CallerCharset::kCp437},
    {"vtnt", false, CallerCharset::kCp437},
    {"syncterm", true, CallerCharset::kCp437},
    {"netrunner", true, CallerCharset::kCp437},
    {"mtelnet", true, CallerCharset::kCp437},
    {"qodem", true, CallerCharset::kCp437},
    {"cterm", true, CallerCharset::kCp437},
    {"icyterm", true, CallerCharset::kCp437},
    {"magiterm", true, CallerCharset::kCp437},
    {"ftelnet", true, CallerCharset::kCp437},
    // The terminals of today's systems: UTF-8.
    {"xterm", true, CallerCharset::kUtf8},
    {"screen", true, CallerCharset::kUtf8},
    {"tmux", true, CallerCharset::kUtf8},
    {"rxvt", true, CallerCharset::kUtf8},
    {"putty", true, CallerCharset::kUtf8},
    {"linux", true, CallerCharset::kUtf8},
    {"konsole", true, CallerCharset::kUtf8},
    {"gnome", true, CallerCharset::kUtf8},
    {"vte", true, CallerCharset::kUtf8},
    {"alacritty", true, CallerCharset::kUtf8},
    {"kitty", true, CallerCharset::kUtf8},
    {"foot", true, CallerCharset::kUtf8},
    {"wezterm", true, CallerCharset::kUtf8},
    {"iterm", true, CallerCharset::kUtf8},
    {"mintty", true, CallerCharset::kUtf8},
    {"contour", true, CallerCharset::kUtf8},
    {"ms-terminal", true, CallerCharset::kUtf8},
    {"cygwin", true, CallerCharset::kUtf8},
    {"eterm", true, CallerCharset::kUtf8},
    {"st", false, CallerCharset::kUtf8},
    {"st-", true, CallerCharset::kUtf8},
}};

// What a UTF-8 terminal gets for each byte: empty for a byte that goes as
// it is.
struct Utf8Output {
  std::array<std::string_view, 256> form{};
  Utf8Output() {
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<uint8_t>(b);
      // Bytes the terminal must act on, such as BEL, BS, LF, CR and ESC, keep an empty form and go
      // out unchanged. The other control bytes, and those above 0x7E, are replaced by their
      // character's UTF-8 form.
      const bool acted_on = byte == 0 || byte == 7 || byte == 8 || byte == 9 || byte == 10 ||
                            byte == 13 || byte == 0x1B || byte == 0x7F;
      if (byte == 12) {
        // Form feed becomes a clear and a home here, so Encode's search for kClear does not see it
        // and adds no second home.
        form[byte] = "\x1b[2J\x1b[H";
      } else if (!acted_on && (byte < 0x20 || byte > 0x7E)) {
        form[byte] = Cp437Utf8(byte);
      }
    }
  }
};

// Built on the first call and shared by all terminals afterwards; it is only read, so sharing
// needs no lock.
const Utf8Output& Utf8Forms() {
  static const Utf8Output forms;
  return forms;
}

}  // namespace

std::optional<CallerCharset> CharsetOfTerminalType(std::string_view type) {
  // The type comes from the caller, so only its first 64 characters are copied; that is longer
  // than any name in the table.
  std::string lower(type.substr(0, 64));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const TypeEntry& entry : kTerminalTypes) {
    // Exact entries keep short names from catching too much: "ansi-bbs" matches by the prefix
    // "ansi-", while "ansible" matches nothing.
    if (entry.prefix ? lower.starts_with(entry.name) : lower == entry.name) return entry.charset;
  }
  return std::nullopt;
}

std::optional<CallerCharset> CharsetOfProbeColumn(int column) {
  // The probe starts in column 1: "é" is one column in UTF-8, two bytes
  // shown as two characters in a CP437 (or any one-byte) character set.
  if (column == 2) return CallerCharset::kUtf8;
  if (column == 3) return CallerCharset::kCp437;
  return std::nullopt;
}

// Takes the cursor report out of the caller's bytes and passes the others to out in their order. A
// report may be split over several calls, since held_ keeps the part seen so far. For ESC [ 1 ; 3
// R the result is 3, and none of those bytes reach out.
std::optional<int> ProbeAnswer::Take(std::string_view bytes, std::string& out) {
  std::optional<int> column;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // Once a column is found, the rest of this call's bytes pass straight through.
    if (column || (held_.empty() && c != kEscape)) {
      out.push_back(c);
      continue;
    }
    held_.push_back(c);
    // ESC [ (?) digits ; digits R, as far as it has come.
    const std::string_view h = held_;
    const size_t digits_at = h.size() > 2 && h[2] == '?' ? 3 : 2;
    // The length limit stops an endless run of digits from being held back for good.
    bool valid = h.size() <= 16 && h[0] == kEscape && (h.size() < 2 || h[1] == '[');
    size_t semicolons = 0;
    for (size_t k = digits_at; valid && k < h.size(); ++k) {
      const char d = h[k];
      const bool last = k + 1 == h.size();
      if (d == ';') {
        valid = ++semicolons == 1;
      } else if (d == 'R') {
        // Demands exactly one semicolon with a digit before the R, so ESC [ R, which is no
        // position, is passed on.
        valid = last && semicolons == 1 && h[k - 1] != ';';
      } else {
        valid = d >= '0' && d <= '9';
      }
    }
    if (valid && h.back() == 'R' && h.size() > digits_at) {
      column = std::atoi(held_.c_str() + held_.find(';') + 1);
      held_.clear();
    } else if (!valid) {
      // Not an answer: what was held goes on, and an ESC may begin one.
      held_.pop_back();
      out += held_;
      held_.clear();
      // An arrow key, ESC [ A, fails at the A: ESC [ has gone to out and the A follows, so the
      // board gets the key whole. An ESC is kept instead, as a report may start right there.
      if (c == kEscape) {
        held_.push_back(c);
      } else {
        out.push_back(c);
      }
    }
  }
  return column;
}

// Gives up on a half-seen report, so that a lone ESC typed by the caller is not lost.
void ProbeAnswer::Release(std::string& out) {
  out += held_;
  held_.clear();
}

CallerTerminal::CallerTerminal(const CallerFacts& facts, Clock::time_point now, Out& out) {
  as_is_ = facts.as_is;
  // as_is wins over the setting and takes the CP437 path, where Decode leaves input alone; Encode
  // checks as_is_ itself.
  if (facts.as_is || facts.setting != CallerCharset::kChosen) {
    charset_ = facts.setting == CallerCharset::kUtf8 && !facts.as_is ? CallerCharset::kUtf8
                                                                     : CallerCharset::kCp437;
    return;
  }
  if (const auto known = CharsetOfTerminalType(facts.terminal_type)) {
    charset_ = *known;
    return;
  }
  if (facts.telnet) {
    stage_ = Stage::kAwaitingType;
    deadline_ = now + kTerminalTypeWait;
    return;
  }
  Probe(now, out);
}

void CallerTerminal::TerminalType(std::string_view type, Clock::time_point now, Out& out) {
  // A type that comes after the wait has ended is ignored, because the probe is already under way
  // or the choice is made.
  if (stage_ != Stage::kAwaitingType) return;
  if (const auto known = CharsetOfTerminalType(type)) {
    Choose(*known, out);
  } else {
    Probe(now, out);
  }
}

void CallerTerminal::Tick(Clock::time_point now, Out& out) {
  if (now < deadline_) return;
  if (stage_ == Stage::kAwaitingType) {
    Probe(now, out);
  } else if (stage_ == Stage::kProbing) {
    // A terminal that does not answer the probe in time is treated as CP437.
    Choose(CallerCharset::kCp437, out);
  }
}

void CallerTerminal::Probe(Clock::time_point now, Out& out) {
  stage_ = Stage::kProbing;
  deadline_ = now + kProbeWait;
  // Goes straight to the caller, past held_output_, since the board's held text cannot be encoded
  // before the answer is in.
  out.to_caller += kCharsetProbe;
}

// charset_ must be set before the held bytes are converted, as Decode and Encode depend on it.
// Bytes still in answer_ arrived last, so they join the end of held_input_ before it is decoded.
void CallerTerminal::Choose(CallerCharset charset, Out& out) {
  stage_ = Stage::kChosen;
  charset_ = charset;
  // With no deadline left, Tick returns at once from now on.
  deadline_ = Clock::time_point::max();
  answer_.Release(held_input_);
  Decode(held_input_, out.to_board);
  held_input_.clear();
  held_input_.shrink_to_fit();
  Encode(held_output_, out.to_caller);
  held_output_.clear();
  held_output_.shrink_to_fit();
}

void CallerTerminal::FromCaller(std::string_view bytes, Out& out) {
  if (stage_ == Stage::kChosen) {
    Decode(bytes, out.to_board);
    return;
  }
  std::string rest;
  // The search for the answer sees every byte before the limit below applies, so a caller who
  // types a lot can lose input but not the answer.
  const std::optional<int> column = answer_.Take(bytes, rest);
  if (held_input_.size() < kHeldInputLimit)
    held_input_.append(rest, 0, kHeldInputLimit - held_input_.size());
  if (!column) return;
  // An answer that shows neither is no terminal of either kind: the board's own.
  Choose(CharsetOfProbeColumn(*column).value_or(CallerCharset::kCp437), out);
}

void CallerTerminal::FromBoard(std::string_view bytes, Out& out) {
  if (stage_ == Stage::kChosen) {
    Encode(bytes, out.to_caller);
  } else {
    held_output_.append(bytes);
  }
}

void CallerTerminal::Decode(std::string_view bytes, std::string& out) {
  if (charset_ == CallerCharset::kUtf8) {
    decoder_.Decode(bytes, out);
  } else {
    out.append(bytes);
  }
}

// Copies unchanged bytes in runs and breaks a run only to insert or replace something. In CP437, A
// ESC [ 2 J B goes out as A ESC [ 2 J, then kHome, then B. clear_matched_ outlives the call, so a
// clear split between two calls still gets its home.
void CallerTerminal::Encode(std::string_view bytes, std::string& out) {
  if (as_is_) {
    out.append(bytes);
    return;
  }
  const bool utf8 = charset_ == CallerCharset::kUtf8;
  const Utf8Output& forms = Utf8Forms();
  out.reserve(out.size() + bytes.size() + (utf8 ? bytes.size() / 2 : 0));
  size_t run = 0;  // where the bytes that go as they are began
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Skipping ahead is allowed only with no match in progress; otherwise the rest of a clear
    // begun earlier would be jumped over.
    if (!utf8 && clear_matched_ == 0) {
      // CP437 needs only the clears looked for.
      const void* esc = std::memchr(bytes.data() + i, kEscape, bytes.size() - i);
      // No ESC is left, so the append after the loop sends everything from run onward.
      if (esc == nullptr) break;
      i = static_cast<size_t>(static_cast<const char*>(esc) - bytes.data());
    }
    const char c = bytes[i];
    if (c == kClear[clear_matched_]) {
      if (++clear_matched_ == kClear.size()) {
        clear_matched_ = 0;
        out.append(bytes, run, i + 1 - run);
        out += kHome;
        run = i + 1;
        continue;
      }
    } else {
      // ESC stands only at the start of kClear, so after a mismatch the match can restart only at
      // this very byte.
      clear_matched_ = c == kEscape ? 1 : 0;
    }
    if (!utf8) continue;
    const std::string_view form = forms.form[static_cast<uint8_t>(c)];
    // The bytes of a clear all have empty forms, so the sequence stays whole within its run.
    if (form.empty()) continue;
    out.append(bytes, run, i - run);
    out += form;
    run = i + 1;
  }
  out.append(bytes, run, bytes.size() - run);
}

}  // namespace platform
