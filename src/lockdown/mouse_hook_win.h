// The exam window's reference and the system-wide low-level mouse hook that
// keeps clicks and wheel turns away from other processes' windows.
#pragma once

#include <cstdint>

namespace qv::lockdown::win {

// Records the exam window's handle (0 for none); the owner is kept as it was.
void SetRendererWindow(std::uint32_t window);
// Looks up the recorded window's owning process into the record; true when
// the system found the window's thread.
bool LookUpRendererOwner();

// False when no owning process is recorded or the system refuses the hook.
// A repeated call replaces the hook installed before.
bool ConfineMouse();
// True when no hook is installed or it was removed; then the exam window
// leaves the topmost band.
bool ReleaseMouse();

}  // namespace qv::lockdown::win
