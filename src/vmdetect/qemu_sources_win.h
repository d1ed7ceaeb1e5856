// The QEMU probe's and the PnP gatherer's system side: WMI sessions opened on
// the calling thread, the registry reader and the process search.
#pragma once

#include <string>
#include <vector>

#include "vmdetect/qemu_probe.h"

namespace qv::vmdetect {

class SystemQemuSources final : public QemuSources {
 public:
  std::vector<DiskDriveRow> QemuDiskDrives() override;
  std::vector<BiosRow> BiosVersions() override;
  uint32_t ReadRegistryString(std::u16string_view key_path, std::u16string_view value_name,
                              std::u16string& value) override;
  bool FindProcesses(const WideTable& names, std::vector<std::u16string>& found) override;
};

// Replaces the list with the text DeviceID of every Plug and Play entity
// that WMI reports, in row order.
void GatherPnpDeviceIds(std::vector<std::string>& ids);

}  // namespace qv::vmdetect
