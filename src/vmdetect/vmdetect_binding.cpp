#include "vmdetect/vmdetect_binding.h"

#include <memory>

#include "core/values_binding.h"
#include "sysinfo/raw_data_worker_binding.h"
#include "vmdetect/detection.h"
#include "vmdetect/detection_win.h"

namespace qv::vmdetect {
namespace {

Napi::Value VendorFindingsToScript(Napi::Env env, const VendorFindings& f) {
  core::Record r(env);
  r.Set("deviceObject", core::TextList(env, f.device_object));
  if (f.driver_object) r.Set("driverObject", core::TextList(env, *f.driver_object));
  r.Set("pciHardwareId", core::TextList(env, f.pci_hardware_id))
      .Set("signatureScanFirmware", core::TextList(env, f.signature_scan_firmware))
      .Set("signatureScanRSMB", core::TextList(env, f.signature_scan_rsmb))
      .Set("hypervisorNameMatch", core::OptionalText(env, f.hypervisor_name_match))
      .Set("pnpDevices", core::TextList(env, f.pnp_devices));
  return r;
}

Napi::Value HyperVFindingsToScript(Napi::Env env, const HyperVFindings& f) {
  return core::Record(env)
      .Set("deviceObject", core::TextList(env, f.device_object))
      .Set("pnpDevices", core::TextList(env, f.pnp_devices));
}

Napi::Value SystemSpecsToScript(Napi::Env env, const SystemSpecs& s) {
  return core::Record(env)
      .Set("isSingleCore", core::Flag(env, s.is_single_core))
      .Set("multiplePhysicalCpus",
           s.multiple_physical_cpus == 0 ? env.Null() : core::Number(env, s.multiple_physical_cpus))
      .Set("lowTotalMemory", core::ZeroAsAbsent(env, s.low_total_memory))
      .Set("lowTotalDiskSpace", core::ZeroAsAbsent(env, s.low_total_disk_space))
      .Set("noAudioDevices", core::Flag(env, s.no_audio_devices))
      .Set("hypervisorGatewayAddress", core::Text(env, s.hypervisor_gateway_address));
}

Napi::Value QemuFindingsToScript(Napi::Env env, const QemuFindings& f) {
  auto wide = [](Napi::Env e, const std::u16string& t) {
    return core::Text(e, std::u16string_view(t));
  };
  return core::Record(env)
      .Set("driveNames", core::TextList(env, f.drive_names))
      .Set("registryKeys", core::List(env, f.registry_keys, wide))
      .Set("biosInfo", core::TextList(env, f.bios_info))
      .Set("processes", core::List(env, f.processes, wide))
      .Set("pnpDevices", core::TextList(env, f.pnp_devices))
      .Set("signatureScanFirmware", core::TextSet(env, f.signature_scan_firmware))
      .Set("signatureScanRSMB", core::TextSet(env, f.signature_scan_rsmb));
}

Napi::Value SandboxieFindingsToScript(Napi::Env env, const SandboxieFindings& f) {
  return core::Record(env)
      .Set("handleTable", core::OptionalText(env, f.handle_table))
      .Set("memoryTag", core::TextList(env, f.memory_tag))
      .Set("virtualRegistry", core::OptionalText(env, f.virtual_registry));
}

Napi::Value AcpiFindingsToScript(Napi::Env env, const AcpiFindings& f) {
  return core::Record(env)
      .Set("missingSignatures", core::TextSet(env, f.missing_signatures))
      .Set("hypervisorSignatures", core::TextSet(env, f.hypervisor_signatures))
      .Set("oemIds", core::TextSet(env, f.oem_ids));
}

Napi::Value RawFirmwareTextToScript(Napi::Env env, const RawFirmwareText& t) {
  return core::Record(env)
      .Set("rawFirmware", core::Text(env, t.raw_firmware))
      .Set("rawRSMB", core::Text(env, t.raw_rsmb));
}

// The keys of detection_probes.inc in its order. A failed property leaves a
// pending exception; the remaining keys are still set.
Napi::Value FindingsToScript(Napi::Env env, const DetectionFindings& f) {
  core::Record result(env);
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
