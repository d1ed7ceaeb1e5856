// The exam window's reference and the system-wide low-level mouse hook that
// keeps clicks and wheel turns away from other processes' windows.
#pragma once

#include <cstdint>

namespace qv::lockdown {

// Records the exam window's handle (0 for none) together with its owning
// process: for 0 the process recorded before is kept; otherwise the system's
// owner lookup writes it. True when the system found the window's thread.
bool RecordRendererWindow(std::uint32_t window);

// False when no owning process is recorded or the system refuses the hook.
// A repeated call replaces the hook installed before.
bool ConfineMouse();
// True when no hook is installed or it was removed; then every window the
// confinement raised, and the exam window, are sent out of the topmost band
// (they leave it when their threads next pump messages).
bool ReleaseMouse();

}  // namespace qv::lockdown
