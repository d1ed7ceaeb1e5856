#pragma once

#include <napi.h>

namespace qv::testhelper {

// The process's COM security as the system answers for it.
Napi::Object ComProbe(Napi::Env env);

}  // namespace qv::testhelper
