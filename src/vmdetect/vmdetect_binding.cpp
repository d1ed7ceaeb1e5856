#include "vmdetect/vmdetect_binding.h"

#include "core/values_binding.h"
#include "vmdetect/audio_endpoints_win.h"
#include "vmdetect/evidence.h"
#include "vmdetect/firmware.h"
#include "vmdetect/firmware_query_win.h"
#include "vmdetect/gateway_win.h"
#include "vmdetect/object_namespace.h"
#include "vmdetect/object_namespace_win.h"
#include "vmdetect/processor_win.h"
#include "vmdetect/qemu_sources_win.h"
#include "vmdetect/sandboxie_win.h"
#include "vmdetect/system_api_win.h"
#include "vmdetect/system_facts_win.h"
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

// The vendor probes' view of the system, with the firmware read the way the
// version recorded for this call says.
VendorProbeSystem SystemVendorProbes() {
  return {SystemCalls(), SystemFirmwareQuery(), SystemObjectNamespace(),
          SystemProcessorIdentification(), SystemFacts::Current().version.major_version};
}

Napi::Value ProbeVendor(Napi::Env env, const VendorConstants& vendor,
                        const DetectionEvidence& evidence) {
  VendorProbeSystem system = SystemVendorProbes();
  return VendorFindingsToScript(env, ProbeVendor(vendor, system, evidence));
}

}  // namespace

Napi::Value ProbeVirtualBox(Napi::Env env, const DetectionEvidence& evidence) {
  return ProbeVendor(env, kVirtualBoxConstants, evidence);
}
Napi::Value ProbeVmware(Napi::Env env, const DetectionEvidence& evidence) {
  return ProbeVendor(env, kVmwareConstants, evidence);
}
Napi::Value ProbeParallels(Napi::Env env, const DetectionEvidence& evidence) {
  return ProbeVendor(env, kParallelsConstants, evidence);
}

Napi::Value ProbeHyperV(Napi::Env env, const DetectionEvidence& evidence) {
  VendorProbeSystem system = SystemVendorProbes();
  return HyperVFindingsToScript(env, ProbeHyperV(system, evidence));
}

Napi::Value ProbeSandboxie(Napi::Env env) {
  SandboxieSystem& system = SystemSandboxie();
  SystemApi& api = SystemCalls();
  const SandboxieObjectFlags flags = ProbeSandboxieObjects(system, SystemObjectNamespace(), api);
  return SandboxieFindingsToScript(
      env, ProbeSandboxieInternals(flags, system, api, SystemFacts::Current()));
}

Napi::Value ProbeQemu(Napi::Env env, const DetectionEvidence& evidence) {
  SystemQemuSources sources;
  return QemuFindingsToScript(env, ProbeQemu(sources, evidence));
}

Napi::Value ProbeSystemSpecs(Napi::Env env) {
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

Napi::Value ProbeAcpiTable(Napi::Env env) {
  SystemAcpiTableSource source(SystemCalls());
  AcpiFindings findings = AnalyzeAcpiTables(source);
  return js::Record(env)
      .Set("missingSignatures", js::TextSet(env, findings.missing_signatures))
      .Set("hypervisorSignatures", js::TextSet(env, findings.hypervisor_signatures))
      .Set("oemIds", js::TextSet(env, findings.oem_ids));
}

Napi::Value ProbeRawData(Napi::Env env, const DetectionEvidence& evidence) {
  return js::Record(env)
      .Set("rawFirmware", js::Text(env, JoinTokens(evidence.firm_tokens)))
      .Set("rawRSMB", js::Text(env, JoinTokens(evidence.rsmb_tokens)));
}

Napi::Value DetectVM(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  SystemApi& api = SystemCalls();

  SystemFacts::Current() = RecordSystemFacts(SystemFactsCalls());

  // The shared evidence, gathered before any probe so that every probe sees
  // the same lists.
  DetectionEvidence& evidence = DetectionEvidence::Current();
  evidence.BeginCall();
  EnumeratePciDevices(SystemRegistryKeyOpener(), api, evidence.pci_entries);
  GatherFirmwareTokens(api, evidence);
  GatherPnpDeviceIds(evidence.pnp_device_ids);

  // A failed property leaves a pending exception; the remaining probes still
  // run and the store is still emptied.
  js::Record result(env);
  result.Set("virtualBox", ProbeVirtualBox(env, evidence));
  result.Set("vmware", ProbeVmware(env, evidence));
  result.Set("parallels", ProbeParallels(env, evidence));
  result.Set("hyperV", ProbeHyperV(env, evidence));
  result.Set("sandboxie", ProbeSandboxie(env));
  result.Set("qemu", ProbeQemu(env, evidence));
  result.Set("systemSpecs", ProbeSystemSpecs(env));
  result.Set("acpiTable", ProbeAcpiTable(env));
  result.Set("rawData", ProbeRawData(env, evidence));

  evidence.EndCall();
  return result;
}

}  // namespace qv::vmdetect
