// The 27-byte record of MESSAGES.BBS, encoded and decoded field by field.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/message_state.h"

using MessageRecordBytes = std::array<uint8_t, kMessageRecordSize>;

// Field offsets of the stored record.
namespace message_field {
inline constexpr size_t kNumber = 0;
inline constexpr size_t kSender = 2;
inline constexpr size_t kAddressee = 4;
inline constexpr size_t kSubject = 6;  // length byte, then 14 characters
inline constexpr size_t kSecured = 21;
inline constexpr size_t kSection = 22;
inline constexpr size_t kDeleted = 23;
inline constexpr size_t kReplyMarker = 24;
inline constexpr size_t kReceived = 26;
inline constexpr size_t kEnd = 27;
}  // namespace message_field
static_assert(message_field::kSubject + 1 + kSubjectCapacity == message_field::kSecured);
static_assert(message_field::kEnd == kMessageRecordSize);

MessageRecord DecodeMessageRecord(std::span<const uint8_t, kMessageRecordSize> bytes);
// The record written over its Stored bytes, each field only when it differs
// from what they hold: a record read and written unchanged keeps every byte,
// and the subject bytes past its length keep what they held (0 for a new one).
MessageRecordBytes EncodeMessageRecord(const MessageRecord& record);
