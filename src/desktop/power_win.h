// The system's power requests (PowerCreateRequest and friends).
#pragma once

#include "desktop/sleep_guard.h"

namespace qv::desktop::win {

PowerApi& SystemPower();

}  // namespace qv::desktop::win
