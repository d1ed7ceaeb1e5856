#include "core/session_win.h"

#include <windows.h>

namespace qv::win {

bool IsRemoteSession() noexcept { return ::GetSystemMetrics(SM_REMOTESESSION) != 0; }

}  // namespace qv::win
