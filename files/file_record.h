// The 18-byte record of FILES.BBS, encoded and decoded field by field.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/file_state.h"

using FileEntryBytes = std::array<uint8_t, kFileEntrySize>;

// Field offsets of the stored record.
namespace file_field {
inline constexpr size_t kName = 0;  // length byte, then 14 characters
inline constexpr size_t kSection = 15;
inline constexpr size_t kAccessCount = 16;
inline constexpr size_t kEnd = 18;
}  // namespace file_field
static_assert(file_field::kName + 1 + kFileNameCapacity == file_field::kSection);
static_assert(file_field::kEnd == kFileEntrySize);

// The entry's fields, with the bytes kept in Stored.
FileEntry DecodeFileEntry(std::span<const uint8_t, kFileEntrySize> bytes);
// The entry's fields written over its Stored bytes: the name bytes past its
// length keep what they held.
FileEntryBytes EncodeFileEntry(const FileEntry& entry);
