#include "vmdetect/qemu_probe.h"

namespace qv::vmdetect {

std::optional<std::string> qemuDriveEntry(const DiskDriveRow& row) {
  if (!row.model) return std::nullopt;
  std::string entry;
  if (row.deviceId) entry = *row.deviceId + "\\";
  entry += *row.model;
  return entry;
}

std::optional<std::u16string> qemuRegistryEntry(const RegistryValueRef& ref, uint32_t readStatus,
                                                std::u16string_view value) {
  if (readStatus != 0 || value.empty() ||
      !containsAnyIgnoreCaseWide(emulatorRegistryWords, value)) {
    return std::nullopt;
  }
  std::u16string entry(ref.keyPath);
  entry += u"::";
  entry += ref.valueName;
  entry += u": ";
  entry += value;
  return entry;
}

void appendBiosInfo(const BiosRow& row, std::vector<std::string>& out) {
  const std::pair<const char*, const WmiText*> columns[] = {
      {"BIOSVersion", &row.biosVersion}, {"SMBIOSBIOSVersion", &row.smbiosBiosVersion}};
  for (const auto& [column, text] : columns) {
    if (*text && containsAny(emulatorFirmwareWords, **text))
      out.push_back(std::string(column) + ": " + **text);
  }
}

QemuFindings probeQemu(QemuSources& sources, const DetectionEvidence& evidence) {
  QemuFindings findings;
  for (const DiskDriveRow& row : sources.qemuDiskDrives()) {
    if (std::optional<std::string> entry = qemuDriveEntry(row))
      findings.driveNames.push_back(std::move(*entry));
  }
  for (const RegistryValueRef& ref : emulatorRegistryValues) {
    std::u16string value;
    const uint32_t status = sources.readRegistryString(ref.keyPath, ref.valueName, value);
    if (std::optional<std::u16string> entry = qemuRegistryEntry(ref, status, value)) {
      findings.registryKeys.push_back(std::move(*entry));
    }
  }
  for (const BiosRow& row : sources.biosVersions()) appendBiosInfo(row, findings.biosInfo);
  std::vector<std::u16string> found;
  if (sources.findProcesses(emulatorGuestProcesses, found)) findings.processes = std::move(found);
  findings.pnpDevices = matchPnpDevices(qemuPnpSignatures, evidence.pnpDeviceIds);
  findings.signatureScanFirmware = filterContainingAny(evidence.firmTokens, emulatorFirmwareWords);
  findings.signatureScanRSMB = filterContainingAny(evidence.rsmbTokens, emulatorFirmwareWords);
  return findings;
}

}  // namespace qv::vmdetect
