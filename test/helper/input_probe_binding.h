#pragma once

#include <napi.h>

namespace qv::testhelper {

// Input injection with SendInput, the pointer, and low-level hooks that watch
// what the hooks installed after them let through.
Napi::Object InputProbe(Napi::Env env);

}  // namespace qv::testhelper
