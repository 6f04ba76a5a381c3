// A small scanner over one line: sequences are recognised by their ECMA-48
// shape (ESC, then a CSI's parameters, intermediates and final byte, or a
// string up to its terminator) and kept only when a table allows them.
#include "core/stored_text.h"

#include <cstdint>

#include "platform/ascii.h"

namespace {

using ascii::kBell;
using ascii::kCancel;
using ascii::kEscape;
using ascii::kSubstitute;

// Controls that make a terminal answer (ENQ) or change its character set.
constexpr std::string_view kDroppedControls = "\x05\x0E\x0F";

// ESC followed by one of these is a string: OSC, DCS, APC, PM, SOS.
constexpr std::string_view kStringIntroducers = "]P_^X";
// ESC followed by one of these stays: cursor save and restore, index, next
// line, reverse index.
constexpr std::string_view kKeptEscapes = "78DEM";
// CSI final bytes that draw: cursor moves and positions, tabs, erasing,
// inserting and deleting, scrolling, colours, cursor save and restore.
constexpr std::string_view kKeptCsiFinals = "@ABCDEFGHIJKLMPSTXZ`adefmrsu";
// Private modes a text may set or reset: line wrap, cursor visibility, and
// bright backgrounds (iCE colour).
constexpr int kKeptPrivateModes[] = {7, 25, 33};

bool InRange(char c, uint8_t low, uint8_t high) {
  const auto u = static_cast<uint8_t>(c);
  return u >= low && u <= high;
}

// The numbers of a parameter text such as "7;25" all name kept modes.
bool AllKeptModes(std::string_view parameters) {
  int value = -1;
  for (size_t i = 0; i <= parameters.size(); ++i) {
    if (i == parameters.size() || parameters[i] == ';') {
      bool kept = false;
      for (int mode : kKeptPrivateModes)
        kept = kept || mode == value;
      if (!kept) return false;
      value = -1;
    } else if (parameters[i] >= '0' && parameters[i] <= '9') {
      value = (value < 0 ? 0 : value * 10) + (parameters[i] - '0');
      if (value > 9999) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Whether a whole CSI sequence may go out: its parameter bytes (a private
// marker "<=>?" first, if any), its intermediate bytes and its final byte.
bool KeptCsi(std::string_view parameters, std::string_view intermediates, char final_byte) {
  if (!intermediates.empty()) return false;
  const char marker = parameters.empty() ? 0 : parameters.front();
  const bool has_marker = marker == '<' || marker == '=' || marker == '>' || marker == '?';
  if (final_byte == 'h' || final_byte == 'l') {
    // The PC's screen modes (ESC[=7h and the like), and a few private ones.
    if (marker == '=') return true;
    return marker == '?' && AllKeptModes(parameters.substr(1));
  }
  return !has_marker && kKeptCsiFinals.find(final_byte) != std::string_view::npos;
}

// The end of a string that starts at `from` (after its introducer): just
// past its terminator (BEL, ESC \, CAN or SUB), or the end of the line.
size_t StringEnd(std::string_view line, size_t from) {
  for (size_t i = from; i < line.size(); ++i) {
    const char c = line[i];
    if (c == kBell || c == kCancel || c == kSubstitute) return i + 1;
    if (c == kEscape && i + 1 < line.size() && line[i + 1] == '\\') return i + 2;
  }
  return line.size();
}

}  // namespace

std::string SafeStoredLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (kDroppedControls.find(c) != std::string_view::npos) {
      ++i;
      continue;
    }
    if (c != kEscape) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= line.size()) break;  // a lone ESC at the end
    const char next = line[i + 1];
    if (next == '[') {
      size_t j = i + 2;
      const size_t parameters_at = j;
      while (j < line.size() && InRange(line[j], 0x30, 0x3F))
        ++j;
      const size_t intermediates_at = j;
      while (j < line.size() && InRange(line[j], 0x20, 0x2F))
        ++j;
      if (j >= line.size() || !InRange(line[j], 0x40, 0x7E)) {
        // Broken off: the sequence is dropped, and what stopped it is read
        // as text again.
        i = j;
        continue;
      }
      const std::string_view parameters =
          line.substr(parameters_at, intermediates_at - parameters_at);
      const std::string_view intermediates = line.substr(intermediates_at, j - intermediates_at);
      if (KeptCsi(parameters, intermediates, line[j])) out.append(line.substr(i, j + 1 - i));
      i = j + 1;
    } else if (kStringIntroducers.find(next) != std::string_view::npos) {
      i = StringEnd(line, i + 2);
    } else if (kKeptEscapes.find(next) != std::string_view::npos) {
      out.append(line.substr(i, 2));
      i += 2;
    } else {
      // Any other escape (a reset, an identification request, a keypad or
      // character set change) with its intermediate bytes and final byte.
      size_t j = i + 1;
      while (j < line.size() && InRange(line[j], 0x20, 0x2F))
        ++j;
      i = j < line.size() && InRange(line[j], 0x30, 0x7E) ? j + 1 : j;
    }
  }
  return out;
}
