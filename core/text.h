// Small text helpers shared by every part of the board.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text cut to at most n characters (a string field's capacity).
inline std::string CutTo(std::string_view text, size_t n) {
  return std::string(text.substr(0, n));
}

// A number in decimal, cut to its first n characters (the board's fixed-width
// number fields show the leading digits of a longer number).
inline std::string DecimalCut(long value, size_t n) {
  return CutTo(std::to_string(value), n);
}

// Right-aligned in `width` columns (longer texts are left as they are).
inline std::string RightAlign(std::string_view text, size_t width) {
  std::string out;
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out += text;
  return out;
}

// The value of a run of decimal digits and nothing else (no sign, no
// blank); nullopt for anything else or a value past 32 bits.
inline std::optional<uint32_t> DigitsValue(std::string_view digits) {
  uint32_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// A whole number typed or stored as text: leading blanks, an optional sign,
// then one to nine decimal digits to the end. Anything else, trailing blanks
// included, is no number.
inline std::optional<long> WholeNumber(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 9) return std::nullopt;
  const std::optional<uint32_t> n = DigitsValue(text);
  if (!n) return std::nullopt;
  return negative ? -static_cast<long>(*n) : static_cast<long>(*n);
}

// The words of a text separated by blanks, none empty.
inline std::vector<std::string> BlankSeparatedWords(std::string_view text) {
  std::vector<std::string> words;
  for (size_t at = text.find_first_not_of(' '); at != std::string_view::npos;) {
    const size_t end = std::min(text.find(' ', at), text.size());
    words.emplace_back(text.substr(at, end - at));
    at = text.find_first_not_of(' ', end);
  }
  return words;
}

inline char Byte(uint8_t b) {
  return static_cast<char>(b);
}
inline uint8_t Code(char c) {
  return static_cast<uint8_t>(c);
}
