// A system-wide low-level hook held on the add-on's input thread, for the
// keyboard lock and the mouse confinement alike.
#pragma once

#include <windows.h>

#include "core/input_hook_slot.h"
#include "win/owners.h"

namespace qv::lockdown {

class LowLevelHookSlot final : public core::InputHookSlot<win::unique_hhook> {
 public:
  // Input thread, each time the hook held is removed (by a request, or when
  // the thread lets go at teardown): undoes what the hook's calls did.
  using AfterRemoval = void (*)();

  // Windows removes a low-level hook silently when its thread overran
  // LowLevelHooksTimeout: after a stall it is installed anew.
  explicit LowLevelHookSlot(AfterRemoval after_removal = nullptr)
      : InputHookSlot(Kind{/*dropped_on_stall=*/true, Unhook, after_removal}) {}

 private:
  // A handle the system no longer knows is a hook it removed itself.
  static bool Unhook(HHOOK hook) {
    return ::UnhookWindowsHookEx(hook) || ::GetLastError() == ERROR_INVALID_HOOK_HANDLE;
  }
};

}  // namespace qv::lockdown
