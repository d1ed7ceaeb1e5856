#include "core/teardown_binding.h"

namespace qv::core {

void TeardownHook::AddOnce(Napi::Env env) {
  if (added_) return;
  added_ = napi_add_env_cleanup_hook(env, Run, this) == napi_ok;
}

void TeardownHook::Run(void* hook) {
  auto* self = static_cast<TeardownHook*>(hook);
  self->added_ = false;
  self->stop_();
}

}  // namespace qv::core
