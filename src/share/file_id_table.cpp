/*
 * Implements FileIdTable as an open-addressing table with linear probing. Hash folds std::hash
 * into 32 bits, Home masks that with the table size, and both lookups and inserts walk forward
 * from the home slot until they reach an empty slot. Insert calls Reserve first, which keeps the
 * table at most half full, so every probe ends at an empty slot. Erase shifts later entries back
 * instead of leaving a marker in the freed slot.
 */
#include "share/file_id_table.h"

#include <functional>
#include <utility>

namespace corvane::share {

std::uint32_t FileIdTable::Hash(std::string_view file_id) {
  const std::size_t hash = std::hash<std::string_view>{}(file_id);
  // The high half of the hash is XORed into the low half so it still affects the 32 bits kept in
  // each slot.
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

bool FileIdTable::Holds(const Slot& slot, std::uint32_t hash, std::string_view file_id) {
  return slot.hash == hash && slot.folder->Files()[slot.index].FileId() == file_id;
}

void FileIdTable::Reserve(std::size_t count) {
  std::size_t capacity = 16;
  while (capacity < 2 * count) capacity *= 2;
  // The table never shrinks, and a request that fits leaves the current layout untouched.
  if (capacity <= slots_.size()) return;
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
  for (const Slot& slot : old) {
    if (!slot.folder) continue;
    // Home depends on the table size, so every slot is placed again, using its stored hash instead
    // of rehashing the FileID.
    std::size_t at = Home(slot.hash);
    while (slots_[at].folder) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = slot;
  }
}

std::size_t FileIdTable::FindIndex(std::string_view file_id, std::uint32_t hash) const {
  if (slots_.empty()) return slots_.size();
  for (std::size_t at = Home(hash);; at = (at + 1) & (slots_.size() - 1)) {
    // An empty slot ends the run, so the FileID is absent; the half-full rule ensures one is
    // always reached.
    if (!slots_[at].folder) return slots_.size();
    if (Holds(slots_[at], hash, file_id)) return at;
  }
}

FileIdTable::Slot* FileIdTable::Find(std::string_view file_id) {
  const std::size_t at = FindIndex(file_id, Hash(file_id));
  return at == slots_.size() ? nullptr : &slots_[at];
}

const FileIdTable::Slot* FileIdTable::Find(std::string_view file_id) const {
  const std::size_t at = FindIndex(file_id, Hash(file_id));
  return at == slots_.size() ? nullptr : &slots_[at];
}

bool FileIdTable::Insert(std::string_view file_id, TFiles* folder, std::size_t index) {
  return Insert(file_id, Hash(file_id), folder, index);
}

bool FileIdTable::Insert(std::string_view file_id, std::uint32_t hash, TFiles* folder,
                         std::size_t index) {
  Reserve(size_ + 1);
  std::size_t at = Home(hash);
  for (; slots_[at].folder; at = (at + 1) & (slots_.size() - 1))
    if (Holds(slots_[at], hash, file_id)) return false;
  slots_[at] = Slot{folder, static_cast<std::uint32_t>(index), hash};
  ++size_;
  return true;
}

void FileIdTable::Erase(Slot* slot) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t gap = static_cast<std::size_t>(slot - slots_.data());
  // Later slots of the same run move back into the gap unless that would put
  // them before their home slot; so no look-up ever meets a hole too early.
  for (std::size_t next = (gap + 1) & mask; slots_[next].folder; next = (next + 1) & mask) {
    const std::size_t home = Home(slots_[next].hash);
    // Tests whether home lies cyclically in (gap, next]. With 8 slots, gap 6, next 1 and home 7, 6
    // < 7 holds, so the entry stays where it is rather than moving before its home.
    const bool home_after_gap = gap <= next ? (gap < home && home <= next)
                                            : (gap < home || home <= next);
    if (home_after_gap) continue;
    slots_[gap] = slots_[next];
    gap = next;
  }
  slots_[gap] = Slot{};
  --size_;
}

}  // namespace corvane::share
