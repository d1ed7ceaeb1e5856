#include "vmdetect/vmdetect_binding.h"

#include <memory>

#include "core/values_binding.h"
#include "sysinfo/raw_data_worker_binding.h"
#include "vmdetect/detection.h"
#include "vmdetect/detection_win.h"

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

Napi::Value SystemSpecsToScript(Napi::Env env, const SystemSpecs& s) {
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

Napi::Value AcpiFindingsToScript(Napi::Env env, const AcpiFindings& f) {
  return js::Record(env)
      .Set("missingSignatures", js::TextSet(env, f.missing_signatures))
      .Set("hypervisorSignatures", js::TextSet(env, f.hypervisor_signatures))
      .Set("oemIds", js::TextSet(env, f.oem_ids));
}

Napi::Value RawFirmwareTextToScript(Napi::Env env, const RawFirmwareText& t) {
  return js::Record(env)
      .Set("rawFirmware", js::Text(env, t.raw_firmware))
      .Set("rawRSMB", js::Text(env, t.raw_rsmb));
}

// The keys of detection_probes.inc in its order. A failed property leaves a
// pending exception; the remaining keys are still set.
Napi::Value FindingsToScript(Napi::Env env, const DetectionFindings& f) {
  js::Record result(env);
#define QV_DETECTION_PROBE(key, member, type, probe, convert) \
  result.Set(#key, convert(env, f.member));
#include "vmdetect/detection_probes.inc"
#undef QV_DETECTION_PROBE
  return result;
}

}  // namespace

Napi::Value DetectVM(const Napi::CallbackInfo& info) {
  // The call's sources are its own, so calls in several environments at
  // once do not share a finding.
  SystemDetectionSources sources;
  return FindingsToScript(info.Env(), Detect(sources));
}

Napi::Value DetectVMAsync(const Napi::CallbackInfo& info) {
  return sysinfo::StartRawDataRequest(info.Env(), [] {
    SystemDetectionSources sources;
    auto findings = std::make_shared<const DetectionFindings>(Detect(sources));
    return sysinfo::ConvertFunction(
        [findings](Napi::Env env) { return FindingsToScript(env, *findings); });
  });
}

}  // namespace qv::vmdetect
