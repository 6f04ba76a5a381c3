#include "platform/lines/web_terminal.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/ascii.h"
#include "platform/console/cp437.h"

namespace platform {

namespace {

using ascii::kEscape;

constexpr std::string_view kClearAndHome = "\x1b[2J\x1b[H";

struct KeySequence {
  std::string_view name;  // the sequence's final byte, or its number for "~"
  std::string_view pc;
};

// xterm.js's cursor and editing keys by final byte (ESC [ ... X or ESC O X).
constexpr std::array<KeySequence, 12> kFinalKeys = {{
    {"A", "\x1b[A"},
    {"B", "\x1b[B"},
    {"C", "\x1b[C"},
    {"D", "\x1b[D"},
    {"H", "\x1b[H"},
    {"F", "\x1b[K"},
    {"P", "\x1bOP"},
    {"Q", "\x1bOQ"},
    {"R", "\x1bOR"},
    {"S", "\x1bOS"},
    {"Z", "\x1b[Z"},
    {"E", ""},  // the keypad's 5 with Num Lock off: no key on a PC terminal
}};

// xterm.js's keys of the form ESC [ n ~ (or ESC [ n ; modifier ~).
constexpr std::array<KeySequence, 12> kTildeKeys = {{
    {"2", "\x1b[@"},
    {"3", "\x7f"},
    {"5", "\x1b[V"},
    {"6", "\x1b[U"},
    {"15", "\x1b[15~"},
    {"17", "\x1b[17~"},
    {"18", "\x1b[18~"},
    {"19", "\x1b[19~"},
    {"20", "\x1b[20~"},
    {"21", "\x1b[21~"},
    {"23", "\x1b[23~"},
    {"24", "\x1b[24~"},
}};

std::optional<std::string_view> Lookup(const auto& table, std::string_view name) {
  for (const KeySequence& key : table)
    if (key.name == name) return key.pc;
  return std::nullopt;
}

// The PC form of the sequence starting at pos (an ESC), and how long it is;
// nothing when it is not a sequence (a lone ESC, or ESC and a character: the
// Esc key and Alt with a key).
std::optional<std::string_view> PcKey(std::string_view keys, size_t pos, size_t& length) {
  if (pos + 2 > keys.size()) return std::nullopt;
  const char introducer = keys[pos + 1];
  if (introducer == 'O' && pos + 3 <= keys.size()) {
    length = 3;
    auto pc = Lookup(kFinalKeys, keys.substr(pos + 2, 1));
    return pc ? pc : keys.substr(pos, 3);
  }
  if (introducer != '[') return std::nullopt;
  size_t end = pos + 2;
  while (end < keys.size() && keys[end] >= 0x20 && keys[end] <= 0x3F)
    ++end;
  if (end == keys.size() || keys[end] < 0x40 || keys[end] > 0x7E) return std::nullopt;
  length = end + 1 - pos;
  const std::string_view params = keys.substr(pos + 2, end - pos - 2);
  // The first parameter names a "~" key; a second one is the modifier.
  const std::string_view first = params.substr(0, params.find(';'));
  std::optional<std::string_view> pc =
      keys[end] == '~' ? Lookup(kTildeKeys, first) : Lookup(kFinalKeys, keys.substr(end, 1));
  return pc ? pc : keys.substr(pos, length);
}

}  // namespace

void BoardToBrowser::Map(std::string_view board_bytes, std::string& out) {
  for (char c : board_bytes) {
    const auto byte = static_cast<uint8_t>(c);
    switch (reader_.Take(byte)) {
      case AnsiDriverReader::Event::kText:
        Text(byte, out);
        break;
      case AnsiDriverReader::Event::kSequence:
        Sequence(out);
        break;
      case AnsiDriverReader::Event::kNone:
        break;
    }
  }
  out += Cp437ToUtf8(glyphs_);
  glyphs_.clear();
}

void BoardToBrowser::Text(uint8_t c, std::string& out) {
  switch (c) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
      out += Cp437ToUtf8(glyphs_);
      glyphs_.clear();
      if (c == 12) {
        out += kClearAndHome;
      } else if (c != 0) {
        out.push_back(static_cast<char>(c));
      }
      return;
    default:
      glyphs_.push_back(static_cast<char>(c));
      return;
  }
}

void BoardToBrowser::Sequence(std::string& out) {
  out += Cp437ToUtf8(glyphs_);
  glyphs_.clear();
  const char final_byte = reader_.FinalByte();
  const std::string& params = reader_.Params();
  if (final_byte == 'm') {
    std::string kept;
    for (int p : ParseAnsiParams(params)) {
      if (!AnsiDriverKnowsRendition(p)) continue;
      if (!kept.empty()) kept.push_back(';');
      kept += std::to_string(p);
    }
    if (!kept.empty()) out.append("\x1b[").append(kept).append("m");
    return;
  }
  if (final_byte == 'J' || final_byte == 'K') {
    const int which = ParseAnsiParams(params).front();
    if (which > 2) return;  // the driver erases nothing for these
    out.append("\x1b[").append(std::to_string(which)).push_back(final_byte);
    if (final_byte == 'J' && which == 2) out += "\x1b[H";
    return;
  }
  out.push_back(kEscape);
  out.append("[").append(params).push_back(final_byte);
}

std::string BrowserKeysToBoard(std::string_view keys) {
  std::string out;
  Utf8ToCp437 text;
  size_t pos = 0;
  while (pos < keys.size()) {
    if (keys[pos] == kEscape) {
      size_t length = 0;
      if (const auto pc = PcKey(keys, pos, length)) {
        out += *pc;
        pos += length;
        continue;
      }
    }
    // Text up to the next ESC (this one, starting no sequence, among it).
    const size_t end = std::min(keys.find(kEscape, pos + 1), keys.size());
    const size_t start = out.size();
    text.Decode(keys.substr(pos, end - pos), out);
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '\x7f', '\x08');
    pos = end;
  }
  return out;
}

bool ZmodemStart::Split(std::string_view bytes, std::string& text, std::string& raw) {
  constexpr char kZdle = 0x18;
  std::string data = std::move(held_);
  held_.clear();
  data.append(bytes);
  // The k-th byte before data[i], the bytes already passed to text counted.
  const auto before = [&](size_t i, size_t k) { return i >= k ? data[i - k] : before_[2 + i - k]; };
  size_t passed = data.size();
  bool started = false;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != kZdle || before(i, 1) != '*' || before(i, 2) != '*') continue;
    const std::string_view rest = std::string_view(data).substr(i + 1);
    if (rest.starts_with("B0")) {
      started = true;
      passed = i >= 2 ? i - 2 : 0;
      raw = "**";
      raw.append(data, i);
      break;
    }
    if (rest.empty() || rest == "B") {
      // The stars wait with it, where this block holds them.
      passed = i >= 2 ? i - 2 : 0;
      held_ = data.substr(passed);
      break;
    }
  }
  text.append(data, 0, passed);
  if (started) {
    before_[0] = before_[1] = 0;
  } else if (passed >= 2) {
    before_[0] = data[passed - 2];
    before_[1] = data[passed - 1];
  } else if (passed == 1) {
    before_[0] = before_[1];
    before_[1] = data[0];
  }
  return started;
}

}  // namespace platform
