// Asynchronous raw-data requests: the collector runs on a host worker thread,
// the converter builds the script value on the thread of the environment that
// made the request and resolves the request's promise with it. The promise is
// never rejected. A request whose environment is being torn down is dropped
// quietly: nothing is resolved, its result is released with the worker.
#pragma once

#include <napi.h>

#include <functional>

namespace qv::sysinfo {

// Builds the script value on the main thread; holds the native result.
using ConvertFunction = std::function<Napi::Value(Napi::Env)>;
// Runs the collector (worker thread) and returns the converter for its result.
using CollectFunction = std::function<ConvertFunction()>;

class RawDataWorker final : public Napi::AsyncWorker {
 public:
  RawDataWorker(Napi::Env env, napi_deferred deferred, CollectFunction collect);

  void Execute() override;
  void OnOK() override;

 private:
  napi_deferred deferred_;
  CollectFunction collect_;
  ConvertFunction convert_;
};

// Queues one request and returns its promise. Host failures leave a pending
// script exception; the promise is still returned.
Napi::Value StartRawDataRequest(Napi::Env env, CollectFunction collect);

}  // namespace qv::sysinfo
