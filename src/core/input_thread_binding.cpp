#include "core/input_thread_binding.h"

#include "core/input_thread_win.h"

namespace qv::core {
namespace {

bool g_teardown_hook_added = false;

void OnTeardown(void*) {
  StopInputThread();
  g_teardown_hook_added = false;
}

}  // namespace

void StopInputThreadAtTeardown(Napi::Env env) {
  if (g_teardown_hook_added) return;
  g_teardown_hook_added = napi_add_env_cleanup_hook(env, OnTeardown, nullptr) == napi_ok;
}

}  // namespace qv::core
