#include "vmdetect/vmdetect_binding.h"

namespace qv::vmdetect {

// Not built yet: answers undefined until detection lands.
Napi::Value DetectVM(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }

}  // namespace qv::vmdetect
