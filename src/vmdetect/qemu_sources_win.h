// The QEMU probe's and the PnP gatherer's system side: WMI sessions opened on
// the calling thread, the registry reader and the process search.
#pragma once

#include <string>
#include <vector>

#include "vmdetect/qemu_probe.h"

namespace qv::vmdetect {

class SystemQemuSources final : public QemuSources {
 public:
  std::vector<DiskDriveRow> qemuDiskDrives() override;
  std::vector<BiosRow> biosVersions() override;
  uint32_t readRegistryString(std::u16string_view keyPath, std::u16string_view valueName,
                              std::u16string& value) override;
  bool findProcesses(const WideTable& names, std::vector<std::u16string>& found) override;
};

// Replaces the list with the text DeviceID of every Plug and Play entity
// that WMI reports, in row order.
void gatherPnpDeviceIds(std::vector<std::string>& ids);

}  // namespace qv::vmdetect
