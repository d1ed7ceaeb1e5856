#pragma once

#include <napi.h>

namespace qv::testhelper {

// Process-state fixtures for the detection tests: an executable-writable
// region holding a chosen word, and files held open.
Napi::Object MemoryProbe(Napi::Env env);

}  // namespace qv::testhelper
