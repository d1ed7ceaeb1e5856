// Process snapshot, search by executable name, termination and image lookup.
// The deciding steps live here; the system calls sit behind ProcessApi so the
// same steps run against the real snapshot and against a fake in unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::system {

// A whole copy of the system's process entry (PROCESSENTRY32W), field for
// field, so that callers can hand entries on unchanged. Only th32ProcessID and
// szExeFile are read by the add-on.
struct ProcessEntry {
  static constexpr size_t kExeFileCapacity = 260;  // code units, NUL included
  uint32_t dwSize = 0;
  uint32_t cntUsage = 0;
  uint32_t th32ProcessID = 0;
  uintptr_t th32DefaultHeapID = 0;
  uint32_t th32ModuleID = 0;
  uint32_t cntThreads = 0;
  uint32_t th32ParentProcessID = 0;
  int32_t pcPriClassBase = 0;
  uint32_t dwFlags = 0;
  char16_t szExeFile[kExeFileCapacity] = {};
};

// The executable's file name of an entry, up to its terminator (or the whole
// field when the system left none).
std::u16string_view ExeFileName(const ProcessEntry& entry) noexcept;
// Sets szExeFile (truncated to fit, always terminated): for the process
// table's entry that the system lists without a name (the idle process).
void SetExeFileName(ProcessEntry& entry, std::u16string_view name) noexcept;

// The numbers reach script unchanged (terminateExplorer, terminateGrammarly).
enum class ProcessOpStatus : uint32_t {
  Ok = 0,
  SnapshotFailed = 1,
  FirstEntryFailed = 2,
  TerminateFailed = 3,
};

using NameList = std::vector<std::u16string>;
using ProcessList = std::vector<ProcessEntry>;

// Thin system operations; each call is independent and may run on any thread.
class ProcessApi {
 public:
  virtual ~ProcessApi() = default;
  // Reads the process list once and calls visit for every entry in list
  // order; the system's reads the process table, and a toolhelp snapshot
  // only when the table cannot be read (system/process_table.h,
  // WalkProcessList). SnapshotFailed or FirstEntryFailed when nothing could
  // be looked at; Ok once the walk has ended, for whatever reason it ended.
  virtual ProcessOpStatus VisitProcesses(const std::function<void(const ProcessEntry&)>& visit) = 0;
  // Opens the process for termination and ends it with exit code 1; false
  // when it could not be opened or ended.
  virtual bool TerminateProcessById(uint32_t process_id) = 0;
  // The full image path of the process (Win32 form), or nothing when the
  // process cannot be opened or its path cannot be read.
  virtual std::optional<std::u16string> QueryImagePath(uint32_t process_id) = 0;
};

// Whole-name comparison with only ASCII A-Z folded; no trimming, no patterns.
bool ExecutableNameMatches(std::u16string_view name, const NameList& names);

// Appends every matching entry to found (never clears it).
ProcessOpStatus FindProcessesByNames(ProcessApi& api, const NameList& names, ProcessList& found);
ProcessOpStatus FindProcessesByName(ProcessApi& api, std::u16string_view name, ProcessList& found);
bool IsProcessRunning(ProcessApi& api, std::u16string_view name);
// Ends every process of the name; one failure never stops the others.
ProcessOpStatus TerminateProcessesByName(ProcessApi& api, std::u16string_view name);

inline constexpr std::u16string_view kProcessNoLongerAvailable = u"process_no_longer_available";

struct ProcessImage {
  std::u16string processName{kProcessNoLongerAvailable};
  std::u16string executablePath{kProcessNoLongerAvailable};
};

// Never fails: a process that cannot be looked up gives the fallback texts.
ProcessImage LookupProcessImage(ProcessApi& api, uint32_t process_id);

}  // namespace qv::system
