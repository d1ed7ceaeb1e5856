// Refusal of accessibility queries (WM_GETOBJECT) to the windows of the
// calling thread, through a thread-local call-window-procedure hook.
#pragma once

namespace qv::lockdown {

// True when a hook is installed after the call; never installs a second one.
bool StartQueryBlocking();
// True when no hook is installed or it was removed.
bool StopQueryBlocking();

}  // namespace qv::lockdown
