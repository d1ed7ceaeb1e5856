// Test windows. Each records the messages its own procedure receives (queries,
// user messages, mouse buttons and wheel), answers a query with kQueryAnswer
// and a user message with its lParam + 1, so a test can tell which procedure
// answered a message.
#include "test/helper/window_probe_binding.h"
#include "test/helper/functions.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "win/owners.h"

namespace qv::testhelper {
namespace {

constexpr LRESULT kQueryAnswer = 0x1234;
constexpr wchar_t kClassName[] = L"QuorvaneTestWindow";

std::mutex g_mutex;
std::map<HWND, std::vector<UINT>> g_received;
std::map<HWND, bool> g_quit_on_destroy;
// The z-order position each window was asked to take (WM_WINDOWPOSCHANGING's
// insert-after: -1 topmost band, -2 out of it), in the order asked.
std::map<HWND, std::vector<std::intptr_t>> g_band_requests;

bool Recorded(UINT m) {
  return m == WM_GETOBJECT || (m >= WM_USER && m < 0x8000) || m == WM_LBUTTONDOWN ||
         m == WM_LBUTTONUP || m == WM_RBUTTONDOWN || m == WM_RBUTTONUP || m == WM_MOUSEWHEEL;
}

LRESULT CALLBACK RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (Recorded(m)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_received[w].push_back(m);
  }
  if (m == WM_WINDOWPOSCHANGING) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
    const auto after = reinterpret_cast<std::intptr_t>(pos->hwndInsertAfter);
    if ((pos->flags & SWP_NOZORDER) == 0 &&
        (pos->hwndInsertAfter == HWND_TOPMOST || pos->hwndInsertAfter == HWND_NOTOPMOST)) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_band_requests[w].push_back(after);
    }
  }
  if (m == WM_GETOBJECT) return kQueryAnswer;
  if (m >= WM_USER && m < 0x8000) return lp + 1;
  if (m == WM_DESTROY) {
    bool quit = false;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      quit = g_quit_on_destroy[w];
    }
    if (quit) ::PostQuitMessage(0);
  }
  return ::DefWindowProcW(w, m, wp, lp);
}

bool RegisterOnce() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return ::RegisterClassExW(&wc) != 0;
  }();
  return registered;
}

HWND Create(int x, int y, int w, int h) {
  if (!RegisterOnce()) return nullptr;
  return ::CreateWindowExW(0, kClassName, L"Quorvane test window", WS_POPUP | WS_VISIBLE, x, y, w,
                           h, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

HWND ArgWindow(const Napi::Value& v) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(v.As<Napi::Number>().Uint32Value()));
}
Napi::Value Handle(Napi::Env env, HWND w) {
  return Napi::Number::New(env, static_cast<double>(reinterpret_cast<uintptr_t>(w)));
}

// create(x, y, width, height) -> handle, a visible popup on this thread.
Napi::Value CreateHere(const Napi::CallbackInfo& info) {
  HWND w = Create(info[0].As<Napi::Number>().Int32Value(), info[1].As<Napi::Number>().Int32Value(),
                  info[2].As<Napi::Number>().Int32Value(), info[3].As<Napi::Number>().Int32Value());
  return Handle(info.Env(), w);
}

// A window on a thread of its own with its own message loop, ended when the
// window is destroyed.
Napi::Value CreateOnOtherThread(const Napi::CallbackInfo& info) {
  qv::win::unique_handle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HWND created = nullptr;
  HANDLE ready_event = ready.get();
  std::thread([&created, ready_event] {
    HWND w = Create(0, 0, 50, 50);
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_quit_on_destroy[w] = true;
    }
    created = w;
    ::SetEvent(ready_event);
    if (w == nullptr) return;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }).detach();
  ::WaitForSingleObject(ready.get(), INFINITE);
  return Handle(info.Env(), created);
}

Napi::Value Close(const Napi::CallbackInfo& info) {
  HWND w = ArgWindow(info[0]);
  DWORD pid = 0;
  const bool own_thread = ::GetWindowThreadProcessId(w, &pid) == ::GetCurrentThreadId();
  const bool ok = own_thread ? ::DestroyWindow(w) != FALSE : ::SendMessageW(w, WM_CLOSE, 0, 0) == 0;
  return Napi::Boolean::New(info.Env(), ok);
}

// The messages the window's own procedure received since the last call.
Napi::Value TakeReceived(const Napi::CallbackInfo& info) {
  std::vector<UINT> got;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    got.swap(g_received[ArgWindow(info[0])]);
  }
  Napi::Array out = Napi::Array::New(info.Env(), got.size());
  for (size_t i = 0; i < got.size(); ++i) (void)out.Set(static_cast<uint32_t>(i), got[i]);
  return out;
}

// The band requests (-1 into the topmost band, -2 out of it) the window's
// procedure received since the last call.
Napi::Value TakeBandRequests(const Napi::CallbackInfo& info) {
  std::vector<std::intptr_t> got;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    got.swap(g_band_requests[ArgWindow(info[0])]);
  }
  Napi::Array out = Napi::Array::New(info.Env(), got.size());
  for (size_t i = 0; i < got.size(); ++i)
    (void)out.Set(static_cast<uint32_t>(i), static_cast<double>(got[i]));
  return out;
}

// post(window, message, wParam, lParam) -> whether the message was posted.
Napi::Value Post(const Napi::CallbackInfo& info) {
  const BOOL ok = ::PostMessageW(ArgWindow(info[0]), info[1].As<Napi::Number>().Uint32Value(),
                                 static_cast<WPARAM>(info[2].As<Napi::Number>().Uint32Value()),
                                 static_cast<LPARAM>(info[3].As<Napi::Number>().Int32Value()));
  return Napi::Boolean::New(info.Env(), ok != FALSE);
}

// send(window, message, wParam, lParam) -> the result, as a signed number.
Napi::Value Send(const Napi::CallbackInfo& info) {
  const LRESULT r = ::SendMessageW(ArgWindow(info[0]), info[1].As<Napi::Number>().Uint32Value(),
                                   static_cast<WPARAM>(info[2].As<Napi::Number>().Uint32Value()),
                                   static_cast<LPARAM>(info[3].As<Napi::Number>().Int32Value()));
  return Napi::Number::New(info.Env(), static_cast<double>(r));
}

Napi::Value Procedure(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), static_cast<double>(static_cast<uintptr_t>(
                                           ::GetWindowLongPtrW(ArgWindow(info[0]), GWLP_WNDPROC))));
}

Napi::Value OwnProcedure(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(),
                           static_cast<double>(reinterpret_cast<uintptr_t>(&RecordingProc)));
}

Napi::Value IsUnicode(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), ::IsWindowUnicode(ArgWindow(info[0])) != FALSE);
}

Napi::Value IsTopmost(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(
      info.Env(), (::GetWindowLongW(ArgWindow(info[0]), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
}

// Moves the window into (HWND_TOPMOST) or out of (HWND_NOTOPMOST) the topmost band.
Napi::Value MoveToBand(const Napi::CallbackInfo& info, HWND band) {
  const BOOL ok = ::SetWindowPos(ArgWindow(info[0]), band, 0, 0, 0, 0,
                                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  return Napi::Boolean::New(info.Env(), ok != FALSE);
}

Napi::Value EnterTopmostBand(const Napi::CallbackInfo& info) {
  return MoveToBand(info, HWND_TOPMOST);
}

Napi::Value LeaveTopmostBand(const Napi::CallbackInfo& info) {
  return MoveToBand(info, HWND_NOTOPMOST);
}

Napi::Value ThreadId(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), ::GetCurrentThreadId());
}

Napi::Value ProcessId(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), ::GetCurrentProcessId());
}

// The owning process of a window, 0 when the handle names none.
Napi::Value OwnerProcess(const Napi::CallbackInfo& info) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(ArgWindow(info[0]), &pid);
  return Napi::Number::New(info.Env(), pid);
}

}  // namespace

Napi::Object WindowProbe(Napi::Env env) {
  return Functions(env)
      .Add("create", CreateHere)
      .Add("createOnOtherThread", CreateOnOtherThread)
      .Add("close", Close)
      .Add("takeReceived", TakeReceived)
      .Add("send", Send)
      .Add("post", Post)
      .Add("takeBandRequests", TakeBandRequests)
      .Add("procedure", Procedure)
      .Add("ownProcedure", OwnProcedure)
      .Add("isUnicode", IsUnicode)
      .Add("isTopmost", IsTopmost)
      .Add("enterTopmostBand", EnterTopmostBand)
      .Add("leaveTopmostBand", LeaveTopmostBand)
      .Add("threadId", ThreadId)
      .Add("processId", ProcessId)
      .Add("ownerProcess", OwnerProcess)
      .Set("queryAnswer", Napi::Number::New(env, kQueryAnswer));
}

}  // namespace qv::testhelper
