#include "lockdown/lockdown_binding.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/event_channel_binding.h"
#include "core/events.h"
#include "core/values_binding.h"
#include "lockdown/accessibility_hook_win.h"
#include "lockdown/keyboard_hook_win.h"
#include "lockdown/mouse_hook_win.h"

namespace qv::lockdown {
namespace {

// The blocked key's payload: its name, as a string.
Napi::Value KeyName(Napi::Env env, const std::string& key_name) {
  return core::Text(env, key_name);
}

// Called inside the keyboard hook on the input thread, before its verdict
// goes back to the system: the report is queued, never delivered from there.
void ReportBlockedKey(std::string_view key_name) {
  core::EventChannel::Instance().PostEventWith(core::kKeyBlockedEvent, std::string(key_name),
                                               KeyName);
}

}  // namespace

Napi::Value LockShortcutKeys(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), LockKeys(ReportBlockedKey));
}

Napi::Value UnlockShortcutKeys(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), UnlockKeys());
}

Napi::Value LockMouseToQuorvane(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), ConfineMouse());
}

Napi::Value UnlockMouseFromQuorvane(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), ReleaseMouse());
}

// The window handle comes as a number; the host keeps its low 32 bits.
Napi::Value SetRendererReference(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (info.Length() < 1) return core::Flag(env, false);
  // A failing type query raises and answers undefined, so nothing is recorded.
  if (info[0].Type() != napi_number) return core::Flag(env, false);
  const std::uint32_t window = info[0].As<Napi::Number>().Uint32Value();
  if (env.IsExceptionPending()) {
    (void)RecordRendererWindow(0);
    return core::Flag(env, false);
  }
  return core::Flag(env, RecordRendererWindow(window));
}

Napi::Value StartMSAABlocking(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), StartQueryBlocking());
}

Napi::Value StopMSAABlocking(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), StopQueryBlocking());
}

}  // namespace qv::lockdown
