// Ties the add-on's input thread to the host environment whose exports
// started it: at that environment's teardown the thread lets go of its hooks
// and is joined.
#pragma once

#include <napi.h>

namespace qv::core {

// Main thread, before a request that may start the input thread.
void StopInputThreadAtTeardown(Napi::Env env);

}  // namespace qv::core
