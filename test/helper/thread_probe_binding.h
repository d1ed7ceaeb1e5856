#pragma once

#include <napi.h>

namespace qv::testhelper {

// What the system says of the calling thread.
Napi::Object ThreadProbe(Napi::Env env);

}  // namespace qv::testhelper
