#include "sysinfo/loaded_module_list.h"

#include <utility>
#include <vector>

#include "core/text.h"

namespace qv::sysinfo {

LoadedModuleList& LoadedModuleList::Instance() {
  static LoadedModuleList* const list = new LoadedModuleList();
  return *list;
}

void LoadedModuleList::Record(std::u16string path) {
  for (char16_t& c : path) c = core::AsciiLower(c);  // before the lock: no work under it
  core::Monitor::Guard lock(mutex_);
  paths_.insert(std::move(path));
}

void RecordModulePath(std::u16string path) { LoadedModuleList::Instance().Record(std::move(path)); }

bool ReadModulePath(ModuleSource& source, ModuleHandle module, std::u16string& out) {
  constexpr uint32_t kFirst = 260, kSecond = 1024;
  out.assign(kFirst, u'\0');
  uint32_t length = source.ModuleFileName(module, out.data(), kFirst);
  if (length == 0) return false;
  if (length < kFirst) {
    out.resize(length);
    return true;
  }
  out.assign(kSecond, u'\0');
  length = source.ModuleFileName(module, out.data(), kSecond);
  if (length == 0) return false;
  out.resize(length < kSecond ? length : kSecond);
  return true;
}

bool RecordLoadedModules(ModuleSource& source, LoadedModuleList& list) {
  constexpr uint32_t kHandleBytes = sizeof(ModuleHandle);
  std::vector<ModuleHandle> handles(1024, nullptr);
  uint32_t needed = 0;
  const uint32_t capacity = static_cast<uint32_t>(handles.size()) * kHandleBytes;
  if (!source.EnumModules(handles.data(), capacity, &needed)) return false;
  handles.resize(needed / kHandleBytes, nullptr);
  if (needed > capacity) {
    // More modules than the first list held: read them all. The list keeps
    // the length the first call announced.
    uint32_t again = 0;
    if (!source.EnumModules(handles.data(), static_cast<uint32_t>(handles.size()) * kHandleBytes,
                            &again)) {
      return false;
    }
  }
  std::u16string path;
  for (ModuleHandle module : handles) {
    if (ReadModulePath(source, module, path)) list.Record(path);
  }
  return true;
}

}  // namespace qv::sysinfo
