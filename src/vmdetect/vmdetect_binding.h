// The detectVM export and its nine probes, each building the object set
// under its key (the bench's timing helper runs them one by one).
#pragma once

#include <napi.h>

#include "vmdetect/evidence.h"

namespace qv::vmdetect {

Napi::Value DetectVM(const Napi::CallbackInfo& info);

Napi::Value ProbeVirtualBox(Napi::Env env, const DetectionEvidence& evidence);
Napi::Value ProbeVmware(Napi::Env env, const DetectionEvidence& evidence);
Napi::Value ProbeParallels(Napi::Env env, const DetectionEvidence& evidence);
Napi::Value ProbeHyperV(Napi::Env env, const DetectionEvidence& evidence);
Napi::Value ProbeSandboxie(Napi::Env env);
Napi::Value ProbeQemu(Napi::Env env, const DetectionEvidence& evidence);
Napi::Value ProbeSystemSpecs(Napi::Env env);
Napi::Value ProbeAcpiTable(Napi::Env env);
Napi::Value ProbeRawData(Napi::Env env, const DetectionEvidence& evidence);

}  // namespace qv::vmdetect
