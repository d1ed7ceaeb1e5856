#include "vmdetect/vendor_probes.h"

#include "core/text.h"

namespace qv::vmdetect {

const VendorConstants virtualBoxConstants = {
    {"VBoxVBoxVBox"},
    {u"VBoxGuest", u"VBoxMiniRdr"},
    true,
    {u"VBoxVideo", u"VBoxMouse"},
    {"VirtualBox", "Oracle", "innotek"},
    {"VirtualBox", "Oracle", "innotek"},
    0x80EE,
    &virtualBoxPnpSignatures,
};

const VendorConstants vmwareConstants = {
    {"VMwareVMware"}, {u"vmmemctl"},        false, {}, {"VMware"}, {"VMware", "VMware, Inc."},
    0x15AD,           &vmwarePnpSignatures,
};

// The first Parallels candidate has 11 characters and a leading space: it
// matches only a vendor id whose twelfth byte is NUL.
const VendorConstants parallelsConstants = {
    {" lrpepyh vr", "Parallels Hv"},
    {u"prl_pv", u"prl_tg", u"prl_time"},
    false,
    {},
    {"Parallels"},
    {"Parallels"},
    0x1AB8,
    &parallelsPnpSignatures,
};

const char16_t kHyperVGenerationCounter[] = u"VmGenerationCounter";

namespace {
constexpr char16_t kDeviceDirectory[] = u"\\Device";
constexpr char16_t kDriverDirectory[] = u"\\Driver";
}  // namespace

bool hypervisorPresent(ProcessorIdentification& cpu) {
  return (cpu.Cpuid(kCpuidFeatures, 0).ecx & 0x80000000u) != 0;
}

std::string hypervisorVendorId(ProcessorIdentification& cpu) {
  const CpuidRegisters r = cpu.Cpuid(kCpuidHypervisorVendor, 0);
  std::string id;
  for (uint32_t reg : {r.ebx, r.ecx, r.edx}) {
    for (int i = 0; i < 4; ++i) id.push_back(static_cast<char>((reg >> (8 * i)) & 0xFF));
  }
  return id.substr(0, id.find('\0'));
}

bool hypervisorVendorIs(ProcessorIdentification& cpu, std::string_view candidate) {
  return EqualsIgnoreAsciiCase(hypervisorVendorId(cpu), candidate.substr(0, candidate.find('\0')));
}

std::optional<std::string> hypervisorNameMatch(ProcessorIdentification& cpu,
                                               const NarrowTable& candidates) {
  if (!hypervisorPresent(cpu)) return std::nullopt;
  for (std::string_view candidate : candidates) {
    if (hypervisorVendorIs(cpu, candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

VendorFindings probeVendor(const VendorConstants& vendor, VendorProbeSystem& system,
                           const DetectionEvidence& evidence) {
  VendorFindings findings;
  findings.hypervisorNameMatch = hypervisorNameMatch(system.cpu, vendor.hypervisorCandidates);
  findings.deviceObject =
      namesPresentInDirectory(system.objects, system.api, kDeviceDirectory, vendor.deviceNames);
  if (vendor.hasDriverObject) {
    findings.driverObject =
        namesPresentInDirectory(system.objects, system.api, kDriverDirectory, vendor.driverNames);
  }
  findings.signatureScanFirmware =
      scanFirmwareSignatures(system.api, system.firmware, system.majorVersion, kProviderFirm,
                             kFirmLowArea, vendor.firmSignatures);
  findings.signatureScanRSMB = scanFirmwareSignatures(
      system.api, system.firmware, system.majorVersion, kProviderRsmb, 0, vendor.rsmbSignatures);
  findings.pciHardwareId = pciKeyNamesByVendor(evidence.pciEntries, vendor.pciVendorId);
  if (vendor.pnpTable)
    findings.pnpDevices = matchPnpDevices(*vendor.pnpTable, evidence.pnpDeviceIds);
  return findings;
}

HyperVFindings probeHyperV(VendorProbeSystem& system, const DetectionEvidence& evidence) {
  HyperVFindings findings;
  if (findObjectDirectoryEntry(system.objects, system.api, kDeviceDirectory,
                               kHyperVGenerationCounter) >= 0) {
    findings.deviceObject.push_back(Utf16ToUtf8(kHyperVGenerationCounter));
  }
  findings.pnpDevices = matchPnpDevices(hyperVPnpSignatures, evidence.pnpDeviceIds);
  return findings;
}

}  // namespace qv::vmdetect
