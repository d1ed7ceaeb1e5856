#include "lockdown/keyboard_hook_win.h"

#include <windows.h>

#include <atomic>

#include "core/input_thread_win.h"
#include "lockdown/key_decision.h"
#include "lockdown/low_level_hook_win.h"

namespace qv::lockdown {
namespace {

std::atomic<KeyBlockedHandler> g_on_blocked{nullptr};

LowLevelHookSlot& Hook() {
  static auto* const slot = new LowLevelHookSlot();
  return *slot;
}

// Either Ctrl key, as the system sees it now: the top bit of the state.
bool CtrlDown() { return (::GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }

LRESULT CALLBACK KeyboardProc(int code, WPARAM message, LPARAM event) {
  if (code != HC_ACTION) return ::CallNextHookEx(Hook().get(), code, message, event);
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
  const KeyDecision decision = DecideKeyEvent(code, key->vkCode, key->flags, CtrlDown);
  if (!decision.block) return ::CallNextHookEx(Hook().get(), code, message, event);
  if (KeyBlockedHandler report = g_on_blocked.load(std::memory_order_relaxed)) {
    report(decision.key_name);
  }
  return 1;
}

HHOOK InstallKeyboardHook() {
  return ::SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardProc, nullptr, 0);
}

}  // namespace

bool LockKeys(KeyBlockedHandler on_blocked) {
  g_on_blocked.store(on_blocked);
  return core::RunOnInputThread(Hook().Install(InstallKeyboardHook));
}

bool UnlockKeys() { return core::RunOnInputThread(Hook().Remove(/*answer_when_none=*/false)); }

}  // namespace qv::lockdown
