// Ties the add-on's input thread to the host environment whose exports
// started it: at that environment's teardown the thread lets go of its hooks
// and is joined. Every export that may start the thread holds process-wide
// state, so the export table asks this after each call of such an export.
#pragma once

#include <napi.h>

namespace qv::core {

// Main thread, after a call of an export that holds process-wide state.
void StopInputThreadAtTeardown(Napi::Env env);

}  // namespace qv::core
