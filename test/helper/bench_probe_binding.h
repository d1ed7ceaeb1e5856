#pragma once

#include <napi.h>

namespace qv::testhelper {

// For the bench command: hook-chain timing of injected input, the floors the
// add-on's figures are set against, and the process's own memory, handle and
// thread counts.
Napi::Object BenchProbe(Napi::Env env);

// The hook rig (bench_hooks_binding.cpp): timing hooks above the add-on's
// hook or a floor hook, each on a thread of its own.
Napi::Object BenchHookRig(Napi::Env env);
// The raw-data and watch floors (bench_floors_binding.cpp): the same queries
// on an open WMI session, the hop to a waiting thread and back, bare snapshot
// walks.
Napi::Object BenchFloors(Napi::Env env);

}  // namespace qv::testhelper
