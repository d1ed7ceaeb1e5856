#include "sysinfo/raw_data_worker_binding.h"

#include <utility>

namespace qv::sysinfo {

RawDataWorker::RawDataWorker(Napi::Env env, napi_deferred deferred, CollectFunction collect)
    : Napi::AsyncWorker(env), deferred_(deferred), collect_(std::move(collect)) {}

void RawDataWorker::Execute() { convert_ = collect_(); }

void RawDataWorker::OnOK() {
  Napi::Env env = Env();
  Napi::HandleScope scope(env);
  Napi::Value result = convert_ ? convert_(env) : env.Undefined();
  // Node-API 8 cannot say that the environment is going away; building or
  // resolving that fails with no script exception pending means it is (the
  // build defines NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS, so the library's
  // own throws are dropped then rather than fatal). The request is dropped:
  // an exception that is pending stays the host's.
  if (result.IsEmpty()) return;
  (void)napi_resolve_deferred(env, deferred_, result);
}

Napi::Value StartRawDataRequest(Napi::Env env, CollectFunction collect) {
  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  if (napi_create_promise(env, &deferred, &promise) != napi_ok) {
    Napi::Error::New(env).ThrowAsJavaScriptException();
    return Napi::Value();
  }
  // The worker deletes itself after its completion step.
  auto* worker = new RawDataWorker(env, deferred, std::move(collect));
  worker->Queue();
  return Napi::Value(env, promise);
}

}  // namespace qv::sysinfo
