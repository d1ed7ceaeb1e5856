// One detectVM call, gathered then converted: the steps read the system
// through the call's sources and fill one plain record of findings, which
// the binding alone turns into the script's object.
#pragma once

#include <span>
#include <string>

#include "vmdetect/evidence.h"
#include "vmdetect/firmware.h"
#include "vmdetect/gateway.h"
#include "vmdetect/object_namespace.h"
#include "vmdetect/qemu_probe.h"
#include "vmdetect/sandboxie.h"
#include "vmdetect/system_specs.h"
#include "vmdetect/vendor_probes.h"

namespace qv::vmdetect {

// The firmware text, without its NUL bytes.
struct RawFirmwareText {
  std::string raw_firmware;  // both FIRM areas
  std::string raw_rsmb;
};

// Everything one call found, one member per key of the result, in its order.
struct DetectionFindings {
#define QV_DETECTION_PROBE(key, member, type, probe, convert) type member;
#include "vmdetect/detection_probes.inc"
#undef QV_DETECTION_PROBE
};

// What one call reads the system through. The sources that keep state for
// the call (its WMI rows) belong to the object, which lives as long as the call.
class DetectionSources {
 public:
  virtual ~DetectionSources() = default;
  virtual HostFactsSource& HostFactsCalls() = 0;
  virtual SystemApi& Api() = 0;
  virtual ObjectNamespace& Objects() = 0;
  virtual RegistryKeyOpener& Registry() = 0;
  virtual FirmwareQuery& Firmware() = 0;
  virtual system::ProcessorIdentification& Processor() = 0;
  virtual PnpDeviceSource& PnpDevices() = 0;
  virtual SandboxieSources& Sandboxie() = 0;
  virtual QemuSources& Qemu() = 0;
  virtual AudioEndpointSource& AudioEndpoints() = 0;
  virtual GatewaySource& Gateways() = 0;
};

// One call's own state: the host facts recorded at its start, the shared
// evidence, the reads its probes share (each object directory and firmware
// table read once) and the findings. Calls in several environments at once
// share nothing.
struct DetectionCall {
  explicit DetectionCall(DetectionSources& call_sources);
  DetectionSources& sources;
  HostFacts facts;
  DetectionEvidence evidence;
  DirectoryListings directories;
  FirmwareTables firmware;
  DetectionFindings findings;
};

// One step of a call: a gatherer of shared evidence or a probe.
using DetectionStep = void (*)(DetectionCall& call);

// PCI entries, firmware tokens, PnP device ids: gathered before any probe,
// so that every probe sees the same lists.
extern const std::span<const DetectionStep> kEvidenceGatherers;
// The probes of detection_probes.inc, in the result's order.
extern const std::span<const DetectionStep> kFindingProbes;

// The gatherers, then the probes, on one call's state.
DetectionFindings Detect(DetectionSources& sources);

}  // namespace qv::vmdetect
