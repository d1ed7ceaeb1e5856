#pragma once

#include <napi.h>

namespace qv::testhelper {

// Threads of this process found by their names (SetThreadDescription), and
// suspended and resumed at chosen moments: how the tests stall the add-on's
// threads, as a loaded machine would, without a seam in the shipped add-on;
// and what the system says of the calling thread.
Napi::Object ThreadProbe(Napi::Env env);

}  // namespace qv::testhelper
