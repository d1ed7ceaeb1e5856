#include "vmdetect/qemu_sources_win.h"

#include <string_view>

namespace qv::vmdetect {

uint32_t SystemQemuSources::ReadRegistryString(std::u16string_view key_path,
                                               std::u16string_view value_name,
                                               std::u16string& value) {
  return system::ReadRegistryString(registry_, std::u16string(key_path), std::u16string(value_name),
                                    value);
}

bool SystemQemuSources::FindProcesses(const WideTable& names, std::vector<std::u16string>& found) {
  const system::NameList wanted(names.begin(), names.end());
  system::ProcessList entries;
  if (system::FindProcessesByNames(processes_, wanted, entries) != system::ProcessOpStatus::Ok) {
    return false;
  }
  for (const system::ProcessEntry& entry : entries) found.emplace_back(system::ExeFileName(entry));
  return true;
}

}  // namespace qv::vmdetect
