// The system's process table, read in one call
// (NtQuerySystemInformation(SystemProcessInformation)), and its records read
// into process entries exactly as the toolhelp snapshot gives them. The one
// call costs a fraction of a snapshot walk; where it fails the caller walks
// the snapshot instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/pointer_width.h"
#include "system/processes.h"
#include "win/heap_block.h"
#include "win/status.h"

namespace qv::system {

// SYSTEM_PROCESS_INFORMATION as Windows of each pointer width fills it,
// field for field in fixed-width types, so that the same reader runs on
// every build (the Windows side checks the target's against the system's
// declaration). Each record is followed by its thread records and,
// somewhere in the block, its name.
template <core::PointerWidth W>
struct SystemProcessRecord;

template <>
struct SystemProcessRecord<core::PointerWidth::k32> {
  uint32_t next_entry_offset;  // bytes to the next record; 0 on the last
  uint32_t number_of_threads;
  uint8_t times_and_counts[48];  // working set, faults, cycles, creation, user and kernel time
  // The image name (UNICODE_STRING): counted in bytes, not terminated; its
  // characters lie in the same block, at this address.
  uint16_t image_name_length;
  uint16_t image_name_maximum_length;
  uint32_t image_name_buffer;
  int32_t base_priority;
  uint32_t unique_process_id;
  uint32_t inherited_from_unique_process_id;
  uint32_t handle_count;
  uint32_t session_id;
  uint32_t unique_process_key;
  uint8_t memory_and_io_counters[96];
};
static_assert(sizeof(SystemProcessRecord<core::PointerWidth::k32>) == 184,
              "32-bit SYSTEM_PROCESS_INFORMATION");

template <>
struct SystemProcessRecord<core::PointerWidth::k64> {
  uint32_t next_entry_offset;
  uint32_t number_of_threads;
  uint8_t times_and_counts[48];
  uint16_t image_name_length;
  uint16_t image_name_maximum_length;
  uint32_t image_name_padding;
  uint64_t image_name_buffer;
  int32_t base_priority;
  uint32_t base_priority_padding;
  uint64_t unique_process_id;  // handles: pointer-sized, ids fit 32 bits
  uint64_t inherited_from_unique_process_id;
  uint32_t handle_count;
  uint32_t session_id;
  uint64_t unique_process_key;
  uint8_t memory_and_io_counters[144];
};
static_assert(sizeof(SystemProcessRecord<core::PointerWidth::k64>) == 256,
              "64-bit SYSTEM_PROCESS_INFORMATION");

// SYSTEM_THREAD_INFORMATION: one per thread after its record.
template <core::PointerWidth W>
inline constexpr size_t kSystemThreadRecordSize = W == core::PointerWidth::k64 ? 80 : 64;

// The layout the add-on reads: its own build's.
using TargetProcessRecord = SystemProcessRecord<core::kTargetPointerWidth>;
inline constexpr size_t kTargetThreadRecordSize =
    kSystemThreadRecordSize<core::kTargetPointerWidth>;

// What the snapshot names the record without an image name (the idle process).
inline constexpr std::u16string_view kIdleProcessName = u"[System Process]";

// Calls visit for each record of a table of width W the system filled:
// `filled` bytes at `block`, which the system addressed as `block_address`
// (the name addresses are relative to it). Every record, next-entry offset
// and name is checked against the filled size before it is read; the walk
// ends at the last record or at the first one that does not lie wholly
// inside, which is not visited. Returns how many records were visited.
template <core::PointerWidth W>
size_t VisitProcessRecords(const uint8_t* block, size_t filled, uint64_t block_address,
                           const std::function<void(const ProcessEntry&)>& visit);
extern template size_t VisitProcessRecords<core::PointerWidth::k32>(
    const uint8_t*, size_t, uint64_t, const std::function<void(const ProcessEntry&)>&);
extern template size_t VisitProcessRecords<core::PointerWidth::k64>(
    const uint8_t*, size_t, uint64_t, const std::function<void(const ProcessEntry&)>&);

// The table query and the process heap its blocks come from.
class ProcessTableSource : public win::HeapApi {
 public:
  // NtQuerySystemInformation(SystemProcessInformation, buffer, length,
  // return_length); win::kStatusProcedureNotFound when the system has no such call.
  virtual int32_t QueryProcessTable(void* buffer, uint32_t length, uint32_t* return_length) = 0;
};

// Room for what may start between the size the system announced and the
// read: processes of 16 threads and a full name each.
constexpr size_t kTableSlackProcesses = 8;
constexpr size_t kTableSlackThreads = 16;
constexpr size_t kTableSlack =
    kTableSlackProcesses *
    (sizeof(TargetProcessRecord) + kTableSlackThreads * kTargetThreadRecordSize +
     ProcessEntry::kExeFileCapacity * sizeof(char16_t));
constexpr size_t kFirstTableSize = 64 * 1024;
constexpr size_t kTableSizeLimit = 64 * 1024 * 1024;
constexpr int kTableAttempts = 8;

// The block to try after a read of `tried` bytes was refused as too small
// and the system asked for `needed`: that plus an eighth and the slack
// (double what was tried when the system named no larger size); 0 past the
// limit.
size_t GrownTableSize(size_t tried, size_t needed) noexcept;

// The size the last read filled, so that the next one usually fits its first
// block. Only the first block's size depends on it; every read lists anew.
class ProcessTableSizeHint {
 public:
  size_t FirstBlockSize() const noexcept;
  void Record(size_t filled) noexcept { filled_.store(static_cast<uint32_t>(filled)); }

 private:
  std::atomic<uint32_t> filled_{0};
};

// Reads the table and visits its entries in table order. False when nothing
// was visited (the call is missing or failed, the table kept outgrowing its
// block, or its first record does not lie inside what was filled).
bool VisitProcessTable(ProcessTableSource& source, ProcessTableSizeHint& hint,
                       const std::function<void(const ProcessEntry&)>& visit);

// The process list for the searches: the table where it can be read, else
// the snapshot walk, whose statuses then stand (SnapshotFailed: neither could
// be read; FirstEntryFailed: the snapshot was taken but its first entry could
// not be read). Ok whenever the table was read.
ProcessOpStatus WalkProcessList(
    ProcessTableSource& source, ProcessTableSizeHint& hint,
    const std::function<ProcessOpStatus(const std::function<void(const ProcessEntry&)>&)>& snapshot,
    const std::function<void(const ProcessEntry&)>& visit);

}  // namespace qv::system
