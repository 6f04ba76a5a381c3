#include "core/user_index.h"

#include <bit>

#include "core/record_codec.h"
#include "core/user_records.h"

namespace {

constexpr size_t kFirstBuckets = 64;

// FNV-1a over the name's stored characters (a damaged length byte reads as
// the field's capacity, as the name's decoding reads it).
uint32_t NameHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (const char c : name) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

uint32_t StoredNameHash(std::span<const uint8_t> record) {
  size_t length = record[user_field::kName];
  if (length > 26) length = 26;
  return NameHash({reinterpret_cast<const char*>(record.data() + user_field::kName + 1), length});
}

bool IsInactive(const UserIndex& index, uint32_t i) {
  return (index.inactive[i / 64] >> (i % 64) & 1) != 0;
}

void SetInactive(UserIndex& index, uint32_t i, bool inactive) {
  const uint64_t bit = uint64_t{1} << (i % 64);
  if (inactive) {
    index.inactive[i / 64] |= bit;
  } else {
    index.inactive[i / 64] &= ~bit;
  }
}

uint16_t& BucketOf(UserIndex& index, uint32_t hash) {
  return index.heads[hash & (index.heads.size() - 1)];
}

// Positions are at most the last user number, so position i + 1 fits.
void Link(UserIndex& index, uint32_t i) {
  uint16_t& head = BucketOf(index, index.name_hash[i]);
  index.next[i] = head;
  head = static_cast<uint16_t>(i + 1);
}

void Unlink(UserIndex& index, uint32_t i) {
  uint16_t* link = &BucketOf(index, index.name_hash[i]);
  while (*link != i + 1)
    link = &index.next[*link - 1u];
  *link = index.next[i];
}

// One bucket for every record at most, so chains stay a record or two long.
void GrowBuckets(UserIndex& index) {
  index.heads.assign(std::max(kFirstBuckets, index.heads.size() * 2), 0);
  for (uint32_t i = 0; i < index.name_hash.size(); ++i)
    if (!IsInactive(index, i)) Link(index, i);
}

}  // namespace

void NoteUserRecord(UserIndex& index, uint32_t position, std::span<const uint8_t> record) {
  // An index not built is read from the file whole at the next search;
  // records past the last user number are never searched for.
  if (!index.built || position == 0 || position > kMaxUserNumber) return;
  const uint32_t i = position - 1;
  const uint32_t records = IndexedRecords(index);
  if (i > records) {
    ForgetUserIndex(index);
    return;
  }
  if (i == records) {
    index.name_hash.push_back(0);
    index.next.push_back(0);
    if (i % 64 == 0) index.inactive.push_back(0);
    SetInactive(index, i, true);  // in no chain yet
    if (index.name_hash.size() > index.heads.size()) GrowBuckets(index);
  } else if (!IsInactive(index, i)) {
    Unlink(index, i);
  }
  const bool active = codec::GetU8(record, user_field::kActive) != 0;
  SetInactive(index, i, !active);
  index.name_hash[i] = active ? StoredNameHash(record) : 0;
  index.next[i] = 0;
  if (active) Link(index, i);
}

void ForgetUserIndex(UserIndex& index) {
  index.built = false;
  index.seen = {};
  index.name_hash.clear();
  index.next.clear();
  index.heads.clear();
  index.inactive.clear();
}

uint32_t IndexedRecords(const UserIndex& index) {
  return static_cast<uint32_t>(index.name_hash.size());
}

uint32_t NextPositionNamed(const UserIndex& index, std::string_view name, uint32_t after) {
  if (index.heads.empty()) return 0;
  const uint32_t hash = NameHash(name);
  uint32_t lowest = 0;
  for (uint32_t p = index.heads[hash & (index.heads.size() - 1)]; p != 0; p = index.next[p - 1]) {
    if (p > after && index.name_hash[p - 1] == hash && (lowest == 0 || p < lowest)) lowest = p;
  }
  return lowest;
}

uint32_t FirstInactivePosition(const UserIndex& index) {
  for (size_t w = 0; w < index.inactive.size(); ++w) {
    if (index.inactive[w] == 0) continue;
    const uint32_t i = static_cast<uint32_t>(w * 64 + std::countr_zero(index.inactive[w]));
    return i < IndexedRecords(index) ? i + 1 : 0;
  }
  return 0;
}

bool IndexAgrees(const UserIndex& index, uint32_t position, std::span<const uint8_t> record) {
  if (position == 0 || position > IndexedRecords(index)) return false;
  const uint32_t i = position - 1;
  const bool active = codec::GetU8(record, user_field::kActive) != 0;
  if (active == IsInactive(index, i)) return false;
  return !active || index.name_hash[i] == StoredNameHash(record);
}
