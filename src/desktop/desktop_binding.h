// Exports of desktop and process control: shell, writing assistant, foreground
// window, sleep.
#pragma once

#include <napi.h>

#include "system/processes.h"

namespace qv::desktop {

Napi::Value PreventSleep(const Napi::CallbackInfo& info);
Napi::Value AllowSleep(const Napi::CallbackInfo& info);
Napi::Value IsExplorerRunning(const Napi::CallbackInfo& info);
Napi::Value TerminateExplorer(const Napi::CallbackInfo& info);
Napi::Value StartExplorerMonitoring(const Napi::CallbackInfo& info);
void StopExplorerMonitoring(const Napi::CallbackInfo& info);
Napi::Value StartExplorer(const Napi::CallbackInfo& info);
Napi::Value StartFocusMonitoring(const Napi::CallbackInfo& info);
void StopFocusMonitoring(const Napi::CallbackInfo& info);
Napi::Value StartGrammarlyMonitoring(const Napi::CallbackInfo& info);
void StopGrammarlyMonitoring(const Napi::CallbackInfo& info);
Napi::Value IsGrammarlyRunning(const Napi::CallbackInfo& info);
Napi::Value TerminateGrammarly(const Napi::CallbackInfo& info);

}  // namespace qv::desktop
