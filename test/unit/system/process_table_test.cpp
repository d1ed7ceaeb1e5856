#include "system/process_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "system/fake_processes.h"

namespace qv::system {
namespace {

using core::PointerWidth;

constexpr uint32_t kBase = 0x00400000;  // where the system saw the block, in these tables

struct Proc {
  std::u16string name;
  uint32_t pid;
  uint32_t threads = 2;
  uint32_t parent = 4;
  int32_t priority = 8;
  bool has_name = true;
};

// A table laid out as the system fills it: each record, its thread records,
// then its name's characters (unterminated), the next record 8-aligned after.
struct Table {
  std::vector<uint8_t> bytes;
  std::vector<size_t> record_offsets;
  std::vector<size_t> name_offsets;
};

// Laid out as Windows of width W fills it (the target's unless named).
template <PointerWidth W = core::kTargetPointerWidth>
Table Build(const std::vector<Proc>& procs, uint64_t base = kBase) {
  using Record = SystemProcessRecord<W>;
  Table t;
  for (size_t i = 0; i < procs.size(); ++i) {
    const Proc& p = procs[i];
    const size_t at = t.bytes.size();
    const size_t name_at = at + sizeof(Record) + p.threads * kSystemThreadRecordSize<W>;
    const size_t name_bytes = p.name.size() * sizeof(char16_t);
    const size_t end = (name_at + name_bytes + 7) / 8 * 8;
    t.bytes.resize(end, 0xEE);  // thread records and padding: bytes nobody reads
    Record r;
    std::memset(&r, 0, sizeof r);
    r.next_entry_offset = i + 1 < procs.size() ? static_cast<uint32_t>(end - at) : 0;
    r.number_of_threads = p.threads;
    r.image_name_length = p.has_name ? static_cast<uint16_t>(name_bytes) : 0;
    r.image_name_maximum_length = r.image_name_length;
    r.image_name_buffer = p.has_name ? static_cast<core::PointerWord<W>>(base + name_at) : 0;
    r.base_priority = p.priority;
    r.unique_process_id = p.pid;
    r.inherited_from_unique_process_id = p.parent;
    std::memcpy(&t.bytes[at], &r, sizeof r);
    if (name_bytes) std::memcpy(&t.bytes[name_at], p.name.data(), name_bytes);
    t.record_offsets.push_back(at);
    t.name_offsets.push_back(name_at);
  }
  return t;
}

template <PointerWidth W>
SystemProcessRecord<W> RecordAt(const Table& t, size_t i) {
  SystemProcessRecord<W> r;
  std::memcpy(&r, &t.bytes[t.record_offsets[i]], sizeof r);
  return r;
}
template <PointerWidth W>
void SetRecord(Table& t, size_t i, const SystemProcessRecord<W>& r) {
  std::memcpy(&t.bytes[t.record_offsets[i]], &r, sizeof r);
}

template <PointerWidth W>
std::vector<ProcessEntry> Visit(const Table& t, size_t filled, uint64_t base = kBase) {
  std::vector<ProcessEntry> seen;
  const size_t n = VisitProcessRecords<W>(t.bytes.data(), filled, base,
                                          [&](const ProcessEntry& e) { seen.push_back(e); });
  EXPECT_EQ(n, seen.size());
  return seen;
}

const std::u16string kName259 = std::u16string(255, u'n') + u".exe";

// Every walk of the records runs in both layouts: the add-on reads one per
// build, and a fixture of each width shows that neither reads the other's.
template <PointerWidth W>
struct Width {
  static constexpr PointerWidth kWidth = W;
};
template <typename T>
class VisitProcessRecordsIn : public ::testing::Test {};
using Widths = ::testing::Types<Width<PointerWidth::k32>, Width<PointerWidth::k64>>;
struct WidthName {
  template <typename T>
  static std::string GetName(int) {
    return T::kWidth == PointerWidth::k64 ? "64bit" : "32bit";
  }
};
TYPED_TEST_SUITE(VisitProcessRecordsIn, Widths, WidthName);

TYPED_TEST(VisitProcessRecordsIn, ReadsEveryRecordThatLiesInsideWhatWasFilled) {
  constexpr PointerWidth W = TypeParam::kWidth;
  struct Case {
    const char* what;
    std::vector<Proc> procs;
    void (*edit)(Table&);            // a change to the block the system filled, or none
    size_t (*filled)(const Table&);  // what the system says it filled; none: all of it
    std::vector<std::u16string> names;
    std::vector<uint32_t> pids;
  };
  const std::vector<Proc> three = {{u"System", 4}, {u"explorer.exe", 56}, {u"a.exe", 68}};
  const Case cases[] = {
      {"normal table",
       three,
       nullptr,
       nullptr,
       {u"System", u"explorer.exe", u"a.exe"},
       {4, 56, 68}},
      {"the idle process has no name: the snapshot's name for it",
       {{u"", 0, 1, 0, 0, false}, {u"System", 4}},
       nullptr,
       nullptr,
       {u"[System Process]", u"System"},
       {0, 4}},
      {"a name of exactly MAX_PATH - 1 is kept whole",
       {{kName259, 8}},
       nullptr,
       nullptr,
       {kName259},
       {8}},
      {"a name of MAX_PATH is cut to MAX_PATH - 1",
       {{kName259 + u"x", 8}},
       nullptr,
       nullptr,
       {kName259},
       {8}},
      {"a longer name is cut to MAX_PATH - 1",
       {{kName259 + std::u16string(300, u'y'), 8}, {u"b.exe", 12}},
       nullptr,
       nullptr,
       {kName259, u"b.exe"},
       {8, 12}},
      {"no threads, an odd byte count of the name",
       {{u"a.exe", 8, 0}},
       [](Table& t) {
         auto r = RecordAt<W>(t, 0);
         r.image_name_length += 1;
         SetRecord<W>(t, 0, r);
       },
       nullptr,
       {u"a.exe"},
       {8}},
      {"filled ends inside the second record",
       three,
       nullptr,
       [](const Table& t) { return t.record_offsets[1] + sizeof(SystemProcessRecord<W>) - 1; },
       {u"System"},
       {4}},
      {"filled ends inside the last name",
       three,
       nullptr,
       [](const Table& t) { return t.name_offsets[2] + 2 * 5 - 1; },
       {u"System", u"explorer.exe"},
       {4, 56}},
      {"the next-entry offset points past the end",
       three,
       [](Table& t) {
         auto r = RecordAt<W>(t, 1);
         r.next_entry_offset = static_cast<uint32_t>(t.bytes.size());
         SetRecord<W>(t, 1, r);
       },
       nullptr,
       {u"System", u"explorer.exe"},
       {4, 56}},
      {"a next-entry offset that wraps back to the start (a loop)",
       three,
       [](Table& t) {
         auto r = RecordAt<W>(t, 1);
         r.next_entry_offset = static_cast<uint32_t>(0u - t.record_offsets[1]);
         SetRecord<W>(t, 1, r);
       },
       nullptr,
       {u"System", u"explorer.exe"},
       {4, 56}},
      {"a well-formed record overlapping the one before it",
       three,
       [](Table& t) {
         // The second record's header copied 8 bytes into the first: the
         // first names a next record inside itself, and reads (shifted) as a
         // nameless record whose id is what lies 8 bytes before the id: the
         // second name's address (32-bit) or its base priority (64-bit).
         auto second = RecordAt<W>(t, 1);
         second.next_entry_offset = 0;
         std::memcpy(&t.bytes[8], &second, sizeof second);
         const uint32_t next = 8;
         std::memcpy(&t.bytes[0], &next, sizeof next);
       },
       nullptr,
       {u"[System Process]"},
       // 32-bit: 328 for the first record, 184 + 2 * 64 into the second
       {W == PointerWidth::k64 ? 8u : kBase + 640}},
      {"a next-entry offset shorter than a record",
       three,
       [](Table& t) {
         auto r = RecordAt<W>(t, 0);
         r.next_entry_offset = 8;
         SetRecord<W>(t, 0, r);
       },
       nullptr,
       {u"System"},
       {4}},
      {"a name whose address lies below the block",
       three,
       [](Table& t) {
         auto r = RecordAt<W>(t, 1);
         r.image_name_buffer = kBase - 2;
         SetRecord<W>(t, 1, r);
       },
       nullptr,
       {u"System"},
       {4}},
      {"a name that runs past the end",
       three,
       [](Table& t) {
         auto r = RecordAt<W>(t, 2);
         r.image_name_length = 0xFFFE;
         SetRecord<W>(t, 2, r);
       },
       nullptr,
       {u"System", u"explorer.exe"},
       {4, 56}},
      {"a first record that does not fit",
       three,
       nullptr,
       [](const Table&) { return sizeof(SystemProcessRecord<W>) - 1; },
       {},
       {}},
      {"nothing filled", three, nullptr, [](const Table&) { return size_t{0}; }, {}, {}},
  };
  for (const Case& c : cases) {
    Table t = Build<W>(c.procs);
    if (c.edit) c.edit(t);
    const size_t filled = c.filled ? c.filled(t) : t.bytes.size();
    ASSERT_LE(filled, t.bytes.size()) << c.what;
    const std::vector<ProcessEntry> seen = Visit<W>(t, filled);
    ASSERT_EQ(seen.size(), c.names.size()) << c.what;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(ExeFileName(seen[i]), c.names[i]) << c.what << ", entry " << i;
      EXPECT_EQ(seen[i].th32ProcessID, c.pids[i]) << c.what << ", entry " << i;
      EXPECT_EQ(seen[i].szExeFile[ProcessEntry::kExeFileCapacity - 1], u'\0') << c.what;
    }
  }
}

TYPED_TEST(VisitProcessRecordsIn, GivesWholeEntriesAsTheSnapshotDoes) {
  constexpr PointerWidth W = TypeParam::kWidth;
  const Table t = Build<W>({{u"explorer.exe", 56, 5, 32, 10}});
  const std::vector<ProcessEntry> seen = Visit<W>(t, t.bytes.size());
  ASSERT_EQ(seen.size(), 1u);
  const ProcessEntry& e = seen[0];
  EXPECT_EQ(e.dwSize, sizeof(ProcessEntry));  // 556 on the target
  EXPECT_EQ(e.th32ProcessID, 56u);
  EXPECT_EQ(e.cntThreads, 5u);
  EXPECT_EQ(e.th32ParentProcessID, 32u);
  EXPECT_EQ(e.pcPriClassBase, 10);
  EXPECT_EQ(e.cntUsage, 0u);
  EXPECT_EQ(e.th32DefaultHeapID, 0u);
  EXPECT_EQ(e.th32ModuleID, 0u);
  EXPECT_EQ(e.dwFlags, 0u);
  for (size_t i = std::u16string(u"explorer.exe").size(); i < ProcessEntry::kExeFileCapacity; ++i)
    ASSERT_EQ(e.szExeFile[i], u'\0') << i;
}

TYPED_TEST(VisitProcessRecordsIn, StopsAtTheFilledSizeWhateverLiesBehindIt) {
  constexpr PointerWidth W = TypeParam::kWidth;
  // The block holds three good records, but the system filled only the first
  // two: the third is stale memory of an earlier, larger read.
  Table t = Build<W>({{u"a.exe", 8}, {u"b.exe", 12}, {u"c.exe", 16}});
  const size_t filled = t.record_offsets[2];
  auto second = RecordAt<W>(t, 1);
  second.next_entry_offset = static_cast<uint32_t>(t.record_offsets[2] - t.record_offsets[1]);
  SetRecord<W>(t, 1, second);
  const std::vector<ProcessEntry> seen = Visit<W>(t, filled);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(ExeFileName(seen[1]), u"b.exe");
}

TYPED_TEST(VisitProcessRecordsIn, NamesAreAddressedRelativeToWhereTheSystemSawTheBlock) {
  constexpr PointerWidth W = TypeParam::kWidth;
  const Table t = Build<W>({{u"a.exe", 8}}, 0x7FFE0000);
  EXPECT_EQ(Visit<W>(t, t.bytes.size(), 0x7FFE0000).size(), 1u);
  EXPECT_TRUE(Visit<W>(t, t.bytes.size(), kBase).empty()) << "names outside the block are not read";
  EXPECT_EQ(VisitProcessRecords<W>(nullptr, 4096, kBase, [](const ProcessEntry&) {}), 0u);
}

// A 64-bit process's block may lie above 4 GiB: the names are addressed in
// all 64 bits, and an address cut to 32 bits names nothing in the block.
TEST(VisitProcessRecords, A64BitTableAboveFourGiBIsAddressedInFull) {
  constexpr uint64_t kHigh = 0x000001F000400000;
  const Table t = Build<PointerWidth::k64>({{u"System", 4}, {u"explorer.exe", 56}}, kHigh);
  const std::vector<ProcessEntry> seen = Visit<PointerWidth::k64>(t, t.bytes.size(), kHigh);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(ExeFileName(seen[1]), u"explorer.exe");
  EXPECT_EQ(seen[1].th32ProcessID, 56u);
  EXPECT_TRUE(Visit<PointerWidth::k64>(t, t.bytes.size(), kHigh & 0xFFFFFFFF).empty());
}

// Neither layout reads the other's table as processes: read in the wrong
// width, the records' names and ids come from the wrong fields.
TEST(VisitProcessRecords, ATableReadInTheOtherWidthGivesNoneOfItsProcesses) {
  const std::vector<Proc> procs = {{u"System", 4}, {u"explorer.exe", 56}, {u"a.exe", 68}};
  const auto listed = [](const std::vector<ProcessEntry>& seen) {
    std::set<std::pair<std::u16string, uint32_t>> names;
    for (const ProcessEntry& e : seen)
      names.insert({std::u16string(ExeFileName(e)), e.th32ProcessID});
    return names;
  };
  const Table narrow = Build<PointerWidth::k32>(procs);
  const Table wide = Build<PointerWidth::k64>(procs);
  for (const auto& seen : {Visit<PointerWidth::k64>(narrow, narrow.bytes.size()),
                           Visit<PointerWidth::k32>(wide, wide.bytes.size())}) {
    const auto names = listed(seen);
    EXPECT_EQ(names.count({u"explorer.exe", 56}), 0u);
    EXPECT_EQ(names.count({u"a.exe", 68}), 0u);
  }
  EXPECT_EQ(listed(Visit<PointerWidth::k32>(narrow, narrow.bytes.size())).size(), 3u);
  EXPECT_EQ(listed(Visit<PointerWidth::k64>(wide, wide.bytes.size())).size(), 3u);
}

TEST(GrownTableSize, TheNeededSizePlusRoomForWhatStartsMeanwhile) {
  EXPECT_GE(kTableSlack, kTableSlackProcesses * (sizeof(TargetProcessRecord) +
                                                 kTableSlackThreads * kTargetThreadRecordSize));
  EXPECT_EQ(GrownTableSize(65536, 80000), 80000 + 10000 + kTableSlack);
  EXPECT_EQ(GrownTableSize(65536, 100), 131072 + 16384 + kTableSlack) << "no larger size named";
  EXPECT_EQ(GrownTableSize(65536, 0), 131072 + 16384 + kTableSlack);
  EXPECT_EQ(GrownTableSize(1024, kTableSizeLimit + 1), 0u);
  EXPECT_EQ(GrownTableSize(kTableSizeLimit, 0), 0u);
  EXPECT_EQ(GrownTableSize(1024, kTableSizeLimit), kTableSizeLimit);
}

// The system's side: a table that may grow between reads, the statuses the
// query answers, and a heap that counts its blocks.
class FakeTable final : public ProcessTableSource {
 public:
  std::vector<Proc> procs;
  std::vector<Proc> started_after_first_query;  // appear once the first query has answered
  int32_t status = 0;                           // answered instead of the table when negative
  bool report_needed = true;                    // whether a refusal says how much is needed
  bool zero_filled = false;                     // a success that says it filled nothing
  bool first_name_outside = false;  // the first record's name addressed outside the block
  size_t claimed_records = 0;       // when set, the filled size claims only this many records
  bool refuse_allocations = false;
  size_t outgrow_by = 0;          // when set, every block is refused as this much too small
  std::vector<uint32_t> lengths;  // of every query
  int live_blocks = 0;

  int32_t QueryProcessTable(void* buffer, uint32_t length, uint32_t* return_length) override {
    lengths.push_back(length);
    if (status < 0) {
      *return_length = 0;
      return status;
    }
    if (outgrow_by) {
      *return_length = static_cast<uint32_t>(length + outgrow_by);
      return win::kStatusInfoLengthMismatch;
    }
    const uint64_t base = reinterpret_cast<uintptr_t>(buffer);
    const Table t = Build(procs, base);
    if (lengths.size() == 1)
      procs.insert(procs.end(), started_after_first_query.begin(), started_after_first_query.end());
    if (t.bytes.size() > length) {
      *return_length = report_needed ? static_cast<uint32_t>(t.bytes.size()) : 0;
      return win::kStatusInfoLengthMismatch;
    }
    std::memcpy(buffer, t.bytes.data(), t.bytes.size());
    if (first_name_outside) {
      TargetProcessRecord r;
      std::memcpy(&r, buffer, sizeof r);
      r.image_name_buffer = base - 64;
      std::memcpy(buffer, &r, sizeof r);
    }
    *return_length = zero_filled ? 0 : static_cast<uint32_t>(t.bytes.size());
    if (claimed_records) *return_length = static_cast<uint32_t>(t.record_offsets[claimed_records]);
    return 0;
  }
  void* GetProcessHeap() override { return this; }
  void* HeapAlloc(void* heap, uint32_t flags, size_t bytes) override {
    EXPECT_EQ(heap, this);
    EXPECT_EQ(flags, win::kHeapZeroMemory);
    if (refuse_allocations) return nullptr;
    ++live_blocks;
    return std::calloc(bytes, 1);
  }
  int32_t HeapFree(void* heap, uint32_t, void* memory) override {
    EXPECT_EQ(heap, this);
    --live_blocks;
    std::free(memory);
    return 1;
  }
};

std::vector<Proc> Many(size_t n, const std::u16string& name, uint32_t first_pid, uint32_t threads) {
  std::vector<Proc> procs;
  for (size_t i = 0; i < n; ++i)
    procs.push_back({name, first_pid + 4 * static_cast<uint32_t>(i), threads});
  return procs;
}

std::vector<uint32_t> TablePids(FakeTable& table, ProcessTableSizeHint& hint,
                                bool* read = nullptr) {
  std::vector<uint32_t> pids;
  const bool ok = VisitProcessTable(
      table, hint, [&](const ProcessEntry& e) { pids.push_back(e.th32ProcessID); });
  if (read) *read = ok;
  EXPECT_EQ(table.live_blocks, 0) << "every block goes back to the heap";
  return pids;
}

TEST(VisitProcessTable, ATableThatFitsIsReadInOneQuery) {
  FakeTable table;
  table.procs = {{u"System", 4}, {u"explorer.exe", 56}};
  ProcessTableSizeHint hint;
  bool read = false;
  EXPECT_EQ(TablePids(table, hint, &read), (std::vector<uint32_t>{4, 56}));
  EXPECT_TRUE(read);
  EXPECT_EQ(table.lengths, (std::vector<uint32_t>{kFirstTableSize}));
}

TEST(VisitProcessTable, ReadsOnlyWhatTheSystemSaysItFilled) {
  FakeTable table;
  table.procs = {{u"a.exe", 8}, {u"b.exe", 12}, {u"c.exe", 16}};
  table.claimed_records = 1;  // the rest of the block is not the system's answer
  ProcessTableSizeHint hint;
  EXPECT_EQ(TablePids(table, hint), (std::vector<uint32_t>{8}));
}

TEST(VisitProcessTable, GrowsOnALengthMismatchAllowingForThreadsAndProcessesStartedMeanwhile) {
  FakeTable table;
  // 400 processes of 40 threads: well over the first block.
  table.procs = Many(400, u"busy.exe", 100, 40);
  // Between the refusal and the read, eight more start, each with 16 threads
  // and a full-length name.
  table.started_after_first_query = Many(8, std::u16string(259, u'z'), 5000, 16);
  ProcessTableSizeHint hint;
  bool read = false;
  const std::vector<uint32_t> pids = TablePids(table, hint, &read);
  EXPECT_TRUE(read);
  EXPECT_EQ(pids.size(), 408u);
  ASSERT_EQ(table.lengths.size(), 2u) << "one refusal, then a block with room to spare";
  const size_t needed = Build(Many(400, u"busy.exe", 100, 40)).bytes.size();
  EXPECT_GE(table.lengths[1], needed);
  // Grown to what the system asked for (with room), not by doubling.
  EXPECT_EQ(table.lengths[1], GrownTableSize(kFirstTableSize, needed));

  // The next read starts from what the last one filled: one query.
  table.lengths.clear();
  table.started_after_first_query.clear();
  EXPECT_EQ(TablePids(table, hint).size(), 408u);
  EXPECT_EQ(table.lengths.size(), 1u);
}

TEST(VisitProcessTable, ARefusalThatNamesNoSizeDoublesTheBlock) {
  FakeTable table;
  table.procs = Many(400, u"busy.exe", 100, 40);
  table.report_needed = false;
  ProcessTableSizeHint hint;
  bool read = false;
  EXPECT_EQ(TablePids(table, hint, &read).size(), 400u);
  EXPECT_TRUE(read);
  ASSERT_GE(table.lengths.size(), 2u);
  for (size_t i = 1; i < table.lengths.size(); ++i)
    EXPECT_GT(table.lengths[i], 2 * table.lengths[i - 1] - 1);
}

TEST(VisitProcessTable, GivesUpWhenTheTableCannotBeRead) {
  struct Case {
    const char* what;
    void (*setup)(FakeTable&);
    size_t queries;
  };
  const Case cases[] = {
      {"no such call", [](FakeTable& t) { t.status = win::kStatusProcedureNotFound; }, 1},
      {"the call fails", [](FakeTable& t) { t.status = static_cast<int32_t>(0xC0000022); }, 1},
      {"a success that filled nothing", [](FakeTable& t) { t.zero_filled = true; }, 1},
      {"a first record whose name lies outside the block",
       [](FakeTable& t) { t.first_name_outside = true; }, 1},
      {"no block from the heap", [](FakeTable& t) { t.refuse_allocations = true; }, 0},
      {"the table outgrows every block", [](FakeTable& t) { t.outgrow_by = 1; },
       static_cast<size_t>(kTableAttempts)},
      {"the table needs more than the limit", [](FakeTable& t) { t.outgrow_by = kTableSizeLimit; },
       1},
  };
  for (const Case& c : cases) {
    FakeTable table;
    table.procs = {{u"System", 4}};
    c.setup(table);
    ProcessTableSizeHint hint;
    bool read = true;
    EXPECT_TRUE(TablePids(table, hint, &read).empty()) << c.what;
    EXPECT_FALSE(read) << c.what;
    EXPECT_EQ(table.lengths.size(), c.queries) << c.what;
  }
}

TEST(WalkProcessList, TheTableWhereItIsReadElseTheSnapshotWithItsStatus) {
  struct Case {
    const char* what;
    bool table_reads;
    ProcessOpStatus snapshot_status;
    ProcessOpStatus expected;
    std::vector<uint32_t> pids;
    int snapshot_walks;
  };
  const Case cases[] = {
      {"table read: the snapshot is not taken",
       true,
       ProcessOpStatus::SnapshotFailed,
       ProcessOpStatus::Ok,
       {4, 56},
       0},
      {"table failed: the snapshot's entries",
       false,
       ProcessOpStatus::Ok,
       ProcessOpStatus::Ok,
       {900},
       1},
      {"table failed and no snapshot",
       false,
       ProcessOpStatus::SnapshotFailed,
       ProcessOpStatus::SnapshotFailed,
       {},
       1},
      {"table failed and no first entry",
       false,
       ProcessOpStatus::FirstEntryFailed,
       ProcessOpStatus::FirstEntryFailed,
       {},
       1},
  };
  for (const Case& c : cases) {
    FakeTable table;
    table.procs = {{u"System", 4}, {u"explorer.exe", 56}};
    if (!c.table_reads) table.status = static_cast<int32_t>(0xC0000001);
    testing::FakeProcesses snapshot;
    snapshot.SetSnapshot({testing::Entry(u"explorer.exe", 900)}, c.snapshot_status);
    ProcessTableSizeHint hint;
    std::vector<uint32_t> pids;
    const ProcessOpStatus status = WalkProcessList(
        table, hint, [&](const auto& visit) { return snapshot.VisitProcesses(visit); },
        [&](const ProcessEntry& e) { pids.push_back(e.th32ProcessID); });
    EXPECT_EQ(status, c.expected) << c.what;
    EXPECT_EQ(pids, c.pids) << c.what;
    EXPECT_EQ(snapshot.Walks(), c.snapshot_walks) << c.what;
  }
}

}  // namespace
}  // namespace qv::system
