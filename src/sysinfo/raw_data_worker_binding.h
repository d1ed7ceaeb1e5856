// Asynchronous raw-data requests: the collector runs on the add-on's request
// thread, one request at a time (request_queue.h says why not on the host's
// worker pool); the converter builds the script value on the thread of the
// environment that made the request and resolves the request's promise with
// it. The promise is never rejected. A request whose environment is being
// torn down is dropped quietly: nothing is resolved, and a request not yet
// started is not collected.
#pragma once

#include <napi.h>

#include <functional>

namespace qv::sysinfo {

// Builds the script value on the requesting environment's thread; holds the
// native result.
using ConvertFunction = std::function<Napi::Value(Napi::Env)>;
// Runs the collector (request thread) and returns the converter for its result.
using CollectFunction = std::function<ConvertFunction()>;

// Queues one request and returns its promise. Host failures leave a pending
// script exception; the promise is still returned.
Napi::Value StartRawDataRequest(Napi::Env env, CollectFunction collect);

}  // namespace qv::sysinfo
