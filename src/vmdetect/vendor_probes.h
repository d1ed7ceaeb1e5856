// The hypervisor vendor probes: VirtualBox, VMware and Parallels by one
// procedure with per-vendor constants, and the smaller Hyper-V probe. Each
// gathers raw findings of independent tests; none of them decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/processor.h"
#include "vmdetect/evidence.h"
#include "vmdetect/firmware.h"
#include "vmdetect/object_namespace.h"
#include "vmdetect/signatures.h"
#include "vmdetect/system_api.h"

namespace qv::vmdetect {

constexpr uint32_t kCpuidFeatures = 1;
constexpr uint32_t kCpuidHypervisorVendor = 0x40000000;

// Bit 31 of ECX for leaf 1.
bool HypervisorPresent(system::ProcessorIdentification& cpu);
// The twelve vendor bytes of leaf 0x40000000 (EBX, ECX, EDX, each
// little-endian), as text up to the first NUL.
std::string HypervisorVendorId(system::ProcessorIdentification& cpu);
// Whether the vendor id equals the candidate, ignoring ASCII case, up to and
// including the terminating NUL of both. The leaf is read afresh each time.
bool HypervisorVendorIs(system::ProcessorIdentification& cpu, std::string_view candidate);

struct VendorConstants {
  NarrowTable hypervisor_candidates{};
  std::vector<const char16_t*> device_names{};  // under \Device
  bool has_driver_object = false;
  std::vector<const char16_t*> driver_names{};  // under \Driver
  NarrowTable firm_signatures{};
  NarrowTable rsmb_signatures{};
  uint32_t pci_vendor_id = 0;
  const NarrowTable* pnp_table = nullptr;
};

extern const VendorConstants kVirtualBoxConstants;
extern const VendorConstants kVmwareConstants;
extern const VendorConstants kParallelsConstants;
extern const char16_t kHyperVGenerationCounter[];

struct VendorFindings {
  std::vector<std::string> device_object;
  std::optional<std::vector<std::string>> driver_object;  // only for a vendor that has the key
  std::vector<std::string> pci_hardware_id;
  std::vector<std::string> signature_scan_firmware;
  std::vector<std::string> signature_scan_rsmb;
  std::optional<std::string> hypervisor_name_match;
  std::vector<std::string> pnp_devices;
};

struct HyperVFindings {
  std::vector<std::string> device_object;
  std::vector<std::string> pnp_devices;
};

// What the vendor probes read the system through: the call's shared
// firmware tables and directory listings, and the processor.
struct VendorProbeSources {
  FirmwareTables& firmware;
  DirectoryListings& directories;
  system::ProcessorIdentification& cpu;
};

VendorFindings ProbeVendor(const VendorConstants& vendor, VendorProbeSources& sources,
                           const DetectionEvidence& evidence);
HyperVFindings ProbeHyperV(VendorProbeSources& sources, const DetectionEvidence& evidence);

}  // namespace qv::vmdetect
