#include "test/helper/desktop_probe_binding.h"
#include "test/helper/functions.h"

#include <windows.h>

namespace qv::testhelper {
namespace {

// Wine's ntdll exports wine_get_version; Windows' does not.
Napi::Value IsWine(const Napi::CallbackInfo& info) {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const bool wine = ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return Napi::Boolean::New(info.Env(), wine);
}

// Creates a window of this process, brings it to the foreground and raises
// the foreground event for it, then destroys it. True when the window existed.
Napi::Value RaiseOwnForeground(const Napi::CallbackInfo& info) {
  static const wchar_t kClass[] = L"QvOwnForegroundProbe";
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    registered = ::RegisterClassW(&wc) != 0;
  }
  HWND hwnd = ::CreateWindowExW(0, kClass, L"own", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 200,
                                100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) return Napi::Boolean::New(info.Env(), false);
  ::SetForegroundWindow(hwnd);
  ::NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, hwnd, OBJID_WINDOW, CHILDID_SELF);
  ::DestroyWindow(hwnd);
  return Napi::Boolean::New(info.Env(), true);
}

}  // namespace

Napi::Object DesktopProbe(Napi::Env env) {
  return Functions(env).Add("isWine", IsWine).Add("raiseOwnForeground", RaiseOwnForeground);
}

}  // namespace qv::testhelper
