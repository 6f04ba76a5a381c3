// The message base's program-wide state: the in-memory index and the
// reader's flags that the call start resets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr size_t kMessageRecordSize = 27;
inline constexpr int kMessageSlots = 200;

struct MessageRecord {
  uint16_t Number = 0;
  int16_t Sender = 0;
  int16_t Addressee = 0;
  std::string Subject;  // 14
  bool Secured = false;
  uint8_t Section = 0;
  bool Deleted = false;
  int16_t ReplyMarker = 0;
  bool Received = false;
  bool operator==(const MessageRecord&) const = default;
};

struct MessageIndex {
  // Positions 1..count live in slots[1..count]; slot count + 1 is message
  // entry's work record. Slot 0 is unused.
  std::array<MessageRecord, kMessageSlots + 2> slots{};
  int count = 0;
  uint16_t NextNumber = 1;
  bool Dirty = false;
};

struct MessageBaseState {
  MessageIndex index;
  bool ClearBeforeHeader = true;
  bool ShowSenderLevel = false;
  bool MailboxMode = false;
};
