// The detectVM export: the state of one call, the gatherers of its shared
// evidence and its nine probes in their order (the bench's timing helper
// runs the same rows one by one).
#pragma once

#include <napi.h>

#include <cstddef>

#include "vmdetect/evidence.h"
#include "vmdetect/firmware.h"
#include "vmdetect/object_namespace.h"
#include "vmdetect/qemu_sources_win.h"

namespace qv::vmdetect {

// One call's own state: the system facts recorded at its start, the shared
// evidence, and the reads its probes share (each object directory and
// firmware table read once, one WMI session). Dropped when the call returns.
struct DetectionCall {
  DetectionCall();
  HostFacts facts;
  DetectionEvidence evidence;
  DirectoryListings directories;
  FirmwareTables firmware;
  DetectionWmi wmi;
};

struct DetectionStep {
  const char* name;
  void (*run)(DetectionCall& call);
};
struct DetectionProbe {
  const char* key;
  Napi::Value (*run)(Napi::Env env, DetectionCall& call);
};

constexpr size_t kDetectionGathererCount = 3;
constexpr size_t kDetectionProbeCount = 9;
// PCI entries, firmware tokens, PnP device ids.
extern const DetectionStep kDetectionGatherers[kDetectionGathererCount];
// The result's keys in order, each with the probe that builds its object.
extern const DetectionProbe kDetectionProbes[kDetectionProbeCount];

Napi::Value DetectVM(const Napi::CallbackInfo& info);

}  // namespace qv::vmdetect
