// The system-wide low-level keyboard hook of the shortcut lock, held on the
// add-on's input thread.
#pragma once

#include <string_view>

namespace qv::lockdown {

// Told the name of each key the hook swallows, on the input thread; it must
// return at once (it queues the report).
using KeyBlockedHandler = void (*)(std::string_view key_name);

// Installs a fresh hook on the input thread and, once it is in place, removes
// the one installed before. True when the new hook is installed; on refusal
// the hook installed before, if any, stays.
bool LockKeys(KeyBlockedHandler on_blocked);

// Removes the hook; false when none is installed or the system refuses.
bool UnlockKeys();

}  // namespace qv::lockdown
