/*
 * Converts message records between their stored bytes and their fields. Decoding parses the fields
 * and also keeps the raw bytes inside the record. Encoding parses those kept bytes again with the
 * same helper and takes the result as the baseline that decides which fields are put.
 */
#include "messages/message_record.h"

#include <algorithm>

#include "core/record_codec.h"

namespace {

// Stored is left zeroed here; the decoder fills it afterwards, and the encoder needs only the
// fields.
MessageRecord FieldsOf(std::span<const uint8_t, kMessageRecordSize> bytes) {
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

}  // namespace

MessageRecord DecodeMessageRecord(std::span<const uint8_t, kMessageRecordSize> bytes) {
  MessageRecord r = FieldsOf(bytes);
  std::copy(bytes.begin(), bytes.end(), r.Stored.begin());
  return r;
}

MessageRecordBytes EncodeMessageRecord(const MessageRecord& record) {
  namespace f = message_field;
  MessageRecordBytes bytes = record.Stored;
  // The comparison is between decoded values, not bytes. A Secured byte of 2 decodes to true, so a
  // record still holding true puts nothing and the 2 survives, while a change to false writes 0.
  const MessageRecord stored = FieldsOf(bytes);
  if (record.Number != stored.Number) codec::PutU16(bytes, f::kNumber, record.Number);
  if (record.Sender != stored.Sender) codec::PutS16(bytes, f::kSender, record.Sender);
  if (record.Addressee != stored.Addressee) codec::PutS16(bytes, f::kAddressee, record.Addressee);
  if (record.Subject != stored.Subject)
    codec::PutString(bytes, f::kSubject, kSubjectCapacity, record.Subject);
  if (record.Secured != stored.Secured) codec::PutU8(bytes, f::kSecured, record.Secured ? 1 : 0);
  if (record.Section != stored.Section) codec::PutU8(bytes, f::kSection, record.Section);
  if (record.Deleted != stored.Deleted) codec::PutU8(bytes, f::kDeleted, record.Deleted ? 1 : 0);
  if (record.ReplyMarker != stored.ReplyMarker)
    codec::PutS16(bytes, f::kReplyMarker, record.ReplyMarker);
  if (record.Received != stored.Received)
    codec::PutU8(bytes, f::kReceived, record.Received ? 1 : 0);
  return bytes;
}
