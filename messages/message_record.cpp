#include "messages/message_record.h"

#include "core/record_codec.h"

MessageRecord DecodeMessageRecord(std::span<const uint8_t, kMessageRecordSize> bytes) {
  namespace f = message_field;
  MessageRecord r;
  r.Number = codec::GetU16(bytes, f::kNumber);
  r.Sender = codec::GetS16(bytes, f::kSender);
  r.Addressee = codec::GetS16(bytes, f::kAddressee);
  r.Subject = codec::GetString(bytes, f::kSubject, kSubjectCapacity);
  r.Secured = codec::GetU8(bytes, f::kSecured) != 0;
  r.Section = codec::GetU8(bytes, f::kSection);
  r.Deleted = codec::GetU8(bytes, f::kDeleted) != 0;
  r.ReplyMarker = codec::GetS16(bytes, f::kReplyMarker);
  r.Received = codec::GetU8(bytes, f::kReceived) != 0;
  return r;
}

MessageRecordBytes EncodeMessageRecord(const MessageRecord& record) {
  namespace f = message_field;
  MessageRecordBytes bytes{};
  codec::PutU16(bytes, f::kNumber, record.Number);
  codec::PutS16(bytes, f::kSender, record.Sender);
  codec::PutS16(bytes, f::kAddressee, record.Addressee);
  codec::PutString(bytes, f::kSubject, kSubjectCapacity, record.Subject);
  codec::PutU8(bytes, f::kSecured, record.Secured ? 1 : 0);
  codec::PutU8(bytes, f::kSection, record.Section);
  codec::PutU8(bytes, f::kDeleted, record.Deleted ? 1 : 0);
  codec::PutS16(bytes, f::kReplyMarker, record.ReplyMarker);
  codec::PutU8(bytes, f::kReceived, record.Received ? 1 : 0);
  return bytes;
}
