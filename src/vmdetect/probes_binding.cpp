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
VendorProbeSystem RealVendorSystem() {
  return {RealSystemApi(), RealFirmwareQuery(), RealObjectNamespace(),
          RealProcessorIdentification(), SystemFacts::Current().version.majorVersion};
}

Napi::Value ProbeVendor(Napi::Env env, const VendorConstants& vendor,
                        const DetectionEvidence& evidence) {
  VendorProbeSystem system = RealVendorSystem();
  return VendorFindingsToScript(env, probeVendor(vendor, system, evidence));
}

}  // namespace

Napi::Value ProbeVirtualBox(Napi::Env env, const DetectionEvidence& evidence) {
  return ProbeVendor(env, virtualBoxConstants, evidence);
}
Napi::Value ProbeVmware(Napi::Env env, const DetectionEvidence& evidence) {
  return ProbeVendor(env, vmwareConstants, evidence);
}
Napi::Value ProbeParallels(Napi::Env env, const DetectionEvidence& evidence) {
  return ProbeVendor(env, parallelsConstants, evidence);
}

Napi::Value ProbeHyperV(Napi::Env env, const DetectionEvidence& evidence) {
  VendorProbeSystem system = RealVendorSystem();
  return HyperVFindingsToScript(env, probeHyperV(system, evidence));
}

Napi::Value ProbeSandboxie(Napi::Env env) {
  SandboxieSystem& system = RealSandboxieSystem();
  SystemApi& api = RealSystemApi();
  const SandboxieObjectFlags flags = probeSandboxieObjects(system, RealObjectNamespace(), api);
  return SandboxieFindingsToScript(
      env, probeSandboxieInternals(flags, system, api, SystemFacts::Current()));
}

Napi::Value ProbeQemu(Napi::Env env, const DetectionEvidence& evidence) {
  SystemQemuSources sources;
  return QemuFindingsToScript(env, probeQemu(sources, evidence));
}

Napi::Value ProbeSystemSpecs(Napi::Env env) {
  SystemApi* api = &RealSystemApi();
  SystemCpuTopology cpu(api);
  SystemWindowsVolume volume(api);
  SystemPhysicalMemory memory(api);
  SystemAudioEndpoints audio(api);
  SystemGatewaySource gateways;
  HypervisorGatewayIdentifier gateway(&gateways);
  return SystemSpecsObject(
      env, SystemSpecsCollector(&cpu, &volume, &memory, &audio, &gateway).collectSpecs());
}

Napi::Value ProbeAcpiTable(Napi::Env env) {
  SystemAcpiTableSource source(RealSystemApi());
  AcpiFindings findings = analyzeAcpiTables(source);
  return js::Record(env)
      .Set("missingSignatures", js::TextSet(env, findings.missingSignatures))
      .Set("hypervisorSignatures", js::TextSet(env, findings.hypervisorSignatures))
      .Set("oemIds", js::TextSet(env, findings.oemIds));
}

Napi::Value ProbeRawData(Napi::Env env, const DetectionEvidence& evidence) {
  return js::Record(env)
      .Set("rawFirmware", js::Text(env, joinTokens(evidence.firmTokens)))
      .Set("rawRSMB", js::Text(env, joinTokens(evidence.rsmbTokens)));
}

}  // namespace qv::vmdetect
