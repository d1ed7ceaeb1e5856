#pragma once

#include <napi.h>

namespace qv::testhelper {

// For the bench command: hook-chain timing of injected input, and the
// process's own memory, handle and thread counts.
Napi::Object BenchProbe(Napi::Env env);

}  // namespace qv::testhelper
