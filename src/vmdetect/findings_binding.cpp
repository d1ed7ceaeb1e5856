#include "vmdetect/findings_binding.h"

#include "core/values_binding.h"

namespace qv::vmdetect {

Napi::Value VendorFindingsToScript(Napi::Env env, const VendorFindings& f) {
  js::Record r(env);
  r.Set("deviceObject", js::TextList(env, f.deviceObject));
  if (f.driverObject) r.Set("driverObject", js::TextList(env, *f.driverObject));
  r.Set("pciHardwareId", js::TextList(env, f.pciHardwareId))
      .Set("signatureScanFirmware", js::TextList(env, f.signatureScanFirmware))
      .Set("signatureScanRSMB", js::TextList(env, f.signatureScanRSMB))
      .Set("hypervisorNameMatch", js::OptionalText(env, f.hypervisorNameMatch))
      .Set("pnpDevices", js::TextList(env, f.pnpDevices));
  return r;
}

Napi::Value HyperVFindingsToScript(Napi::Env env, const HyperVFindings& f) {
  return js::Record(env)
      .Set("deviceObject", js::TextList(env, f.deviceObject))
      .Set("pnpDevices", js::TextList(env, f.pnpDevices));
}

Napi::Value SystemSpecsObject(Napi::Env env, const SystemSpecs& s) {
  return js::Record(env)
      .Set("isSingleCore", js::Flag(env, s.isSingleCore))
      .Set("multiplePhysicalCpus",
           s.multiplePhysicalCpus == 0 ? env.Null() : js::Number(env, s.multiplePhysicalCpus))
      .Set("lowTotalMemory", js::ZeroAsAbsent(env, s.lowTotalMemory))
      .Set("lowTotalDiskSpace", js::ZeroAsAbsent(env, s.lowTotalDiskSpace))
      .Set("noAudioDevices", js::Flag(env, s.noAudioDevices))
      .Set("hypervisorGatewayAddress", js::Text(env, s.hypervisorGatewayAddress));
}

Napi::Value QemuFindingsToScript(Napi::Env env, const QemuFindings& f) {
  auto wide = [](Napi::Env e, const std::u16string& t) {
    return js::Text(e, std::u16string_view(t));
  };
  return js::Record(env)
      .Set("driveNames", js::TextList(env, f.driveNames))
      .Set("registryKeys", js::List(env, f.registryKeys, wide))
      .Set("biosInfo", js::TextList(env, f.biosInfo))
      .Set("processes", js::List(env, f.processes, wide))
      .Set("pnpDevices", js::TextList(env, f.pnpDevices))
      .Set("signatureScanFirmware", js::TextSet(env, f.signatureScanFirmware))
      .Set("signatureScanRSMB", js::TextSet(env, f.signatureScanRSMB));
}

Napi::Value SandboxieFindingsToScript(Napi::Env env, const SandboxieFindings& f) {
  return js::Record(env)
      .Set("handleTable", js::OptionalText(env, f.handleTable))
      .Set("memoryTag", js::TextList(env, f.memoryTag))
      .Set("virtualRegistry", js::OptionalText(env, f.virtualRegistry));
}

}  // namespace qv::vmdetect
