// Exports of the input lockdown: shortcut keys, mouse confinement, accessibility queries.
#pragma once

#include <napi.h>

namespace qv::lockdown {

Napi::Value LockShortcutKeys(const Napi::CallbackInfo& info);
Napi::Value UnlockShortcutKeys(const Napi::CallbackInfo& info);
Napi::Value LockMouseToQuorvane(const Napi::CallbackInfo& info);
Napi::Value UnlockMouseFromQuorvane(const Napi::CallbackInfo& info);
Napi::Value SetRendererReference(const Napi::CallbackInfo& info);
Napi::Value StartMSAABlocking(const Napi::CallbackInfo& info);
Napi::Value StopMSAABlocking(const Napi::CallbackInfo& info);

}  // namespace qv::lockdown
