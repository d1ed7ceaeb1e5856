// Export of virtual-environment detection.
#pragma once

#include <napi.h>

namespace qv::vmdetect {

Napi::Value DetectVM(const Napi::CallbackInfo& info);

}  // namespace qv::vmdetect
