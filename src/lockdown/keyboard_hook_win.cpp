#include "lockdown/keyboard_hook_win.h"

#include <windows.h>

#include <atomic>

#include "core/input_thread_win.h"
#include "lockdown/key_decision.h"
#include "win/owners.h"

namespace qv::lockdown::win {
namespace {

// Input thread only: the hooks are installed, called and removed there.
qv::win::unique_hhook g_keyboard_hook;
qv::win::unique_hhook g_fresh_hook;
std::atomic<KeyBlockedHandler> g_on_blocked{nullptr};

// Either Ctrl key, as the system sees it now: the top bit of the state.
bool CtrlDown() { return (::GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }

LRESULT CALLBACK KeyboardProc(int code, WPARAM message, LPARAM event) {
  if (code != HC_ACTION) return ::CallNextHookEx(g_keyboard_hook.get(), code, message, event);
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
  const KeyDecision decision = DecideKeyEvent(code, key->vkCode, key->flags, CtrlDown);
  if (!decision.block) return ::CallNextHookEx(g_keyboard_hook.get(), code, message, event);
  if (KeyBlockedHandler report = g_on_blocked.load(std::memory_order_relaxed)) {
    report(decision.key_name);
  }
  return 1;
}

class KeyboardClient final : public core::InputThreadClient {
 public:
  bool Holds() const override { return static_cast<bool>(g_keyboard_hook); }
  void Release() override {
    g_fresh_hook.reset();
    g_keyboard_hook.reset();
  }
};

KeyboardClient& Client() {
  static auto* client = new KeyboardClient();
  return *client;
}

}  // namespace

bool LockKeys(KeyBlockedHandler on_blocked) {
  g_on_blocked.store(on_blocked);
  core::InputTask task;
  task.client = &Client();
  task.apply = [] {
    g_fresh_hook.reset(::SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardProc, nullptr, 0));
    return static_cast<bool>(g_fresh_hook);
  };
  // A repeated lock replaces the hook rather than stacking a second one that
  // no unlock could remove; a refused one leaves the working hook in place.
  task.commit = [] { g_keyboard_hook = std::move(g_fresh_hook); };
  task.undo = [] { g_fresh_hook.reset(); };
  return core::win::RunOnInputThread(std::move(task));
}

bool UnlockKeys() {
  core::InputTask task;
  task.client = &Client();
  task.apply = [] {
    if (!g_keyboard_hook) return false;
    if (!::UnhookWindowsHookEx(g_keyboard_hook.get())) return false;
    (void)g_keyboard_hook.release();
    return true;
  };
  return core::win::RunOnInputThread(std::move(task));
}

}  // namespace qv::lockdown::win
