// The QEMU probe's system side: the call's WMI rows, and the registry reader
// and the process search of the areas that own them, each by the interface
// its area publishes.
#pragma once

#include <string>
#include <vector>

#include "desktop/process.h"
#include "sysinfo/registry.h"
#include "vmdetect/detection_wmi_win.h"
#include "vmdetect/qemu_probe.h"

namespace qv::vmdetect {

class SystemQemuSources final : public QemuSources {
 public:
  SystemQemuSources(DetectionWmi& wmi, sysinfo::RegistryApi& registry,
                    desktop::ProcessApi& processes)
      : wmi_(wmi), registry_(registry), processes_(processes) {}
  std::vector<DiskDriveRow> QemuDiskDrives() override { return wmi_.QemuDiskDrives(); }
  std::vector<BiosRow> BiosVersions() override { return wmi_.BiosVersions(); }
  uint32_t ReadRegistryString(std::u16string_view key_path, std::u16string_view value_name,
                              std::u16string& value) override;
  bool FindProcesses(const WideTable& names, std::vector<std::u16string>& found) override;

 private:
  DetectionWmi& wmi_;
  sysinfo::RegistryApi& registry_;
  desktop::ProcessApi& processes_;
};

}  // namespace qv::vmdetect
