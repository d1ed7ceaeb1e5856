// The detectVM export: one call's findings as the script's nine-key object.
#pragma once

#include <napi.h>

namespace qv::vmdetect {

Napi::Value DetectVM(const Napi::CallbackInfo& info);

}  // namespace qv::vmdetect
