#include "vmdetect/vmdetect_binding.h"

#include "core/values_binding.h"
#include "vmdetect/evidence.h"
#include "vmdetect/firmware.h"
#include "vmdetect/object_namespace.h"
#include "vmdetect/object_namespace_win.h"
#include "vmdetect/probes_binding.h"
#include "vmdetect/qemu_sources_win.h"
#include "vmdetect/system_api_win.h"
#include "vmdetect/system_facts_win.h"

namespace qv::vmdetect {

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
