// Test-only probes for the desktop tests: whether the host runs under Wine,
// and a foreground change among this process's own windows.
#pragma once

#include <napi.h>

namespace qv::testhelper {

Napi::Object DesktopProbe(Napi::Env env);

}  // namespace qv::testhelper
