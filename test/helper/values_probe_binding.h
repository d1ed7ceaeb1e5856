#pragma once

#include <napi.h>

namespace qv::testhelper {

// An object of functions that run the value rules on test input.
Napi::Object ValuesProbe(Napi::Env env);

}  // namespace qv::testhelper
