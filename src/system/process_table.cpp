#include "system/process_table.h"

#include <algorithm>
#include <cstring>

namespace qv::system {

namespace {

// The entry the snapshot gives for a record: the id, parent, thread count and
// base priority, and the image name (`name_units` code units at `name`, any
// alignment, already checked to lie in the block) cut to
// ProcessEntry::kExeFileCapacity - 1 units and terminated; a record without
// a name gets kIdleProcessName. The fields the snapshot leaves 0 stay 0.
template <core::PointerWidth W>
ProcessEntry EntryFromRecord(const SystemProcessRecord<W>& record, const void* name,
                             size_t name_units) noexcept {
  ProcessEntry entry;
  entry.dwSize = sizeof(ProcessEntry);
  // Process ids are handle values, pointer-sized in the record; they fit 32 bits.
  entry.th32ProcessID = static_cast<uint32_t>(record.unique_process_id);
  entry.cntThreads = record.number_of_threads;
  entry.th32ParentProcessID = static_cast<uint32_t>(record.inherited_from_unique_process_id);
  entry.pcPriClassBase = record.base_priority;
  if (name_units == 0) {
    SetExeFileName(entry, kIdleProcessName);
    return entry;
  }
  // As the snapshot does: at most one unit less than the field, then the NUL
  // (the entry starts zero-filled).
  const size_t units = std::min(name_units, ProcessEntry::kExeFileCapacity - 1);
  std::memcpy(entry.szExeFile, name, units * sizeof(char16_t));
  return entry;
}

}  // namespace

template <core::PointerWidth W>
size_t VisitProcessRecords(const uint8_t* block, size_t filled, uint64_t block_address,
                           const std::function<void(const ProcessEntry&)>& visit) {
  using Record = SystemProcessRecord<W>;
  using Word = core::PointerWord<W>;
  if (!block) return 0;
  size_t visited = 0;
  size_t offset = 0;
  // Every step moves forward by at least a record, so the walk ends.
  while (filled - offset >= sizeof(Record)) {
    Record record;
    std::memcpy(&record, block + offset, sizeof record);
    const size_t name_units = record.image_name_length / sizeof(char16_t);
    const uint8_t* name = nullptr;
    if (name_units > 0) {
      // Unsigned difference in the layout's width: an address below the
      // block wraps far past its end.
      const uint64_t name_offset =
          static_cast<Word>(record.image_name_buffer - static_cast<Word>(block_address));
      if (name_offset > filled || name_units * sizeof(char16_t) > filled - name_offset) break;
      // Copied out with memcpy, so the characters need no alignment.
      name = block + name_offset;
    }
    visit(EntryFromRecord(record, name, name_units));
    ++visited;
    const size_t next = record.next_entry_offset;
    if (next == 0) break;
    if (next < sizeof(Record) || next > filled - offset) break;
    offset += next;
  }
  return visited;
}

template size_t VisitProcessRecords<core::PointerWidth::k32>(
    const uint8_t*, size_t, uint64_t, const std::function<void(const ProcessEntry&)>&);
template size_t VisitProcessRecords<core::PointerWidth::k64>(
    const uint8_t*, size_t, uint64_t, const std::function<void(const ProcessEntry&)>&);

size_t GrownTableSize(size_t tried, size_t needed) noexcept {
  const size_t base = needed > tried ? needed : (tried > kTableSizeLimit / 2 ? 0 : tried * 2);
  if (base == 0 || base > kTableSizeLimit) return 0;
  return std::min(base + base / 8 + kTableSlack, kTableSizeLimit);
}

size_t ProcessTableSizeHint::FirstBlockSize() const noexcept {
  const size_t filled = filled_.load();
  if (filled == 0) return kFirstTableSize;
  return std::min(filled + filled / 8 + kTableSlack, kTableSizeLimit);
}

bool VisitProcessTable(ProcessTableSource& source, ProcessTableSizeHint& hint,
                       const std::function<void(const ProcessEntry&)>& visit) {
  size_t size = hint.FirstBlockSize();
  for (int attempt = 0; attempt < kTableAttempts; ++attempt) {
    win::unique_heap_block block = win::unique_heap_block::Zeroed(source, size);
    if (!block) return false;
    uint32_t returned = 0;
    const int32_t status =
        source.QueryProcessTable(block.data(), static_cast<uint32_t>(size), &returned);
    if (status == win::kStatusInfoLengthMismatch) {
      size = GrownTableSize(size, returned);
      if (size == 0) return false;
      continue;
    }
    if (status < 0) return false;
    const size_t filled = std::min<size_t>(returned, size);
    hint.Record(filled);
    // The system wrote the names' addresses as it saw the block: its address
    // in this process, in the build's own layout.
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block.data()));
    return VisitProcessRecords<core::kTargetPointerWidth>(block.data(), filled, address, visit) > 0;
  }
  return false;
}

ProcessOpStatus WalkProcessList(
    ProcessTableSource& source, ProcessTableSizeHint& hint,
    const std::function<ProcessOpStatus(const std::function<void(const ProcessEntry&)>&)>& snapshot,
    const std::function<void(const ProcessEntry&)>& visit) {
  if (VisitProcessTable(source, hint, visit)) return ProcessOpStatus::Ok;
  return snapshot(visit);
}

}  // namespace qv::system
