// The process-wide SystemApi over the real system calls.
#pragma once

#include "vmdetect/system_api.h"

namespace qv::vmdetect {

// Stateless; may be shared by any thread.
SystemApi& SystemCalls();

}  // namespace qv::vmdetect
