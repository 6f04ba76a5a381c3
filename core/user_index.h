// The user file's index, kept in memory for the whole run: for every record a
// user number can name, whether it is active and a hash of its name, the
// active ones chained by that hash. A search by name reads only the records
// that may bear the name, and the first inactive record is found without
// reading any.
//
// The index is a guide, never the truth: every record it points to is read
// and compared before it counts. It is kept exact by one rule: every write of
// a record tells it (NoteUserRecord), whoever writes. The user file's own
// procedures (core/user_records.h) do so for every record they write and
// compare the file's identity with the one they last saw before each search,
// so a file changed or replaced behind the board's back (another program,
// a copy put back between calls) is read again.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dos/dos_file.h"

struct UserIndex {
  bool built = false;
  platform::FileIdentity seen;  // the file as the index last knew it
  // Per record, position - 1: the hash of its name while it is active, and
  // the next active position in its bucket's chain, 0 at the end (positions
  // are user numbers, 16 bits): 6 bytes a record, 2 a bucket, a bucket for
  // every record at most.
  std::vector<uint32_t> name_hash;
  std::vector<uint16_t> next;
  std::vector<uint16_t> heads;     // per bucket: the first position, 0 for none
  std::vector<uint64_t> inactive;  // a bit per record: its active byte is 0
};

// The one update: the record at this position (1-based) now holds these 152
// bytes. A position past the last one known must be the next one (a record
// appended); one further on, or past the last user number, forgets the index
// (read again at the next search).
void NoteUserRecord(UserIndex& index, uint32_t position, std::span<const uint8_t> record);
// Empties the index, keeping its memory for the next build.
void ForgetUserIndex(UserIndex& index);
// The records the index holds.
uint32_t IndexedRecords(const UserIndex& index);
// The lowest active position above `after` whose name may be `name` (its
// hash is the name's), 0 for none.
uint32_t NextPositionNamed(const UserIndex& index, std::string_view name, uint32_t after);
// The lowest position whose record is inactive, 0 for none.
uint32_t FirstInactivePosition(const UserIndex& index);
// Whether the index holds these bytes for the position: a record read back
// that disagrees shows the index no longer knows the file.
bool IndexAgrees(const UserIndex& index, uint32_t position, std::span<const uint8_t> record);
