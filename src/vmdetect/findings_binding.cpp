#include "vmdetect/findings_binding.h"

#include "core/values_binding.h"

namespace qv::vmdetect {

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

}  // namespace qv::vmdetect
