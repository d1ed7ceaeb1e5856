// The QEMU and Bochs probe: WMI disk and BIOS data, registry values,
// running guest agents, PnP device ids and the firmware text tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vmdetect/evidence.h"
#include "vmdetect/signatures.h"

namespace qv::vmdetect {

struct DiskDriveRow {
  WmiText model;
  WmiText device_id;
};

struct BiosRow {
  WmiText bios_version;         // "BIOSVersion"
  WmiText smbios_bios_version;  // "SMBIOSBIOSVersion"
};

// What the probe reads, each through its own session or call.
class QemuSources {
 public:
  virtual ~QemuSources() = default;
  // SELECT Model, DeviceID FROM Win32_DiskDrive WHERE Model LIKE '%QEMU%'
  virtual std::vector<DiskDriveRow> QemuDiskDrives() = 0;
  // SELECT BIOSVersion, SMBIOSBIOSVersion FROM Win32_Bios
  virtual std::vector<BiosRow> BiosVersions() = 0;
  // A string or multi-string value under HKEY_LOCAL_MACHINE; 0 on success.
  virtual uint32_t ReadRegistryString(std::u16string_view key_path, std::u16string_view value_name,
                                      std::u16string& value) = 0;
  // The executable names, as the snapshot gives them, of the running
  // processes named in the list; false when the search did not succeed.
  virtual bool FindProcesses(const WideTable& names, std::vector<std::u16string>& found) = 0;
};

struct QemuFindings {
  std::vector<std::string> drive_names;
  std::vector<std::u16string> registry_keys;
  std::vector<std::string> bios_info;
  std::vector<std::u16string> processes;
  std::vector<std::string> pnp_devices;
  std::set<std::string> signature_scan_firmware;
  std::set<std::string> signature_scan_rsmb;
};

// "deviceId\model", or the model alone; nothing for a row without a text model.
std::optional<std::string> QemuDriveEntry(const DiskDriveRow& row);
// "keyPath::valueName: value" when the value was read, is not empty and
// mentions qemu or bochs in any case.
std::optional<std::u16string> QemuRegistryEntry(const RegistryValueRef& ref, uint32_t read_status,
                                                std::u16string_view value);
// "column: text" for each version column of the row that holds an emulator
// word in its own case.
void AppendBiosInfo(const BiosRow& row, std::vector<std::string>& out);

// The seven values, in their order.
QemuFindings ProbeQemu(QemuSources& sources, const DetectionEvidence& evidence);

}  // namespace qv::vmdetect
