#include "core/core_binding.h"

#include "core/event_channel_binding.h"
#include "core/session_win.h"
#include "core/values_binding.h"

namespace qv::core {

void Init(const Napi::CallbackInfo& info) { EventChannel::Instance().Open(info); }

void Cleanup(const Napi::CallbackInfo&) { EventChannel::Instance().Close(); }

Napi::Value IsRDPSession(const Napi::CallbackInfo& info) {
  return js::Flag(info.Env(), IsRemoteSession());
}

// Kept for the script side's interface: process monitoring has no work of its own.
Napi::Value StartProcessMonitoring(const Napi::CallbackInfo& info) {
  return js::Number(info.Env(), 0);
}

void StopProcessMonitoring(const Napi::CallbackInfo&) {}

}  // namespace qv::core
