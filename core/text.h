// Small text helpers shared by every part of the board.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// A whole number typed or stored as text: leading blanks, an optional sign,
// then one to nine decimal digits to the end. Anything else, trailing blanks
// included, is no number.
inline std::optional<long> WholeNumber(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  const bool negative = text[i] == '-';
  if (text[i] == '+' || text[i] == '-') ++i;
  const std::string_view digits = text.substr(i);
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

inline char Byte(uint8_t b) {
  return static_cast<char>(b);
}
inline uint8_t Code(char c) {
  return static_cast<uint8_t>(c);
}
