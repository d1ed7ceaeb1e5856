#include "vmdetect/vendor_probes.h"

#include "core/text.h"

namespace qv::vmdetect {

const VendorConstants kVirtualBoxConstants = {
    .hypervisor_candidates = {"VBoxVBoxVBox"},
    .device_names = {u"VBoxGuest", u"VBoxMiniRdr"},
    .has_driver_object = true,
    .driver_names = {u"VBoxVideo", u"VBoxMouse"},
    .firm_signatures = {"VirtualBox", "Oracle", "innotek"},
    .rsmb_signatures = {"VirtualBox", "Oracle", "innotek"},
    .pci_vendor_id = 0x80EE,
    .pnp_table = &kVirtualBoxPnpSignatures,
};

const VendorConstants kVmwareConstants = {
    .hypervisor_candidates = {"VMwareVMware"},
    .device_names = {u"vmmemctl"},
    .firm_signatures = {"VMware"},
    .rsmb_signatures = {"VMware", "VMware, Inc."},
    .pci_vendor_id = 0x15AD,
    .pnp_table = &kVmwarePnpSignatures,
};

// The first Parallels candidate has 11 characters and a leading space: it
// matches only a vendor id whose twelfth byte is NUL.
const VendorConstants kParallelsConstants = {
    .hypervisor_candidates = {" lrpepyh vr", "Parallels Hv"},
    .device_names = {u"prl_pv", u"prl_tg", u"prl_time"},
    .firm_signatures = {"Parallels"},
    .rsmb_signatures = {"Parallels"},
    .pci_vendor_id = 0x1AB8,
    .pnp_table = &kParallelsPnpSignatures,
};

const char16_t kHyperVGenerationCounter[] = u"VmGenerationCounter";

namespace {
constexpr char16_t kDeviceDirectory[] = u"\\Device";
constexpr char16_t kDriverDirectory[] = u"\\Driver";
}  // namespace

bool HypervisorPresent(system::ProcessorIdentification& cpu) {
  return (cpu.Cpuid(kCpuidFeatures, 0).ecx & 0x80000000u) != 0;
}

std::string HypervisorVendorId(system::ProcessorIdentification& cpu) {
  const system::CpuidRegisters r = cpu.Cpuid(kCpuidHypervisorVendor, 0);
  std::string id;
  for (uint32_t reg : {r.ebx, r.ecx, r.edx}) {
    for (int i = 0; i < 4; ++i) id.push_back(static_cast<char>((reg >> (8 * i)) & 0xFF));
  }
  return id.substr(0, id.find('\0'));
}

bool HypervisorVendorIs(system::ProcessorIdentification& cpu, std::string_view candidate) {
  return core::EqualsIgnoreAsciiCase(HypervisorVendorId(cpu),
                                     candidate.substr(0, candidate.find('\0')));
}

namespace {

// The first candidate the vendor id equals (the candidate's own text), or
// none; none whenever the hypervisor bit is clear.
std::optional<std::string> HypervisorNameMatch(system::ProcessorIdentification& cpu,
                                               const NarrowTable& candidates) {
  if (!HypervisorPresent(cpu)) return std::nullopt;
  for (std::string_view candidate : candidates) {
    if (HypervisorVendorIs(cpu, candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

}  // namespace

VendorFindings ProbeVendor(const VendorConstants& vendor, VendorProbeSources& sources,
                           const DetectionEvidence& evidence) {
  VendorFindings findings;
  findings.hypervisor_name_match = HypervisorNameMatch(sources.cpu, vendor.hypervisor_candidates);
  findings.device_object = sources.directories.NamesPresent(kDeviceDirectory, vendor.device_names);
  if (vendor.has_driver_object) {
    findings.driver_object =
        sources.directories.NamesPresent(kDriverDirectory, vendor.driver_names);
  }
  findings.signature_scan_firmware =
      ScanFirmwareSignatures(sources.firmware, kProviderFirm, kFirmLowArea, vendor.firm_signatures);
  findings.signature_scan_rsmb =
      ScanFirmwareSignatures(sources.firmware, kProviderRsmb, 0, vendor.rsmb_signatures);
  findings.pci_hardware_id = PciKeyNamesByVendor(evidence.pci_entries, vendor.pci_vendor_id);
  if (vendor.pnp_table)
    findings.pnp_devices = MatchPnpDevices(*vendor.pnp_table, evidence.pnp_device_ids);
  return findings;
}

HyperVFindings ProbeHyperV(VendorProbeSources& sources, const DetectionEvidence& evidence) {
  HyperVFindings findings;
  if (sources.directories.Holds(kDeviceDirectory, kHyperVGenerationCounter)) {
    findings.device_object.push_back(core::Utf16ToUtf8(kHyperVGenerationCounter));
  }
  findings.pnp_devices = MatchPnpDevices(kHyperVPnpSignatures, evidence.pnp_device_ids);
  return findings;
}

}  // namespace qv::vmdetect
