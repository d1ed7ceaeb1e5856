#include "lockdown/keyboard_hook_win.h"

#include <windows.h>

#include "lockdown/key_decision.h"
#include "win/owners.h"

namespace qv::lockdown::win {
namespace {

// Main thread only: the hook is called on the thread that installed it.
qv::win::unique_hhook g_keyboard_hook;
KeyBlockedHandler g_on_blocked = nullptr;

// Either Ctrl key, as the system sees it now: the top bit of the state.
bool CtrlDown() { return (::GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }

LRESULT CALLBACK KeyboardProc(int code, WPARAM message, LPARAM event) {
  if (code != HC_ACTION) return ::CallNextHookEx(g_keyboard_hook.get(), code, message, event);
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
  const KeyDecision decision = DecideKeyEvent(code, key->vkCode, key->flags, CtrlDown);
  if (!decision.block) return ::CallNextHookEx(g_keyboard_hook.get(), code, message, event);
  if (g_on_blocked != nullptr) g_on_blocked(decision.key_name);
  return 1;
}

}  // namespace

bool LockKeys(KeyBlockedHandler on_blocked) {
  g_on_blocked = on_blocked;
  // A repeated lock replaces the hook rather than stacking a second one that
  // no unlock could remove (the system may also have dropped the old one).
  qv::win::unique_hhook fresh(::SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardProc, nullptr, 0));
  const bool installed = static_cast<bool>(fresh);
  g_keyboard_hook = std::move(fresh);
  return installed;
}

bool UnlockKeys() {
  if (!g_keyboard_hook) return false;
  if (!::UnhookWindowsHookEx(g_keyboard_hook.get())) return false;
  (void)g_keyboard_hook.release();
  return true;
}

}  // namespace qv::lockdown::win
