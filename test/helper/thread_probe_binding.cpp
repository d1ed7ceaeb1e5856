// The calling thread as the system records it: its creation time, which the
// wall clock sets (so a step of the clock shows in it).
#include "test/helper/thread_probe_binding.h"

#include <windows.h>

namespace qv::testhelper {
namespace {

// creationTime() -> the calling thread's creation time in milliseconds since
// 1601 (GetThreadTimes), or null when it cannot be read.
Napi::Value CreationTime(const Napi::CallbackInfo& info) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user))
    return info.Env().Null();
  const uint64_t ticks =
      (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return Napi::Number::New(info.Env(), static_cast<double>(ticks / 10000));
}

}  // namespace

Napi::Object ThreadProbe(Napi::Env env) {
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("creationTime", Napi::Function::New(env, CreationTime, "creationTime"));
  return o;
}

}  // namespace qv::testhelper
