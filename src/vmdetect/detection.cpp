#include "vmdetect/detection.h"

#include <utility>

namespace qv::vmdetect {
namespace {

VendorFindings ProbeVendorOfCall(DetectionCall& call, const VendorConstants& vendor) {
  VendorProbeSources sources{call.firmware, call.directories, call.sources.Processor()};
  return ProbeVendor(vendor, sources, call.evidence);
}

// The probes of detection_probes.inc, each on one call's state.
VendorFindings ProbeVirtualBox(DetectionCall& call) {
  return ProbeVendorOfCall(call, kVirtualBoxConstants);
}

VendorFindings ProbeVmware(DetectionCall& call) {
  return ProbeVendorOfCall(call, kVmwareConstants);
}

VendorFindings ProbeParallels(DetectionCall& call) {
  return ProbeVendorOfCall(call, kParallelsConstants);
}

HyperVFindings ProbeHyperVOfCall(DetectionCall& call) {
  VendorProbeSources sources{call.firmware, call.directories, call.sources.Processor()};
  return ProbeHyperV(sources, call.evidence);
}

SandboxieFindings ProbeSandboxieOfCall(DetectionCall& call) {
  SandboxieSources& sandboxie = call.sources.Sandboxie();
  const SandboxieObjectFlags flags = ProbeSandboxieObjects(sandboxie, call.directories);
  return ProbeSandboxieInternals(flags, sandboxie, call.sources.Api(), call.facts);
}

QemuFindings ProbeQemuOfCall(DetectionCall& call) {
  return ProbeQemu(call.sources.Qemu(), call.evidence);
}

SystemSpecs CollectSystemSpecs(DetectionCall& call) {
  SystemApi* api = &call.sources.Api();
  SystemCpuTopology cpu(api);
  SystemWindowsVolume volume(api);
  SystemPhysicalMemory memory(api);
  HypervisorGatewayIdentifier gateway(&call.sources.Gateways());
  return SystemSpecsCollector(&cpu, &volume, &memory, &call.sources.AudioEndpoints(), &gateway)
      .CollectSpecs();
}

AcpiFindings AnalyzeAcpiTablesOfCall(DetectionCall& call) {
  SystemAcpiTableSource source(call.sources.Api());
  return AnalyzeAcpiTables(source);
}

RawFirmwareText JoinFirmwareText(DetectionCall& call) {
  return {JoinTokens(call.evidence.firm_tokens), JoinTokens(call.evidence.rsmb_tokens)};
}

const DetectionStep kGatherers[] = {
    // PCI entries
    [](DetectionCall& call) {
      EnumeratePciDevices(call.sources.Registry(), call.sources.Api(), call.evidence.pci_entries);
    },
    // firmware tokens
    [](DetectionCall& call) { GatherFirmwareTokens(call.firmware, call.evidence); },
    // PnP device ids
    [](DetectionCall& call) {
      GatherPnpDeviceIds(call.sources.PnpDevices(), call.evidence.pnp_device_ids);
    },
};

const DetectionStep kProbes[] = {
#define QV_DETECTION_PROBE(key, member, type, probe, convert) \
  [](DetectionCall& call) { call.findings.member = probe(call); },
#include "vmdetect/detection_probes.inc"
#undef QV_DETECTION_PROBE
};

}  // namespace

const std::span<const DetectionStep> kEvidenceGatherers(kGatherers);
const std::span<const DetectionStep> kFindingProbes(kProbes);

DetectionCall::DetectionCall(DetectionSources& call_sources)
    : sources(call_sources),
      facts(RecordHostFacts(call_sources.HostFactsCalls())),
      directories(call_sources.Objects(), call_sources.Api()),
      firmware(call_sources.Api(), call_sources.Firmware()) {}

DetectionFindings Detect(DetectionSources& sources) {
  DetectionCall call(sources);
  for (const DetectionStep gather : kEvidenceGatherers) gather(call);
  for (const DetectionStep probe : kFindingProbes) probe(call);
  return std::move(call.findings);
}

}  // namespace qv::vmdetect
