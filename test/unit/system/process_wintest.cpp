#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "system/own_image_win.h"
#include "system/process_table.h"
#include "system/process_win.h"
#include "system/processes.h"

namespace qv::system {
namespace {

using system::testing::OwnExeName;
using system::testing::OwnImagePath;

TEST(SystemProcesses, FindsThisProcessByItsNameInAnyLetterCase) {
  const std::u16string name = OwnExeName();
  std::u16string shouted = name;
  for (char16_t& c : shouted) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
  }
  ProcessList found = {ProcessEntry{}};
  ASSERT_EQ(FindProcessesByNames(SystemProcesses(), {u"no-such-program.exe", shouted}, found),
            ProcessOpStatus::Ok);
  bool self = false;
  for (size_t i = 1; i < found.size(); ++i) {
    EXPECT_EQ(ExeFileName(found[i]), name);
    EXPECT_EQ(found[i].dwSize, sizeof(ProcessEntry));
    if (found[i].th32ProcessID == ::GetCurrentProcessId()) self = true;
  }
  EXPECT_TRUE(self);
  EXPECT_TRUE(IsProcessRunning(SystemProcesses(), name));
  EXPECT_FALSE(IsProcessRunning(SystemProcesses(), u"no-such-program.exe"));
}

TEST(SystemProcesses, LooksUpImagesAndRefusesProcessZero) {
  const ProcessImage own = LookupProcessImage(SystemProcesses(), ::GetCurrentProcessId());
  EXPECT_EQ(own.executablePath, OwnImagePath());
  EXPECT_EQ(own.processName, OwnExeName());
  const ProcessImage none = LookupProcessImage(SystemProcesses(), 0);
  EXPECT_EQ(none.processName, kProcessNoLongerAvailable);
  EXPECT_EQ(none.executablePath, kProcessNoLongerAvailable);
  EXPECT_FALSE(SystemProcesses().TerminateProcessById(0));
}

struct Listed {
  std::u16string name;
  uint32_t parent;
};
using Listing = std::map<uint32_t, Listed>;

Listing Record(const std::function<void(const std::function<void(const ProcessEntry&)>&)>& walk) {
  Listing listing;
  walk([&](const ProcessEntry& e) {
    listing[e.th32ProcessID] = {std::u16string(ExeFileName(e)), e.th32ParentProcessID};
  });
  return listing;
}

Listing Snapshot() {
  return Record(
      [](const auto& visit) { EXPECT_EQ(WalkToolhelpSnapshot(visit), ProcessOpStatus::Ok); });
}

Listing Table(ProcessTableSource& source) {
  return Record([&](const auto& visit) {
    ProcessTableSizeHint hint;
    EXPECT_TRUE(VisitProcessTable(source, hint, visit));
  });
}

TEST(SystemProcessTable, GivesTheSnapshotsNamesIdsAndParents) {
  // A process that runs through both snapshots runs through the table read
  // between them; one that starts or ends meanwhile may be in either.
  const Listing before = Snapshot();
  const Listing table = Table(SystemProcessTable());
  const Listing after = Snapshot();
  size_t compared = 0;
  for (const auto& [pid, listed] : before) {
    const auto later = after.find(pid);
    if (later == after.end() || later->second.name != listed.name) continue;
    const auto read = table.find(pid);
    ASSERT_NE(read, table.end()) << "pid " << pid;
    EXPECT_EQ(read->second.name, listed.name) << "pid " << pid;
    EXPECT_EQ(read->second.parent, listed.parent) << "pid " << pid;
    ++compared;
  }
  for (const auto& [pid, listed] : table) {
    const auto earlier = before.find(pid);
    const auto later = after.find(pid);
    EXPECT_TRUE((earlier != before.end() && earlier->second.name == listed.name) ||
                (later != after.end() && later->second.name == listed.name))
        << "pid " << pid << " is in neither snapshot under the same name";
  }
  EXPECT_GE(compared, 3u);
  const auto self = table.find(::GetCurrentProcessId());
  ASSERT_NE(self, table.end());
  EXPECT_EQ(self->second.name, OwnExeName());
}

// The system's own block, read in the build's layout and in the other
// width's: only the build's finds this process under its name, so a table
// read in the wrong layout (which then falls back to the snapshot without a
// sign) cannot pass for a read one.
TEST(SystemProcessTable, TheSystemsBlockIsReadInTheBuildsLayoutOnly) {
  using core::PointerWidth;
  constexpr PointerWidth kOther =
      core::kTargetPointerWidth == PointerWidth::k64 ? PointerWidth::k32 : PointerWidth::k64;
  std::vector<uint8_t> block(1 << 20);
  uint32_t returned = 0;
  int32_t status = win::kStatusInfoLengthMismatch;
  for (int attempt = 0; attempt < 6 && status == win::kStatusInfoLengthMismatch; ++attempt) {
    if (returned > block.size()) block.resize(returned + 65536);
    status = SystemProcessTable().QueryProcessTable(block.data(),
                                                    static_cast<uint32_t>(block.size()), &returned);
  }
  ASSERT_EQ(status, 0);
  const size_t filled = std::min<size_t>(returned, block.size());
  const uint64_t address = reinterpret_cast<uintptr_t>(block.data());
  const auto finds_self = [&](auto visit_records) {
    bool self = false;
    const size_t visited = visit_records(block.data(), filled, address, [&](const ProcessEntry& e) {
      self = self || (e.th32ProcessID == ::GetCurrentProcessId() && ExeFileName(e) == OwnExeName());
    });
    return std::make_pair(visited, self);
  };
  const auto [visited, self] = finds_self(&VisitProcessRecords<core::kTargetPointerWidth>);
  EXPECT_GE(visited, 3u);
  EXPECT_TRUE(self) << "this process, in the build's layout";
  EXPECT_FALSE(finds_self(&VisitProcessRecords<kOther>).second) << "in the other width's layout";
}

// The real table behind a query that can be made to fail or to be given a
// block too small at first.
class TableWith final : public ProcessTableSource {
 public:
  int32_t fail_with = 0;
  uint32_t first_length = 0;  // when set, the first query is given only this many bytes
  std::vector<int32_t> statuses;
  int32_t QueryProcessTable(void* buffer, uint32_t length, uint32_t* return_length) override {
    if (fail_with) return fail_with;
    if (first_length && statuses.empty()) length = first_length;
    const int32_t status = SystemProcessTable().QueryProcessTable(buffer, length, return_length);
    statuses.push_back(status);
    return status;
  }
  void* GetProcessHeap() override { return SystemProcessTable().GetProcessHeap(); }
  void* HeapAlloc(void* heap, uint32_t flags, size_t bytes) override {
    return SystemProcessTable().HeapAlloc(heap, flags, bytes);
  }
  int32_t HeapFree(void* heap, uint32_t flags, void* memory) override {
    return SystemProcessTable().HeapFree(heap, flags, memory);
  }
};

TEST(SystemProcessTable, ABlockTooSmallIsGrownToWhatTheSystemAsks) {
  TableWith source;
  source.first_length = 512;
  const Listing table = Table(source);
  ASSERT_GE(source.statuses.size(), 2u);
  EXPECT_EQ(source.statuses.front(), win::kStatusInfoLengthMismatch);
  EXPECT_EQ(source.statuses.back(), 0);
  EXPECT_NE(table.find(::GetCurrentProcessId()), table.end());
}

TEST(SystemProcessTable, WhereTheTableFailsTheSnapshotIsWalked) {
  TableWith source;
  source.fail_with = win::kStatusProcedureNotFound;
  ProcessTableSizeHint hint;
  bool self = false;
  EXPECT_EQ(WalkProcessList(source, hint, WalkToolhelpSnapshot,
                            [&](const ProcessEntry& e) {
                              if (e.th32ProcessID == ::GetCurrentProcessId()) {
                                EXPECT_EQ(ExeFileName(e), OwnExeName());
                                self = true;
                              }
                            }),
            ProcessOpStatus::Ok);
  EXPECT_TRUE(self);
}

}  // namespace
}  // namespace qv::system
