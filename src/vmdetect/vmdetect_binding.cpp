#include "vmdetect/vmdetect_binding.h"

#include "core/values_binding.h"
#include "vmdetect/audio_endpoints_win.h"
#include "vmdetect/evidence.h"
#include "vmdetect/firmware.h"
#include "vmdetect/firmware_query_win.h"
#include "vmdetect/gateway_win.h"
#include "vmdetect/host_facts_win.h"
#include "vmdetect/object_namespace.h"
#include "vmdetect/object_namespace_win.h"
#include "vmdetect/processor_win.h"
#include "vmdetect/qemu_sources_win.h"
#include "vmdetect/sandboxie_win.h"
#include "vmdetect/system_api_win.h"
#include "vmdetect/vendor_probes.h"

namespace qv::vmdetect {
namespace {

Napi::Value VendorFindingsToScript(Napi::Env env, const VendorFindings& f) {
  js::Record r(env);
  r.Set("deviceObject", js::TextList(env, f.device_object));
  if (f.driver_object) r.Set("driverObject", js::TextList(env, *f.driver_object));
  r.Set("pciHardwareId", js::TextList(env, f.pci_hardware_id))
      .Set("signatureScanFirmware", js::TextList(env, f.signature_scan_firmware))
      .Set("signatureScanRSMB", js::TextList(env, f.signature_scan_rsmb))
      .Set("hypervisorNameMatch", js::OptionalText(env, f.hypervisor_name_match))
      .Set("pnpDevices", js::TextList(env, f.pnp_devices));
  return r;
}

Napi::Value HyperVFindingsToScript(Napi::Env env, const HyperVFindings& f) {
  return js::Record(env)
      .Set("deviceObject", js::TextList(env, f.device_object))
      .Set("pnpDevices", js::TextList(env, f.pnp_devices));
}

Napi::Value SystemSpecsObject(Napi::Env env, const SystemSpecs& s) {
  return js::Record(env)
      .Set("isSingleCore", js::Flag(env, s.is_single_core))
      .Set("multiplePhysicalCpus",
           s.multiple_physical_cpus == 0 ? env.Null() : js::Number(env, s.multiple_physical_cpus))
      .Set("lowTotalMemory", js::ZeroAsAbsent(env, s.low_total_memory))
      .Set("lowTotalDiskSpace", js::ZeroAsAbsent(env, s.low_total_disk_space))
      .Set("noAudioDevices", js::Flag(env, s.no_audio_devices))
      .Set("hypervisorGatewayAddress", js::Text(env, s.hypervisor_gateway_address));
}

Napi::Value QemuFindingsToScript(Napi::Env env, const QemuFindings& f) {
  auto wide = [](Napi::Env e, const std::u16string& t) {
    return js::Text(e, std::u16string_view(t));
  };
  return js::Record(env)
      .Set("driveNames", js::TextList(env, f.drive_names))
      .Set("registryKeys", js::List(env, f.registry_keys, wide))
      .Set("biosInfo", js::TextList(env, f.bios_info))
      .Set("processes", js::List(env, f.processes, wide))
      .Set("pnpDevices", js::TextList(env, f.pnp_devices))
      .Set("signatureScanFirmware", js::TextSet(env, f.signature_scan_firmware))
      .Set("signatureScanRSMB", js::TextSet(env, f.signature_scan_rsmb));
}

Napi::Value SandboxieFindingsToScript(Napi::Env env, const SandboxieFindings& f) {
  return js::Record(env)
      .Set("handleTable", js::OptionalText(env, f.handle_table))
      .Set("memoryTag", js::TextList(env, f.memory_tag))
      .Set("virtualRegistry", js::OptionalText(env, f.virtual_registry));
}

Napi::Value ProbeVendor(Napi::Env env, const VendorConstants& vendor, DetectionCall& call) {
  VendorProbeSources system{call.firmware, call.directories, SystemProcessorIdentification()};
  return VendorFindingsToScript(env, ProbeVendor(vendor, system, call.evidence));
}

Napi::Value ProbeVirtualBox(Napi::Env env, DetectionCall& call) {
  return ProbeVendor(env, kVirtualBoxConstants, call);
}
Napi::Value ProbeVmware(Napi::Env env, DetectionCall& call) {
  return ProbeVendor(env, kVmwareConstants, call);
}
Napi::Value ProbeParallels(Napi::Env env, DetectionCall& call) {
  return ProbeVendor(env, kParallelsConstants, call);
}

Napi::Value ProbeHyperV(Napi::Env env, DetectionCall& call) {
  VendorProbeSources system{call.firmware, call.directories, SystemProcessorIdentification()};
  return HyperVFindingsToScript(env, ProbeHyperV(system, call.evidence));
}

Napi::Value ProbeSandboxie(Napi::Env env, DetectionCall& call) {
  SandboxieSources& system = SystemSandboxie();
  const SandboxieObjectFlags flags = ProbeSandboxieObjects(system, call.directories);
  return SandboxieFindingsToScript(
      env, ProbeSandboxieInternals(flags, system, SystemCalls(), call.facts));
}

Napi::Value ProbeQemu(Napi::Env env, DetectionCall& call) {
  SystemQemuSources sources(call.wmi);
  return QemuFindingsToScript(env, ProbeQemu(sources, call.evidence));
}

Napi::Value ProbeSystemSpecs(Napi::Env env, DetectionCall&) {
  SystemApi* api = &SystemCalls();
  SystemCpuTopology cpu(api);
  SystemWindowsVolume volume(api);
  SystemPhysicalMemory memory(api);
  SystemAudioEndpoints audio(api);
  SystemGatewaySource gateways;
  HypervisorGatewayIdentifier gateway(&gateways);
  return SystemSpecsObject(
      env, SystemSpecsCollector(&cpu, &volume, &memory, &audio, &gateway).CollectSpecs());
}

Napi::Value ProbeAcpiTable(Napi::Env env, DetectionCall&) {
  SystemAcpiTableSource source(SystemCalls());
  AcpiFindings findings = AnalyzeAcpiTables(source);
  return js::Record(env)
      .Set("missingSignatures", js::TextSet(env, findings.missing_signatures))
      .Set("hypervisorSignatures", js::TextSet(env, findings.hypervisor_signatures))
      .Set("oemIds", js::TextSet(env, findings.oem_ids));
}

Napi::Value ProbeRawData(Napi::Env env, DetectionCall& call) {
  return js::Record(env)
      .Set("rawFirmware", js::Text(env, JoinTokens(call.evidence.firm_tokens)))
      .Set("rawRSMB", js::Text(env, JoinTokens(call.evidence.rsmb_tokens)));
}

}  // namespace

DetectionCall::DetectionCall()
    : facts(RecordHostFacts(SystemHostFacts())),
      directories(SystemObjectNamespace(), SystemCalls()),
      firmware(SystemCalls(), SystemFirmwareQuery()) {}

const DetectionStep kDetectionGatherers[kDetectionGathererCount] = {
    {"PCI entries",
     [](DetectionCall& call) {
       EnumeratePciDevices(SystemRegistryKeyOpener(), SystemCalls(), call.evidence.pci_entries);
     }},
    {"firmware tokens",
     [](DetectionCall& call) { GatherFirmwareTokens(call.firmware, call.evidence); }},
    {"PnP device ids",
     [](DetectionCall& call) { GatherPnpDeviceIds(call.wmi, call.evidence.pnp_device_ids); }},
};

const DetectionProbe kDetectionProbes[kDetectionProbeCount] = {
    {"virtualBox", ProbeVirtualBox},   {"vmware", ProbeVmware},       {"parallels", ProbeParallels},
    {"hyperV", ProbeHyperV},           {"sandboxie", ProbeSandboxie}, {"qemu", ProbeQemu},
    {"systemSpecs", ProbeSystemSpecs}, {"acpiTable", ProbeAcpiTable}, {"rawData", ProbeRawData},
};

Napi::Value DetectVM(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  // Everything of this call is its own, so calls in several environments at
  // once do not share a finding. The shared evidence is gathered before any
  // probe so that every probe sees the same lists.
  DetectionCall call;
  for (const DetectionStep& gatherer : kDetectionGatherers) gatherer.run(call);
  // A failed property leaves a pending exception; the remaining probes still run.
  js::Record result(env);
  for (const DetectionProbe& probe : kDetectionProbes) result.Set(probe.key, probe.run(env, call));
  return result;
}

}  // namespace qv::vmdetect
