// The system's process list, termination and image path (toolhelp snapshot,
// OpenProcess, QueryFullProcessImageNameW), as one stateless instance.
#pragma once

#include "desktop/process.h"

namespace qv::desktop::win {

ProcessApi& SystemProcesses();

}  // namespace qv::desktop::win
