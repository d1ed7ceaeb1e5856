// The QEMU probe's system side: the call's WMI rows, and the shared system
// readers' registry and process list, each by its interface.
#pragma once

#include <string>
#include <vector>

#include "system/processes.h"
#include "system/registry.h"
#include "vmdetect/detection_wmi_win.h"
#include "vmdetect/qemu_probe.h"

namespace qv::vmdetect {

class SystemQemuSources final : public QemuSources {
 public:
  SystemQemuSources(DetectionWmi& wmi, system::RegistryApi& registry, system::ProcessApi& processes)
      : wmi_(wmi), registry_(registry), processes_(processes) {}
  std::vector<DiskDriveRow> QemuDiskDrives() override { return wmi_.QemuDiskDrives(); }
  std::vector<BiosRow> BiosVersions() override { return wmi_.BiosVersions(); }
  uint32_t ReadRegistryString(std::u16string_view key_path, std::u16string_view value_name,
                              std::u16string& value) override;
  bool FindProcesses(const WideTable& names, std::vector<std::u16string>& found) override;

 private:
  DetectionWmi& wmi_;
  system::RegistryApi& registry_;
  system::ProcessApi& processes_;
};

}  // namespace qv::vmdetect
