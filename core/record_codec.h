// Field-by-field encoding of the board's binary records: little-endian
// numbers at any offset and length-prefixed strings (one length byte, then
// the field's capacity in character bytes). Records are byte arrays whose
// sizes are pinned with static_assert where they are defined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace codec {

inline uint8_t GetU8(std::span<const uint8_t> rec, size_t at) {
  return rec[at];
}
inline uint16_t GetU16(std::span<const uint8_t> rec, size_t at) {
  return static_cast<uint16_t>(rec[at] | rec[at + 1] << 8);
}
inline int16_t GetS16(std::span<const uint8_t> rec, size_t at) {
  return static_cast<int16_t>(GetU16(rec, at));
}
inline uint32_t GetU32(std::span<const uint8_t> rec, size_t at) {
  return static_cast<uint32_t>(GetU16(rec, at)) | static_cast<uint32_t>(GetU16(rec, at + 2)) << 16;
}

inline void PutU8(std::span<uint8_t> rec, size_t at, uint8_t v) {
  rec[at] = v;
}
inline void PutU16(std::span<uint8_t> rec, size_t at, uint16_t v) {
  rec[at] = static_cast<uint8_t>(v & 0xFF);
  rec[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutS16(std::span<uint8_t> rec, size_t at, int16_t v) {
  PutU16(rec, at, static_cast<uint16_t>(v));
}
inline void PutU32(std::span<uint8_t> rec, size_t at, uint32_t v) {
  PutU16(rec, at, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(rec, at + 2, static_cast<uint16_t>(v >> 16));
}

// A string field of this capacity takes capacity + 1 bytes at `at`. A stored
// length above the capacity (a damaged record) reads as the capacity.
inline std::string GetString(std::span<const uint8_t> rec, size_t at, size_t capacity) {
  size_t len = rec[at];
  if (len > capacity) len = capacity;
  return std::string(reinterpret_cast<const char*>(rec.data() + at + 1), len);
}

// Writes the text cut to the capacity. Bytes past the text are left as they
// are: they carry no meaning and may hold older text.
inline void PutString(std::span<uint8_t> rec, size_t at, size_t capacity, std::string_view text) {
  const size_t len = text.size() < capacity ? text.size() : capacity;
  rec[at] = static_cast<uint8_t>(len);
  for (size_t i = 0; i < len; ++i)
    rec[at + 1 + i] = static_cast<uint8_t>(text[i]);
}

}  // namespace codec
