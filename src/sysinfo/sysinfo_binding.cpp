#include "sysinfo/sysinfo_binding.h"

namespace qv::sysinfo {

// Not built yet: each answers undefined until system information lands.
Napi::Value GetSystemInfo(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value HookWindowsApiFunctions(const Napi::CallbackInfo& info) {
  return info.Env().Undefined();
}
Napi::Value CheckHookIntegrity(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }

}  // namespace qv::sysinfo
