#include "system/process_win.h"

#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "system/process_table.h"
#include "win/heap_win.h"
#include "win/ntdll_win.h"
#include "win/owners.h"
#include "win/status.h"
#include "win/wide.h"

namespace qv::system {
namespace {

// ProcessEntry is the system record copied whole; the layouts must agree.
static_assert(sizeof(ProcessEntry) == sizeof(PROCESSENTRY32W), "process entry size");
static_assert(sizeof(PROCESSENTRY32W) == (sizeof(void*) == 8 ? 568 : 556), "PROCESSENTRY32W");
static_assert(offsetof(ProcessEntry, th32ProcessID) == offsetof(PROCESSENTRY32W, th32ProcessID),
              "pid");
static_assert(offsetof(ProcessEntry, th32DefaultHeapID) ==
                  offsetof(PROCESSENTRY32W, th32DefaultHeapID),
              "heap");
static_assert(offsetof(ProcessEntry, th32ParentProcessID) ==
                  offsetof(PROCESSENTRY32W, th32ParentProcessID),
              "parent");
static_assert(offsetof(ProcessEntry, dwFlags) == offsetof(PROCESSENTRY32W, dwFlags), "flags");
static_assert(offsetof(ProcessEntry, szExeFile) == offsetof(PROCESSENTRY32W, szExeFile), "name");
static_assert(ProcessEntry::kExeFileCapacity == MAX_PATH, "name capacity");
static_assert(std::is_trivially_copyable_v<ProcessEntry>, "copied byte for byte");

// The table's records are read through the build's layout of fixed-width
// fields; it must be the system's.
using SystemProcessRecord = TargetProcessRecord;
static_assert(sizeof(SystemProcessRecord) == sizeof(SYSTEM_PROCESS_INFORMATION), "record size");
static_assert(offsetof(SystemProcessRecord, number_of_threads) ==
                  offsetof(SYSTEM_PROCESS_INFORMATION, NumberOfThreads),
              "threads");
static_assert(offsetof(SystemProcessRecord, image_name_length) ==
                  offsetof(SYSTEM_PROCESS_INFORMATION, ImageName) +
                      offsetof(UNICODE_STRING, Length),
              "name length");
static_assert(offsetof(SystemProcessRecord, image_name_buffer) ==
                  offsetof(SYSTEM_PROCESS_INFORMATION, ImageName) +
                      offsetof(UNICODE_STRING, Buffer),
              "name address");
static_assert(offsetof(SystemProcessRecord, base_priority) ==
                  offsetof(SYSTEM_PROCESS_INFORMATION, BasePriority),
              "priority");
static_assert(offsetof(SystemProcessRecord, unique_process_id) ==
                  offsetof(SYSTEM_PROCESS_INFORMATION, UniqueProcessId),
              "pid");
static_assert(offsetof(SystemProcessRecord, inherited_from_unique_process_id) ==
                  offsetof(SYSTEM_PROCESS_INFORMATION, InheritedFromUniqueProcessId),
              "parent");
static_assert(offsetof(SystemProcessRecord, handle_count) ==
                  offsetof(SYSTEM_PROCESS_INFORMATION, HandleCount),
              "handles");
static_assert(offsetof(SystemProcessRecord, memory_and_io_counters) ==
                  offsetof(SYSTEM_PROCESS_INFORMATION, VirtualMemoryCounters),
              "counters");
static_assert(sizeof(SYSTEM_THREAD_INFORMATION) == kTargetThreadRecordSize, "thread record");
static_assert(sizeof(SystemProcessRecord::image_name_buffer) == sizeof(void*),
              "names are addressed in the process's pointer width");

constexpr ULONG kSystemProcessInformation = 5;

class SystemTable final : public win::WithSystemHeap<ProcessTableSource> {
 public:
  int32_t QueryProcessTable(void* buffer, uint32_t length, uint32_t* return_length) override {
    auto* const query = win::NtCalls().NtQuerySystemInformation;
    if (!query) return win::kStatusProcedureNotFound;
    ULONG returned = 0;
    const LONG status = query(kSystemProcessInformation, buffer, length, &returned);
    *return_length = returned;
    return status;
  }
};

constexpr DWORD kTerminateAccess = PROCESS_TERMINATE | PROCESS_VM_READ | PROCESS_QUERY_INFORMATION;
constexpr UINT kTerminatedExitCode = 1;

class SystemProcessApi final : public ProcessApi {
 public:
  ProcessOpStatus VisitProcesses(const std::function<void(const ProcessEntry&)>& visit) override {
    static ProcessTableSizeHint hint;
    return WalkProcessList(SystemProcessTable(), hint, WalkToolhelpSnapshot, visit);
  }

  bool TerminateProcessById(uint32_t process_id) override {
    win::unique_handle process(::OpenProcess(kTerminateAccess, FALSE, process_id));
    if (!process) return false;
    return ::TerminateProcess(process.get(), kTerminatedExitCode) != FALSE;
  }

  std::optional<std::u16string> QueryImagePath(uint32_t process_id) override {
    win::unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) return std::nullopt;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!::QueryFullProcessImageNameW(process.get(), 0, path, &size)) return std::nullopt;
    return std::u16string(win::View(path, size));
  }
};

}  // namespace

ProcessTableSource& SystemProcessTable() {
  static SystemTable* const table = new SystemTable();
  return *table;
}

ProcessOpStatus WalkToolhelpSnapshot(const std::function<void(const ProcessEntry&)>& visit) {
  win::unique_hfile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return ProcessOpStatus::SnapshotFailed;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  if (!::Process32FirstW(snapshot.get(), &entry)) return ProcessOpStatus::FirstEntryFailed;
  ProcessEntry copy;
  do {
    std::memcpy(static_cast<void*>(&copy), &entry, sizeof(entry));
    visit(copy);
  } while (::Process32NextW(snapshot.get(), &entry));
  return ProcessOpStatus::Ok;
}

ProcessApi& SystemProcesses() {
  static SystemProcessApi* const api = new SystemProcessApi();
  return *api;
}

}  // namespace qv::system
