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

// The WMI rows of one detectVM call: the first query asked for runs all
// three on one session of the calling thread, which is closed before it
// returns, so that the call holds the process's WMI turn for those queries
// only; the others are then answered from what it read.
class DetectionWmi {
 public:
  std::vector<wmi::WmiRow> QueryCimv2(const char16_t* wql);

 private:
  bool gathered_ = false;
  std::vector<wmi::WmiRow> disks_;
  std::vector<wmi::WmiRow> bios_;
  std::vector<wmi::WmiRow> pnp_;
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
