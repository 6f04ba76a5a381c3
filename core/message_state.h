// The message base's program-wide state: the in-memory index, the reader's
// flags that the call start resets, and the reply context of message entry.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kMessageRecordSize = 27;
inline constexpr std::string_view kMessageIndexName = "MESSAGES.BBS";  // in MESSDRV
inline constexpr int kMessageSlots = 200;
inline constexpr size_t kSubjectCapacity = 14;

struct MessageRecord {
  uint16_t Number = 0;
  int16_t Sender = 0;
  int16_t Addressee = 0;  // 0: a message to all callers
  std::string Subject;    // 14
  bool Secured = false;
  uint8_t Section = 0;
  bool Deleted = false;
  int16_t ReplyMarker = 0;  // above 0 once a reply has been stored
  bool Received = false;
  // The bytes the record was read from (zeros for a new one). It is written
  // back over them, each field only when it changed, so that a byte the board
  // did not mean to change (a damaged length, a flag of 2) stays as it was.
  std::array<uint8_t, kMessageRecordSize> Stored{};
  // Records are equal when their fields are; the stored bytes are not compared.
  bool operator==(const MessageRecord& other) const {
    return Number == other.Number && Sender == other.Sender && Addressee == other.Addressee &&
           Subject == other.Subject && Secured == other.Secured && Section == other.Section &&
           Deleted == other.Deleted && ReplyMarker == other.ReplyMarker &&
           Received == other.Received;
  }
};

struct MessageIndex {
  // Positions 1..count live in slots[1..count]; slot count + 1 is message
  // entry's work record. Slot 0 is unused.
  std::array<MessageRecord, kMessageSlots + 2> slots{};
  int count = 0;
  uint16_t NextNumber = 1;
  bool Dirty = false;
  // MESSAGES.BBS holds more records than the index takes: only the first
  // 200 were loaded, and the file is never written while this is set, since
  // every save would drop the records past the 200th for good.
  bool OverfullFile = false;
  // Bytes past the last whole record of MESSAGES.BBS (a broken tail),
  // written back after the records as they were.
  std::string Tail;
};

// Filled by the reader's Reply before message entry, cleared after it.
struct ReplyContext {
  bool ReplyMode = false;
  std::string ReplySubject;  // the thread's reply tag
  int RepliedPosition = 0;
  int16_t Addressee = 0;
  uint8_t Section = 0;
  bool UseSectionOnce = false;
  int StoredPosition = 0;  // 0: nothing stored
};

struct MessageBaseState {
  MessageIndex index;
  bool ClearBeforeHeader = true;
  bool ShowSenderLevel = false;
  bool MailboxMode = false;
  char LastReaderKey = ' ';  // a scan stops when it is Q
  ReplyContext reply;
  bool AbortEntry = false;
};
