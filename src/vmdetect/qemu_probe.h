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

// A text column of a WMI row: present only when its value is text (VT_BSTR)
// and holds a value.
using WmiText = std::optional<std::string>;

struct DiskDriveRow {
  WmiText model;
  WmiText deviceId;
};

struct BiosRow {
  WmiText biosVersion;        // "BIOSVersion"
  WmiText smbiosBiosVersion;  // "SMBIOSBIOSVersion"
};

// What the probe reads, each through its own session or call.
class QemuSources {
 public:
  virtual ~QemuSources() = default;
  // SELECT Model, DeviceID FROM Win32_DiskDrive WHERE Model LIKE '%QEMU%'
  virtual std::vector<DiskDriveRow> qemuDiskDrives() = 0;
  // SELECT BIOSVersion, SMBIOSBIOSVersion FROM Win32_Bios
  virtual std::vector<BiosRow> biosVersions() = 0;
  // A string or multi-string value under HKEY_LOCAL_MACHINE; 0 on success.
  virtual uint32_t readRegistryString(std::u16string_view keyPath, std::u16string_view valueName,
                                      std::u16string& value) = 0;
  // The executable names, as the snapshot gives them, of the running
  // processes named in the list; false when the search did not succeed.
  virtual bool findProcesses(const WideTable& names, std::vector<std::u16string>& found) = 0;
};

struct QemuFindings {
  std::vector<std::string> driveNames;
  std::vector<std::u16string> registryKeys;
  std::vector<std::string> biosInfo;
  std::vector<std::u16string> processes;
  std::vector<std::string> pnpDevices;
  std::set<std::string> signatureScanFirmware;
  std::set<std::string> signatureScanRSMB;
};

// "deviceId\model", or the model alone; nothing for a row without a text model.
std::optional<std::string> qemuDriveEntry(const DiskDriveRow& row);
// "keyPath::valueName: value" when the value was read, is not empty and
// mentions qemu or bochs in any case.
std::optional<std::u16string> qemuRegistryEntry(const RegistryValueRef& ref, uint32_t readStatus,
                                                std::u16string_view value);
// "column: text" for each version column of the row that holds an emulator
// word in its own case.
void appendBiosInfo(const BiosRow& row, std::vector<std::string>& out);

// The seven values, in their order.
QemuFindings probeQemu(QemuSources& sources, const DetectionEvidence& evidence);

}  // namespace qv::vmdetect
