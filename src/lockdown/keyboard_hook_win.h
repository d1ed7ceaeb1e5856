// The system-wide low-level keyboard hook of the shortcut lock.
#pragma once

#include <string_view>

namespace qv::lockdown::win {

// Told the name of each key the hook swallows, on the thread that installed it.
using KeyBlockedHandler = void (*)(std::string_view key_name);

// Installs a fresh hook on the calling thread (which must pump messages) and
// removes the one installed before, if any, once the new one is in place.
// True when the new hook is installed; on refusal nothing is blocked.
bool LockKeys(KeyBlockedHandler on_blocked);

// Removes the hook; false when none is installed or the system refuses.
bool UnlockKeys();

}  // namespace qv::lockdown::win
