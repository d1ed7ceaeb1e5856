#include "vmdetect/detection.h"

#include <iterator>
#include <utility>

namespace qv::vmdetect {
namespace {

VendorFindings ProbeVendorOfCall(DetectionCall& call, const VendorConstants& vendor) {
  VendorProbeSources sources{call.firmware, call.directories, call.sources.Processor()};
  return ProbeVendor(vendor, sources, call.evidence);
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

const DetectionStep kGatherers[] = {
    {"PCI entries",
     [](DetectionCall& call) {
       EnumeratePciDevices(call.sources.Registry(), call.sources.Api(), call.evidence.pci_entries);
     }},
    {"firmware tokens",
     [](DetectionCall& call) { GatherFirmwareTokens(call.firmware, call.evidence); }},
    {"PnP device ids",
     [](DetectionCall& call) {
       GatherPnpDeviceIds(call.sources.PnpDevices(), call.evidence.pnp_device_ids);
     }},
};

const DetectionStep kProbes[] = {
    {"virtualBox",
     [](DetectionCall& call) {
       call.findings.virtual_box = ProbeVendorOfCall(call, kVirtualBoxConstants);
     }},
    {"vmware",
     [](DetectionCall& call) { call.findings.vmware = ProbeVendorOfCall(call, kVmwareConstants); }},
    {"parallels",
     [](DetectionCall& call) {
       call.findings.parallels = ProbeVendorOfCall(call, kParallelsConstants);
     }},
    {"hyperV",
     [](DetectionCall& call) {
       VendorProbeSources sources{call.firmware, call.directories, call.sources.Processor()};
       call.findings.hyper_v = ProbeHyperV(sources, call.evidence);
     }},
    {"sandboxie",
     [](DetectionCall& call) {
       SandboxieSources& sandboxie = call.sources.Sandboxie();
       const SandboxieObjectFlags flags = ProbeSandboxieObjects(sandboxie, call.directories);
       call.findings.sandboxie =
           ProbeSandboxieInternals(flags, sandboxie, call.sources.Api(), call.facts);
     }},
    {"qemu",
     [](DetectionCall& call) {
       call.findings.qemu = ProbeQemu(call.sources.Qemu(), call.evidence);
     }},
    {"systemSpecs",
     [](DetectionCall& call) { call.findings.system_specs = CollectSystemSpecs(call); }},
    {"acpiTable",
     [](DetectionCall& call) {
       SystemAcpiTableSource source(call.sources.Api());
       call.findings.acpi_table = AnalyzeAcpiTables(source);
     }},
    {"rawData",
     [](DetectionCall& call) {
       call.findings.raw_data = {JoinTokens(call.evidence.firm_tokens),
                                 JoinTokens(call.evidence.rsmb_tokens)};
     }},
};
static_assert(std::size(kProbes) == 9, "one probe per key of the result");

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
  for (const DetectionStep& gatherer : kEvidenceGatherers) gatherer.run(call);
  for (const DetectionStep& probe : kFindingProbes) probe.run(call);
  return std::move(call.findings);
}

}  // namespace qv::vmdetect
