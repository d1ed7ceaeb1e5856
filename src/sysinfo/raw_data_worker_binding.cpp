#include "sysinfo/raw_data_worker_binding.h"

#include <utility>

namespace qv::sysinfo {

RawDataWorker::RawDataWorker(Napi::Env env, Napi::Promise::Deferred deferred,
                             CollectFunction collect)
    : Napi::AsyncWorker(env), deferred_(std::move(deferred)), collect_(std::move(collect)) {}

void RawDataWorker::Execute() { convert_ = collect_(); }

void RawDataWorker::OnOK() {
  Napi::Env env = Env();
  Napi::HandleScope scope(env);
  Napi::Value result = convert_ ? convert_(env) : env.Undefined();
  // Resolving fails only when a script exception is already pending; the
  // library then leaves its own error pending as well.
  deferred_.Resolve(result.IsEmpty() ? env.Undefined() : result);
}

Napi::Value StartRawDataRequest(Napi::Env env, CollectFunction collect) {
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  Napi::Promise promise = deferred.Promise();
  // The worker deletes itself after its completion step.
  auto* worker = new RawDataWorker(env, std::move(deferred), std::move(collect));
  worker->Queue();
  return promise;
}

}  // namespace qv::sysinfo
