// The system's power requests (PowerCreateRequest and friends).
#pragma once

#include <windows.h>

#include "desktop/sleep_guard.h"

namespace qv::desktop {

PowerApi& SystemPower();

// The system's request type for each kind the guard holds.
POWER_REQUEST_TYPE PowerRequestTypeOf(PowerApi::Kind kind);

}  // namespace qv::desktop
