#include "vmdetect/probes_binding.h"

#include "core/values_binding.h"
#include "vmdetect/audio_endpoints_win.h"
#include "vmdetect/findings_binding.h"
#include "vmdetect/firmware.h"
#include "vmdetect/firmware_query_win.h"
#include "vmdetect/gateway_win.h"
#include "vmdetect/object_namespace_win.h"
#include "vmdetect/processor_win.h"
#include "vmdetect/qemu_sources_win.h"
#include "vmdetect/sandboxie_win.h"
#include "vmdetect/system_api_win.h"
#include "vmdetect/vendor_probes.h"

namespace qv::vmdetect {
namespace {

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

}  // namespace qv::vmdetect
