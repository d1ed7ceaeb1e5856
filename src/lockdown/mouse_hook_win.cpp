#include "lockdown/mouse_hook_win.h"

#include <windows.h>

#include "lockdown/mouse_decision.h"
#include "win/owners.h"

namespace qv::lockdown::win {
namespace {

// Main thread only: the hook is called on the thread that installed it.
std::uint32_t g_renderer_window = 0;
DWORD g_renderer_process = 0;
qv::win::unique_hhook g_mouse_hook;

HWND RendererWindow() {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(g_renderer_window));
}

void PlaceRenderer(HWND band) {
  (void)::SetWindowPos(RendererWindow(), band, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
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
  const MouseDecision decision =
      DecideMouse(code, static_cast<std::uint32_t>(message), g_renderer_process,
                  g_renderer_window != 0, ProcessUnderPointer);
  if (!decision.swallow) return ::CallNextHookEx(g_mouse_hook.get(), code, message, event);
  if (decision.raise_renderer) PlaceRenderer(HWND_TOPMOST);
  return 1;
}

}  // namespace

void SetRendererWindow(std::uint32_t window) { g_renderer_window = window; }

bool LookUpRendererOwner() {
  return ::GetWindowThreadProcessId(RendererWindow(), &g_renderer_process) != 0;
}

bool ConfineMouse() {
  if (g_renderer_process == 0) return false;
  // Replacing (not stacking) keeps a later release able to remove every hook.
  qv::win::unique_hhook fresh(::SetWindowsHookExW(WH_MOUSE_LL, MouseProc, nullptr, 0));
  const bool installed = static_cast<bool>(fresh);
  g_mouse_hook = std::move(fresh);
  return installed;
}

bool ReleaseMouse() {
  if (!g_mouse_hook) return true;
  if (!::UnhookWindowsHookEx(g_mouse_hook.get())) return false;
  (void)g_mouse_hook.release();
  if (g_renderer_window != 0) PlaceRenderer(HWND_NOTOPMOST);
  return true;
}

}  // namespace qv::lockdown::win
