#include "desktop/process_win.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "win/owners.h"
#include "win/wide.h"

namespace qv::desktop::win {
namespace {

// ProcessEntry is the system record copied whole; the layouts must agree.
static_assert(sizeof(ProcessEntry) == sizeof(PROCESSENTRY32W), "process entry size");
static_assert(sizeof(PROCESSENTRY32W) == 556, "PROCESSENTRY32W on 32-bit Windows");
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

constexpr DWORD kTerminateAccess = PROCESS_TERMINATE | PROCESS_VM_READ | PROCESS_QUERY_INFORMATION;
constexpr UINT kTerminatedExitCode = 1;

class SystemProcessApi final : public ProcessApi {
 public:
  ProcessOpStatus WalkSnapshot(const std::function<void(const ProcessEntry&)>& visit) override {
    qv::win::unique_hfile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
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

  bool TerminateProcessById(uint32_t process_id) override {
    qv::win::unique_handle process(::OpenProcess(kTerminateAccess, FALSE, process_id));
    if (!process) return false;
    return ::TerminateProcess(process.get(), kTerminatedExitCode) != FALSE;
  }

  std::optional<std::u16string> QueryImagePath(uint32_t process_id) override {
    qv::win::unique_handle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) return std::nullopt;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!::QueryFullProcessImageNameW(process.get(), 0, path, &size)) return std::nullopt;
    return std::u16string(qv::win::View(path, size));
  }
};

}  // namespace

ProcessApi& SystemProcesses() {
  // Stateless and never destroyed: the watch thread may still use it while
  // the process exits.
  static SystemProcessApi* api = new SystemProcessApi();
  return *api;
}

}  // namespace qv::desktop::win
