#include "lockdown/accessibility_hook_win.h"

#include <windows.h>

#include "lockdown/subclass_table.h"
#include "win/owners.h"

namespace qv::lockdown {
namespace {

LRESULT CALLBACK RefuseAccessibilityProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

WindowHandle Handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }
HWND Window(WindowHandle handle) { return reinterpret_cast<HWND>(handle); }
// Procedures are pointer-sized (LONG_PTR); kept unsigned so that table order
// is by unsigned value. On i686 the *LongPtr* names are the *Long* calls.
WindowProcedure Procedure(LONG_PTR value) { return static_cast<WindowProcedure>(value); }
LONG_PTR AsLongPtr(WindowProcedure procedure) { return static_cast<LONG_PTR>(procedure); }

// The read and the replacement use the ANSI calls and the restore the Unicode
// call; the system keeps the window's character set consistent across them.
class SystemWindows final : public WindowLayer {
 public:
  WindowProcedure GetProcedureA(WindowHandle window) override {
    return Procedure(::GetWindowLongPtrA(Window(window), GWLP_WNDPROC));
  }
  WindowProcedure SetProcedureA(WindowHandle window, WindowProcedure procedure) override {
    return Procedure(::SetWindowLongPtrA(Window(window), GWLP_WNDPROC, AsLongPtr(procedure)));
  }
  WindowProcedure SetProcedureW(WindowHandle window, WindowProcedure procedure) override {
    return Procedure(::SetWindowLongPtrW(Window(window), GWLP_WNDPROC, AsLongPtr(procedure)));
  }
  std::intptr_t CallProcedureA(WindowProcedure procedure, WindowHandle window,
                               std::uint32_t message, std::uintptr_t wparam,
                               std::intptr_t lparam) override {
    return ::CallWindowProcA(reinterpret_cast<WNDPROC>(procedure), Window(window), message, wparam,
                             lparam);
  }
};

// Main thread only: the hook and the replaced procedures run on it.
SystemWindows g_windows;
SubclassTable g_subclassed;
win::unique_hhook g_query_hook;

WindowProcedure RefuseProcedure() {
  return reinterpret_cast<WindowProcedure>(&RefuseAccessibilityProc);
}

LRESULT CALLBACK RefuseAccessibilityProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return RefuseAccessibility(g_windows, g_subclassed, Handle(window), message, wparam, lparam);
}

// Runs for every message sent to a window of this thread, before the window
// procedure gets it; only a query costs more than one comparison.
LRESULT CALLBACK CallWndProc(int code, WPARAM sent_by_this_thread, LPARAM record) {
  if (code >= 0) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(record);
    if (sent->message == kGetObjectMessage) {
      ReplaceForQuery(g_windows, g_subclassed, code, Handle(sent->hwnd), sent->message,
                      RefuseProcedure());
    }
  }
  return ::CallNextHookEx(nullptr, code, sent_by_this_thread, record);
}

}  // namespace

bool StartQueryBlocking() {
  if (g_query_hook) return true;
  g_query_hook.reset(::SetWindowsHookExW(WH_CALLWNDPROC, CallWndProc, nullptr,
                                         ::GetThreadId(::GetCurrentThread())));
  return static_cast<bool>(g_query_hook);
}

bool StopQueryBlocking() {
  if (!g_query_hook) return true;
  if (!::UnhookWindowsHookEx(g_query_hook.get())) return false;
  (void)g_query_hook.release();
  return true;
}

}  // namespace qv::lockdown
