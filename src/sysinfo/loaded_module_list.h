// The process-wide list of every module path seen loaded in this process. It
// only grows: a module unloaded later stays listed. The getLoadedDLLs request
// on the add-on's request thread and the library-load guard (on whichever
// thread loads a library) insert; the conversion, on the thread of the
// environment that asked (any environment of the process), reads it whole
// under the lock. Hence one lock for every thread.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "core/monitor.h"

namespace qv::sysinfo {

class LoadedModuleList {
 public:
  static LoadedModuleList& Instance();

  // Ordered by ascending UTF-16 code units; looked up by a view too.
  using Paths = std::set<std::u16string, std::less<>>;

  // Folds A-Z to a-z (nothing else) and inserts it if no equal path is there.
  void Record(std::u16string path);
  // Records each path of `joined`, where each path is ended by a null (the
  // paths of one enumeration, as the system reports them), as Record does.
  void RecordJoined(const std::u16string& joined);

  // Calls visit(paths) with the lock held, so the set cannot change meanwhile;
  // the paths are ordered by ascending UTF-16 code units.
  template <typename Visit>
  void WithPaths(Visit&& visit) const {
    core::Monitor::Guard lock(mutex_);
    visit(paths_);
  }

 private:
  mutable core::Monitor mutex_;
  Paths paths_;
  // The last RecordJoined text recorded, as given: each of its paths is in
  // paths_.
  std::u16string last_joined_;
};

// Records into the process-wide list.
void RecordModulePath(std::u16string path);

// The module source the enumeration reads from: the current process's module
// handles and the path of one of them, as the system reports them.
using ModuleHandle = void*;
class ModuleSource {
 public:
  virtual ~ModuleSource() = default;
  // Fills up to bytes / sizeof(ModuleHandle) handles; needed is the byte
  // count all handles take.
  virtual bool EnumModules(ModuleHandle* handles, uint32_t bytes, uint32_t* needed) = 0;
  // Copies up to size code units of the module's path (cut to fit); returns
  // the count copied, or 0 on failure.
  virtual uint32_t ModuleFileName(ModuleHandle module, char16_t* buffer, uint32_t size) = 0;
};

// Appends the full path of one module to `to`: 260 code units first, 1024
// when the path was cut; a longer path stays cut at 1024. False, with
// nothing appended, when it cannot be read.
bool AppendModulePath(ModuleSource& source, ModuleHandle module, std::u16string& to);

// Records the path of every loaded module; false when the enumeration failed
// (nothing is recorded then).
bool RecordLoadedModules(ModuleSource& source, LoadedModuleList& list);

}  // namespace qv::sysinfo
