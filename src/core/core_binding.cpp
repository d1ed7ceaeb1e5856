#include "core/core_binding.h"

#include "core/event_channel_binding.h"
#include "core/host_binding_win.h"
#include "core/owner_thread.h"
#include "core/owner_thread_win.h"
#include "core/session_win.h"
#include "core/values_binding.h"

namespace qv::core {

// Asked at every call, of the calling environment itself.
bool IsOwnerEnvironment(napi_env env) {
  uv_loop_s* loop = nullptr;
  if (napi_get_uv_event_loop(env, &loop) != napi_ok) loop = nullptr;
  switch (OwnershipByLoop(loop, HostDefaultLoop())) {
    case LoopOwnership::kOwner:
      NoteOwnerThread();
      return true;
    case LoopOwnership::kNotOwner:
      return false;
    case LoopOwnership::kUnknown:
      break;
  }
  // An environment's script runs on its own thread.
  return IsInitialThread();
}

void PrepareRegistration(napi_env env) {
  BindToHostExecutable();
  KeepLoadedForProcessLife();
  NoteRegisteringThread();
  (void)IsOwnerEnvironment(env);
}

void Init(const Napi::CallbackInfo& info) { EventChannel::Instance().Open(info); }

void Cleanup(const Napi::CallbackInfo&) { EventChannel::Instance().Close(); }

Napi::Value IsRDPSession(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), IsRemoteSession());
}

// Kept for the script side's interface: process monitoring has no work of its own.
Napi::Value StartProcessMonitoring(const Napi::CallbackInfo& info) {
  return core::Number(info.Env(), 0);
}

void StopProcessMonitoring(const Napi::CallbackInfo&) {}

}  // namespace qv::core
