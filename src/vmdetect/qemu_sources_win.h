// The QEMU probe's and the PnP gatherer's system side: the call's WMI session
// on the calling thread, the registry reader and the process search.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vmdetect/qemu_probe.h"
#include "wmi/wmi_session_win.h"

namespace qv::vmdetect {

// The WQL texts detectVM sends to ROOT\CIMV2.
inline constexpr char16_t kQemuDiskQuery[] =
    u"SELECT Model, DeviceID FROM Win32_DiskDrive WHERE Model LIKE '%QEMU%'";
inline constexpr char16_t kBiosVersionQuery[] =
    u"SELECT BIOSVersion, SMBIOSBIOSVersion FROM Win32_Bios";
inline constexpr char16_t kPnpDeviceQuery[] = u"SELECT DeviceID FROM Win32_PnPEntity";

// The one WMI session of a detectVM call, opened by its first query on the
// calling thread. A session that did not connect is not kept: the next query
// opens its own, which prints what a failed open prints.
class DetectionWmi {
 public:
  std::vector<wmi::WmiRow> QueryCimv2(const char16_t* wql);

 private:
  std::unique_ptr<wmi::WmiSession> session_;
};

class SystemQemuSources final : public QemuSources {
 public:
  explicit SystemQemuSources(DetectionWmi& wmi) : wmi_(wmi) {}
  std::vector<DiskDriveRow> QemuDiskDrives() override;
  std::vector<BiosRow> BiosVersions() override;
  uint32_t ReadRegistryString(std::u16string_view key_path, std::u16string_view value_name,
                              std::u16string& value) override;
  bool FindProcesses(const WideTable& names, std::vector<std::u16string>& found) override;

 private:
  DetectionWmi& wmi_;
};

// Replaces the list with the text DeviceID of every Plug and Play entity
// that WMI reports, in row order.
void GatherPnpDeviceIds(DetectionWmi& wmi, std::vector<std::string>& ids);

}  // namespace qv::vmdetect
