#include "vmdetect/probes_binding.h"

#include "core/values_binding.h"
#include "vmdetect/firmware.h"
#include "vmdetect/system_api_win.h"

namespace qv::vmdetect {
namespace {

Napi::Value NoTexts(Napi::Env env) { return js::TextList(env, {}); }

// The vendor, emulator, sandbox and hardware probes need the processor
// identification, WMI, the process list and the network tables; until they
// are wired in, each answers with its empty form, so that the result keeps
// its full shape.
Napi::Value EmptyVendorObject(Napi::Env env, bool withDriverObject) {
  js::Record r(env);
  r.Set("deviceObject", NoTexts(env));
  if (withDriverObject) r.Set("driverObject", NoTexts(env));
  r.Set("pciHardwareId", NoTexts(env))
      .Set("signatureScanFirmware", NoTexts(env))
      .Set("signatureScanRSMB", NoTexts(env))
      .Set("hypervisorNameMatch", env.Null())
      .Set("pnpDevices", NoTexts(env));
  return r;
}

}  // namespace

Napi::Value ProbeVirtualBox(Napi::Env env, const DetectionEvidence&) { return EmptyVendorObject(env, true); }
Napi::Value ProbeVmware(Napi::Env env, const DetectionEvidence&) { return EmptyVendorObject(env, false); }
Napi::Value ProbeParallels(Napi::Env env, const DetectionEvidence&) { return EmptyVendorObject(env, false); }

Napi::Value ProbeHyperV(Napi::Env env, const DetectionEvidence&) {
  return js::Record(env).Set("deviceObject", NoTexts(env)).Set("pnpDevices", NoTexts(env));
}

Napi::Value ProbeSandboxie(Napi::Env env) {
  return js::Record(env)
      .Set("handleTable", env.Null())
      .Set("memoryTag", NoTexts(env))
      .Set("virtualRegistry", env.Null());
}

Napi::Value ProbeQemu(Napi::Env env, const DetectionEvidence&) {
  return js::Record(env)
      .Set("driveNames", NoTexts(env))
      .Set("registryKeys", NoTexts(env))
      .Set("biosInfo", NoTexts(env))
      .Set("processes", NoTexts(env))
      .Set("pnpDevices", NoTexts(env))
      .Set("signatureScanFirmware", NoTexts(env))
      .Set("signatureScanRSMB", NoTexts(env));
}

Napi::Value ProbeSystemSpecs(Napi::Env env) {
  return js::Record(env)
      .Set("isSingleCore", js::Flag(env, false))
      .Set("multiplePhysicalCpus", env.Null())
      .Set("lowTotalMemory", env.Null())
      .Set("lowTotalDiskSpace", env.Null())
      .Set("noAudioDevices", js::Flag(env, false))
      .Set("hypervisorGatewayAddress", js::Text(env, std::string_view()));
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
