#include "vmdetect/detection_win.h"

#include "desktop/process_win.h"
#include "sysinfo/registry_win.h"
#include "vmdetect/firmware_query_win.h"
#include "vmdetect/host_facts_win.h"
#include "vmdetect/object_namespace_win.h"
#include "vmdetect/processor_win.h"
#include "vmdetect/sandboxie_win.h"
#include "vmdetect/system_api_win.h"

namespace qv::vmdetect {

// The registry reader and the process search come from their own areas.
SystemDetectionSources::SystemDetectionSources()
    : qemu_(wmi_, sysinfo::SystemRegistry(), desktop::SystemProcesses()), audio_(&SystemCalls()) {}

HostFactsSource& SystemDetectionSources::HostFactsCalls() { return SystemHostFacts(); }
SystemApi& SystemDetectionSources::Api() { return SystemCalls(); }
ObjectNamespace& SystemDetectionSources::Objects() { return SystemObjectNamespace(); }
RegistryKeyOpener& SystemDetectionSources::Registry() { return SystemRegistryKeyOpener(); }
FirmwareQuery& SystemDetectionSources::Firmware() { return SystemFirmwareQuery(); }
ProcessorIdentification& SystemDetectionSources::Processor() {
  return SystemProcessorIdentification();
}
SandboxieSources& SystemDetectionSources::Sandboxie() { return SystemSandboxie(); }

}  // namespace qv::vmdetect
