#include "sysinfo/loaded_module_list.h"

#include <array>
#include <cstring>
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

void LoadedModuleList::RecordJoined(const std::u16string& joined) {
  {
    // The list only grows, so every path of the last enumeration recorded is
    // in it still: the same enumeration again adds nothing, which one compare
    // of the raw text says, without folding or looking up each path.
    // Compared as bytes: char16_t's traits compare a code unit at a time.
    core::Monitor::Guard lock(mutex_);
    if (joined.size() == last_joined_.size() &&
        std::memcmp(joined.data(), last_joined_.data(), joined.size() * sizeof(char16_t)) == 0)
      return;
  }
  std::u16string folded(joined);
  for (char16_t& c : folded) c = core::AsciiLower(c);  // before the lock: no work under it
  core::Monitor::Guard lock(mutex_);
  for (size_t from = 0; from < folded.size();) {
    size_t end = folded.find(u'\0', from);
    if (end == std::u16string::npos) end = folded.size();
    const std::u16string_view path(folded.data() + from, end - from);
    if (!path.empty() && paths_.find(path) == paths_.end()) paths_.emplace(path);
    from = end + 1;
  }
  last_joined_ = joined;
}

void RecordModulePath(std::u16string path) { LoadedModuleList::Instance().Record(std::move(path)); }

bool AppendModulePath(ModuleSource& source, ModuleHandle module, std::u16string& to) {
  constexpr uint32_t kFirst = 260, kSecond = 1024;
  // Most paths fit the first buffer, which is on the stack and never cleared:
  // the system writes what it reports.
  std::array<char16_t, kFirst> first;
  uint32_t length = source.ModuleFileName(module, first.data(), kFirst);
  if (length == 0) return false;
  if (length < kFirst) {
    to.append(first.data(), length);
    return true;
  }
  std::u16string second(kSecond, u'\0');
  length = source.ModuleFileName(module, second.data(), kSecond);
  if (length == 0) return false;
  to.append(second.data(), length < kSecond ? length : kSecond);
  return true;
}

bool RecordLoadedModules(ModuleSource& source, LoadedModuleList& list) {
  constexpr uint32_t kHandleBytes = sizeof(ModuleHandle);
  constexpr uint32_t kFirstCount = 1024;
  // A process's modules fit the first list on the stack; more go to the heap.
  std::array<ModuleHandle, kFirstCount> first;
  std::vector<ModuleHandle> more;
  uint32_t needed = 0;
  if (!source.EnumModules(first.data(), kFirstCount * kHandleBytes, &needed)) return false;
  const ModuleHandle* handles = first.data();
  const uint32_t count = needed / kHandleBytes;
  if (count > kFirstCount) {
    // More modules than the first list held: read them all. The list keeps
    // the length the first call announced.
    more.assign(count, nullptr);
    uint32_t again = 0;
    if (!source.EnumModules(more.data(), count * kHandleBytes, &again)) return false;
    handles = more.data();
  }
  // Every path one after another, each ended by a null (which no path holds),
  // handed to the list whole: one lock for the lot, and no system call
  // under it.
  constexpr size_t kTypicalPath = 64;
  std::u16string joined;
  joined.reserve(count * kTypicalPath);
  for (uint32_t i = 0; i < count; ++i) {
    if (AppendModulePath(source, handles[i], joined)) joined.push_back(u'\0');
  }
  list.RecordJoined(joined);
  return true;
}

}  // namespace qv::sysinfo
