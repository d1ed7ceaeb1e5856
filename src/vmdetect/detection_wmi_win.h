// The WMI rows of one detectVM call: the PnP device ids of the shared
// evidence and the QEMU probe's disk and BIOS rows.
#pragma once

#include <vector>

#include "vmdetect/evidence.h"
#include "vmdetect/qemu_probe.h"
#include "wmi/wmi_value.h"

namespace qv::vmdetect {

// The WQL texts detectVM sends to ROOT\CIMV2.
inline constexpr char16_t kQemuDiskQuery[] =
    u"SELECT Model, DeviceID FROM Win32_DiskDrive WHERE Model LIKE '%QEMU%'";
inline constexpr char16_t kBiosVersionQuery[] =
    u"SELECT BIOSVersion, SMBIOSBIOSVersion FROM Win32_Bios";
inline constexpr char16_t kPnpDeviceQuery[] = u"SELECT DeviceID FROM Win32_PnPEntity";

// The first rows asked for run all three queries on one session of the
// calling thread, which is closed before they are returned, so that the
// call holds the process's WMI turn for those queries only; the others are
// then answered from what it read. A session whose opening or connect failed
// is not kept: each later query opens its own. A session that missed its
// turn, or whose opening or connect ran past its budget, ends the WMI
// queries of the call, with one report.
class DetectionWmi final : public PnpDeviceSource {
 public:
  std::vector<WmiText> PnpDeviceIds() override;
  std::vector<DiskDriveRow> QemuDiskDrives();
  std::vector<BiosRow> BiosVersions();

 private:
  void Gather();
  bool gathered_ = false;
  std::vector<wmi::WmiRow> disks_;
  std::vector<wmi::WmiRow> bios_;
  std::vector<wmi::WmiRow> pnp_;
};

}  // namespace qv::vmdetect
