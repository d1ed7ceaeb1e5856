#include "lockdown/lockdown_binding.h"

namespace qv::lockdown {

// Not built yet: each answers undefined until the lockdown lands.
Napi::Value LockShortcutKeys(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value UnlockShortcutKeys(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value LockMouseToQuorvane(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value UnlockMouseFromQuorvane(const Napi::CallbackInfo& info) {
  return info.Env().Undefined();
}
Napi::Value SetRendererReference(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value StartMSAABlocking(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value StopMSAABlocking(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }

}  // namespace qv::lockdown
