// The hypervisor vendor probes: VirtualBox, VMware and Parallels by one
// procedure with per-vendor constants, and the smaller Hyper-V probe. Each
// gathers raw findings of independent tests; none of them decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vmdetect/evidence.h"
#include "vmdetect/firmware.h"
#include "vmdetect/object_namespace.h"
#include "vmdetect/signatures.h"
#include "vmdetect/system_api.h"

namespace qv::vmdetect {

struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

// The processor's identification instruction.
class ProcessorIdentification {
 public:
  virtual ~ProcessorIdentification() = default;
  virtual CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) = 0;
};

constexpr uint32_t kCpuidFeatures = 1;
constexpr uint32_t kCpuidHypervisorVendor = 0x40000000;

// Bit 31 of ECX for leaf 1.
bool hypervisorPresent(ProcessorIdentification& cpu);
// The twelve vendor bytes of leaf 0x40000000 (EBX, ECX, EDX, each
// little-endian), as text up to the first NUL.
std::string hypervisorVendorId(ProcessorIdentification& cpu);
// Whether the vendor id equals the candidate, ignoring ASCII case, up to and
// including the terminating NUL of both. The leaf is read afresh each time.
bool hypervisorVendorIs(ProcessorIdentification& cpu, std::string_view candidate);
// The first candidate the vendor id equals (the candidate's own text), or
// none; none whenever the hypervisor bit is clear.
std::optional<std::string> hypervisorNameMatch(ProcessorIdentification& cpu,
                                               const NarrowTable& candidates);

struct VendorConstants {
  NarrowTable hypervisorCandidates;
  std::vector<const char16_t*> deviceNames;  // under \Device
  bool hasDriverObject = false;
  std::vector<const char16_t*> driverNames;  // under \Driver
  NarrowTable firmSignatures;
  NarrowTable rsmbSignatures;
  uint32_t pciVendorId = 0;
  const NarrowTable* pnpTable = nullptr;
};

extern const VendorConstants virtualBoxConstants;
extern const VendorConstants vmwareConstants;
extern const VendorConstants parallelsConstants;
extern const char16_t kHyperVGenerationCounter[];

struct VendorFindings {
  std::vector<std::string> deviceObject;
  std::optional<std::vector<std::string>> driverObject;  // only for a vendor that has the key
  std::vector<std::string> pciHardwareId;
  std::vector<std::string> signatureScanFirmware;
  std::vector<std::string> signatureScanRSMB;
  std::optional<std::string> hypervisorNameMatch;
  std::vector<std::string> pnpDevices;
};

struct HyperVFindings {
  std::vector<std::string> deviceObject;
  std::vector<std::string> pnpDevices;
};

// What the vendor probes read the system through.
struct VendorProbeSystem {
  SystemApi& api;
  FirmwareQuery& firmware;
  ObjectNamespace& objects;
  ProcessorIdentification& cpu;
  uint32_t majorVersion;  // of the system facts: how firmware tables are read
};

VendorFindings probeVendor(const VendorConstants& vendor, VendorProbeSystem& system,
                           const DetectionEvidence& evidence);
HyperVFindings probeHyperV(VendorProbeSystem& system, const DetectionEvidence& evidence);

}  // namespace qv::vmdetect
