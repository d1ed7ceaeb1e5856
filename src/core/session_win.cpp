#include "core/session_win.h"

#include <windows.h>

namespace qv::core {

bool IsRemoteSession() noexcept { return ::GetSystemMetrics(SM_REMOTESESSION) != 0; }

}  // namespace qv::core
