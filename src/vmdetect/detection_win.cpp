#include "vmdetect/detection_win.h"

#include "system/process_win.h"
#include "system/processor_win.h"
#include "system/registry_win.h"
#include "vmdetect/firmware_query_win.h"
#include "vmdetect/host_facts_win.h"
#include "vmdetect/object_namespace_win.h"
#include "vmdetect/sandboxie_win.h"
#include "vmdetect/system_api_win.h"

namespace qv::vmdetect {

// The registry and the process list are the shared system readers'.
SystemDetectionSources::SystemDetectionSources()
    : qemu_(wmi_, system::SystemRegistry(), system::SystemProcesses()), audio_(&SystemCalls()) {}

HostFactsSource& SystemDetectionSources::HostFactsCalls() { return SystemHostFacts(); }
SystemApi& SystemDetectionSources::Api() { return SystemCalls(); }
ObjectNamespace& SystemDetectionSources::Objects() { return SystemObjectNamespace(); }
RegistryKeyOpener& SystemDetectionSources::Registry() { return SystemRegistryKeyOpener(); }
FirmwareQuery& SystemDetectionSources::Firmware() { return SystemFirmwareQuery(); }
system::ProcessorIdentification& SystemDetectionSources::Processor() {
  return system::SystemProcessorIdentification();
}
SandboxieSources& SystemDetectionSources::Sandboxie() { return SystemSandboxie(); }

}  // namespace qv::vmdetect
