#pragma once

#include <napi.h>

namespace qv::testhelper {

// Windows of this process (on the main thread or on a thread of their own)
// that record the messages reaching their own procedure.
Napi::Object WindowProbe(Napi::Env env);

}  // namespace qv::testhelper
