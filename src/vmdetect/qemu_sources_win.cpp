#include "vmdetect/qemu_sources_win.h"

#include <string_view>

namespace qv::vmdetect {

uint32_t SystemQemuSources::ReadRegistryString(std::u16string_view key_path,
                                               std::u16string_view value_name,
                                               std::u16string& value) {
  return sysinfo::ReadRegistryString(registry_, std::u16string(key_path),
                                     std::u16string(value_name), value);
}

bool SystemQemuSources::FindProcesses(const WideTable& names, std::vector<std::u16string>& found) {
  const desktop::NameList wanted(names.begin(), names.end());
  desktop::ProcessList entries;
  if (desktop::FindProcessesByNames(processes_, wanted, entries) != desktop::ProcessOpStatus::Ok) {
    return false;
  }
  for (const desktop::ProcessEntry& entry : entries)
    found.emplace_back(desktop::ExeFileName(entry));
  return true;
}

}  // namespace qv::vmdetect
