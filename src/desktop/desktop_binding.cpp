#include "desktop/desktop_binding.h"

namespace qv::desktop {

// Not built yet: each answers undefined until desktop control lands.
Napi::Value PreventSleep(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value AllowSleep(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value IsExplorerRunning(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value TerminateExplorer(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value StartExplorerMonitoring(const Napi::CallbackInfo& info) {
  return info.Env().Undefined();
}
void StopExplorerMonitoring(const Napi::CallbackInfo&) {}
Napi::Value StartExplorer(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value StartFocusMonitoring(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
void StopFocusMonitoring(const Napi::CallbackInfo&) {}
Napi::Value StartGrammarlyMonitoring(const Napi::CallbackInfo& info) {
  return info.Env().Undefined();
}
void StopGrammarlyMonitoring(const Napi::CallbackInfo&) {}
Napi::Value IsGrammarlyRunning(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }
Napi::Value TerminateGrammarly(const Napi::CallbackInfo& info) { return info.Env().Undefined(); }

}  // namespace qv::desktop
