#pragma once

#include <napi.h>

namespace qv::testhelper {

// Library loading for the loaded-module tests, the WMI script rules on
// synthetic rows, and a collector run on a thread in the multithreaded apartment.
Napi::Object SysinfoProbe(Napi::Env env);

}  // namespace qv::testhelper
