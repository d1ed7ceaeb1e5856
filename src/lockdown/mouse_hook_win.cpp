#include "lockdown/mouse_hook_win.h"

#include <windows.h>

#include "core/input_thread_win.h"
#include "lockdown/low_level_hook_win.h"
#include "lockdown/mouse_decision.h"
#include "lockdown/raised_windows.h"
#include "lockdown/renderer_reference.h"

namespace qv::lockdown {
namespace {

// Written by the exports on the main thread, read by the hook on the input
// thread: the window and its process as one record.
RendererRecord g_renderer;
// Main thread's view: whether a confinement it reported is in place.
bool g_confined = false;
// Input thread only: the hook adds the windows it raised, the removal of the
// hook takes them.
RaisedWindows g_raised;

HWND AsWindow(std::uint32_t window) {
  return reinterpret_cast<HWND>(
      static_cast<std::uintptr_t>(WindowHandleFromLow32<core::kTargetPointerWidth>(window)));
}

// The input thread owns no window and shares no thread's input queue, so
// both band changes are posted to the window's own thread and run when it
// next pumps messages: the input thread waits for nobody, neither a busy
// main thread nor a hung process. Posted requests run in the order they were
// posted.
bool PostEnterTopmostBand(std::uint32_t window) {
  return ::SetWindowPos(AsWindow(window), HWND_TOPMOST, 0, 0, 0, 0,
                        SWP_NOSIZE | SWP_NOMOVE | SWP_ASYNCWINDOWPOS) != FALSE;
}

void PostLeaveTopmostBand(std::uint32_t window) {
  (void)::SetWindowPos(AsWindow(window), HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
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

void LeaveBandAfterRemoval();

LowLevelHookSlot& Hook() {
  static auto* const slot = new LowLevelHookSlot(LeaveBandAfterRemoval);
  return *slot;
}

LRESULT CALLBACK MouseProc(int code, WPARAM message, LPARAM event) {
  const RendererReference renderer = g_renderer.Load();
  const MouseDecision decision =
      DecideMouse(code, static_cast<std::uint32_t>(message), renderer.process, renderer.window != 0,
                  ProcessUnderPointer);
  if (!decision.swallow) return ::CallNextHookEx(Hook().get(), code, message, event);
  // Only a raise that was posted has anything to undo.
  if (decision.raise_renderer && PostEnterTopmostBand(renderer.window)) {
    const std::uint32_t dropped = g_raised.Add(renderer.window);
    if (dropped != 0) PostLeaveTopmostBand(dropped);
  }
  return 1;
}

HHOOK InstallMouseHook() { return ::SetWindowsHookExW(WH_MOUSE_LL, MouseProc, nullptr, 0); }

// Run by the slot on the input thread right after the hook is removed, by
// the unlock or when the thread lets go at teardown: the removal from the
// band of every window the hook raised. The order holds because every raise
// was posted by the hook on this thread, the hook is gone before the first
// removal is posted (the system calls it on this thread only, from inside
// its message wait, never while this runs), and a window's thread runs the
// requests posted to it in the order they were posted: each removal runs
// after every raise of that window. It lands at the next pump of that
// window's thread.
void LeaveBandAfterRemoval() {
  for (const std::uint32_t window : g_raised.TakeWith(g_renderer.Load().window))
    PostLeaveTopmostBand(window);
}

}  // namespace

bool RecordRendererWindow(std::uint32_t window) {
  RendererReference reference = g_renderer.Load();
  reference.window = window;
  if (window == 0) {
    g_renderer.Store(reference);
    return false;
  }
  DWORD process = 0;
  const bool found = ::GetWindowThreadProcessId(AsWindow(window), &process) != 0;
  // A handle naming no window keeps the process recorded before, so that
  // confinement goes on: a stale handle from script must not end it.
  if (found) reference.process = process;
  g_renderer.Store(reference);
  return found;
}

bool ConfineMouse() {
  if (g_renderer.Load().process == 0) return false;
  const bool installed = core::RunOnInputThread(Hook().Install(InstallMouseHook));
  g_confined = g_confined || installed;
  return installed;
}

bool ReleaseMouse() {
  if (!g_confined) return true;
  if (!core::RunOnInputThread(Hook().Remove(/*answer_when_none=*/true))) return false;
  g_confined = false;
  return true;
}

}  // namespace qv::lockdown
