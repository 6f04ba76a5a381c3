#include "files/file_record.h"

#include <algorithm>

#include "core/record_codec.h"

FileEntry DecodeFileEntry(std::span<const uint8_t, kFileEntrySize> bytes) {
  namespace f = file_field;
  FileEntry e;
  e.Name = codec::GetString(bytes, f::kName, kFileNameCapacity);
  e.Section = codec::GetU8(bytes, f::kSection);
  e.AccessCount = codec::GetS16(bytes, f::kAccessCount);
  std::copy(bytes.begin(), bytes.end(), e.Stored.begin());
  return e;
}

FileEntryBytes EncodeFileEntry(const FileEntry& entry) {
  namespace f = file_field;
  FileEntryBytes bytes = entry.Stored;
  // An unchanged name is not written again, so a stored length byte above the
  // capacity (a damaged record) stays as it was.
  if (codec::GetString(bytes, f::kName, kFileNameCapacity) != entry.Name)
    codec::PutString(bytes, f::kName, kFileNameCapacity, entry.Name);
  codec::PutU8(bytes, f::kSection, entry.Section);
  codec::PutS16(bytes, f::kAccessCount, entry.AccessCount);
  return bytes;
}
