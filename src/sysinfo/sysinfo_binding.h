// Exports of system information and the library-load guard.
#pragma once

#include <napi.h>

namespace qv::sysinfo {

Napi::Value GetSystemInfo(const Napi::CallbackInfo& info);
Napi::Value HookWindowsApiFunctions(const Napi::CallbackInfo& info);
Napi::Value CheckHookIntegrity(const Napi::CallbackInfo& info);

}  // namespace qv::sysinfo
