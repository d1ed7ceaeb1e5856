// The refusal of a second copy of the binary in one process (one_copy.h).
#pragma once

#include <napi.h>

namespace qv::wmi {

// At registration: true when another copy of the binary holds the process,
// with an Error of code ERR_QUORVANE_SECOND_COPY left pending; the copy then
// registers nothing.
bool RefuseSecondCopy(Napi::Env env);

}  // namespace qv::wmi
