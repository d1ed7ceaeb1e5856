#include "lockdown/mouse_hook_win.h"

#include <windows.h>

#include <atomic>

#include "core/input_thread_win.h"
#include "lockdown/low_level_hook_win.h"
#include "lockdown/mouse_decision.h"

namespace qv::lockdown::win {
namespace {

// Written by the exports on the main thread, read by the hook on the input
// thread; each is one word, read on its own.
std::atomic<std::uint32_t> g_renderer_window{0};
std::atomic<std::uint32_t> g_renderer_process{0};
// Main thread's view: whether a confinement it reported is in place.
bool g_confined = false;

// Never destroyed: at process exit the system has ended the input thread.
LowLevelHookSlot& Hook() {
  static auto* slot = new LowLevelHookSlot();
  return *slot;
}

HWND AsWindow(std::uint32_t window) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

// The owner of the window under the pointer's current position (not the
// position in the event record), 0 when any step fails.
std::uint32_t ProcessUnderPointer() {
  POINT at;
  if (!::GetCursorPos(&at)) return 0;
  HWND window = ::WindowFromPoint(at);
  if (window == nullptr) return 0;
  DWORD process = 0;
  if (::GetWindowThreadProcessId(window, &process) == 0) return 0;
  return process;
}

LRESULT CALLBACK MouseProc(int code, WPARAM message, LPARAM event) {
  const std::uint32_t renderer_window = g_renderer_window.load(std::memory_order_relaxed);
  const MouseDecision decision = DecideMouse(code, static_cast<std::uint32_t>(message),
                                             g_renderer_process.load(std::memory_order_relaxed),
                                             renderer_window != 0, ProcessUnderPointer);
  if (!decision.swallow) return ::CallNextHookEx(Hook().get(), code, message, event);
  if (decision.raise_renderer) {
    // The exam window belongs to the main thread, which may be busy: the
    // raise is posted to it rather than waited for.
    (void)::SetWindowPos(AsWindow(renderer_window), HWND_TOPMOST, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_ASYNCWINDOWPOS);
  }
  return 1;
}

HHOOK InstallMouseHook() { return ::SetWindowsHookExW(WH_MOUSE_LL, MouseProc, nullptr, 0); }

}  // namespace

void SetRendererWindow(std::uint32_t window) { g_renderer_window.store(window); }

bool LookUpRendererOwner() {
  DWORD process = g_renderer_process.load();
  const bool found = ::GetWindowThreadProcessId(AsWindow(g_renderer_window.load()), &process) != 0;
  // What the system writes goes into the record, whatever the answer.
  g_renderer_process.store(process);
  return found;
}

bool ConfineMouse() {
  if (g_renderer_process.load() == 0) return false;
  const bool installed = core::win::RunOnInputThread(Hook().Install(InstallMouseHook));
  g_confined = g_confined || installed;
  return installed;
}

bool ReleaseMouse() {
  if (!g_confined) return true;
  if (!core::win::RunOnInputThread(Hook().Remove(/*answer_when_none=*/true))) return false;
  g_confined = false;
  // Made here, once the input thread has confirmed the removal: the window
  // is the main thread's own.
  const std::uint32_t window = g_renderer_window.load();
  if (window != 0) {
    (void)::SetWindowPos(AsWindow(window), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  }
  return true;
}

}  // namespace qv::lockdown::win
