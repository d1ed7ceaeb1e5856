#include "vmdetect/qemu_probe.h"

namespace qv::vmdetect {

std::optional<std::string> QemuDriveEntry(const DiskDriveRow& row) {
  if (!row.model) return std::nullopt;
  std::string entry;
  if (row.device_id) entry = *row.device_id + "\\";
  entry += *row.model;
  return entry;
}

std::optional<std::u16string> QemuRegistryEntry(const RegistryValueRef& ref, uint32_t read_status,
                                                std::u16string_view value) {
  if (read_status != 0 || value.empty() ||
      !ContainsAnyIgnoreCaseWide(kEmulatorRegistryWords, value)) {
    return std::nullopt;
  }
  std::u16string entry(ref.key_path);
  entry += u"::";
  entry += ref.value_name;
  entry += u": ";
  entry += value;
  return entry;
}

void AppendBiosInfo(const BiosRow& row, std::vector<std::string>& out) {
  const std::pair<const char*, const WmiText*> columns[] = {
      {"BIOSVersion", &row.bios_version}, {"SMBIOSBIOSVersion", &row.smbios_bios_version}};
  for (const auto& [column, text] : columns) {
    if (*text && ContainsAny(kEmulatorFirmwareWords, **text))
      out.push_back(std::string(column) + ": " + **text);
  }
}

QemuFindings ProbeQemu(QemuSources& sources, const DetectionEvidence& evidence) {
  QemuFindings findings;
  for (const DiskDriveRow& row : sources.QemuDiskDrives()) {
    if (std::optional<std::string> entry = QemuDriveEntry(row))
      findings.drive_names.push_back(std::move(*entry));
  }
  for (const RegistryValueRef& ref : kEmulatorRegistryValues) {
    std::u16string value;
    const uint32_t status = sources.ReadRegistryString(ref.key_path, ref.value_name, value);
    if (std::optional<std::u16string> entry = QemuRegistryEntry(ref, status, value)) {
      findings.registry_keys.push_back(std::move(*entry));
    }
  }
  for (const BiosRow& row : sources.BiosVersions()) AppendBiosInfo(row, findings.bios_info);
  std::vector<std::u16string> found;
  if (sources.FindProcesses(kEmulatorGuestProcesses, found)) findings.processes = std::move(found);
  findings.pnp_devices = MatchPnpDevices(kQemuPnpSignatures, evidence.pnp_device_ids);
  findings.signature_scan_firmware =
      FilterContainingAny(evidence.firm_tokens, kEmulatorFirmwareWords);
  findings.signature_scan_rsmb = FilterContainingAny(evidence.rsmb_tokens, kEmulatorFirmwareWords);
  return findings;
}

}  // namespace qv::vmdetect
