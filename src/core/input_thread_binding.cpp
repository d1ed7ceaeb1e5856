#include "core/input_thread_binding.h"

#include "core/input_thread_win.h"
#include "core/teardown_binding.h"

namespace qv::core {

void StopInputThreadAtTeardown(Napi::Env env) {
  static TeardownHook hook(StopInputThread);
  hook.AddOnce(env);
}

}  // namespace qv::core
