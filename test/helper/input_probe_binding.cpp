// Input for the lockdown tests. Keys and mouse events are injected with
// SendInput. Two observer hooks, installed before the add-on's hooks and so
// called after them, record every event the add-on's hooks pass on: an event
// the add-on swallows never reaches them. A third mouse observer runs on a
// thread of its own, which also injects, so that a test can click while the
// main thread pumps nothing (under Wine, SendInput waits for the hooks and
// serves its own thread's sent messages meanwhile).
#include "test/helper/input_probe_binding.h"
#include "test/helper/functions.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "test/helper/loop_thread.h"
#include "win/owners.h"

namespace qv::testhelper {
namespace {

struct SeenKey {
  DWORD vk;
  DWORD flags;
  WPARAM message;
};
struct SeenMouse {
  WPARAM message;
};

std::vector<SeenKey> g_seen_keys;
std::vector<SeenMouse> g_seen_mouse;
qv::win::unique_hhook g_key_observer;
qv::win::unique_hhook g_mouse_observer;
qv::win::unique_hhook g_alt_marker;
unsigned g_alt_marked = 0;

// Never destroyed: at process exit the system has ended the thread already.
LoopThread& MouseThread() {
  static auto* thread = new LoopThread();
  return *thread;
}
std::mutex g_thread_seen_mutex;
std::vector<WPARAM> g_thread_seen_mouse;
HHOOK g_thread_observer = nullptr;  // the mouse thread's own

LRESULT CALLBACK ObserveKey(int code, WPARAM message, LPARAM event) {
  if (code == HC_ACTION) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
    g_seen_keys.push_back({key->vkCode, key->flags, message});
  }
  return ::CallNextHookEx(g_key_observer.get(), code, message, event);
}

LRESULT CALLBACK ObserveMouse(int code, WPARAM message, LPARAM event) {
  if (code == HC_ACTION) g_seen_mouse.push_back({message});
  return ::CallNextHookEx(g_mouse_observer.get(), code, message, event);
}

LRESULT CALLBACK ObserveMouseOnThread(int code, WPARAM message, LPARAM event) {
  if (code == HC_ACTION) {
    std::lock_guard<std::mutex> lock(g_thread_seen_mutex);
    g_thread_seen_mouse.push_back(message);
  }
  return ::CallNextHookEx(g_thread_observer, code, message, event);
}

// Windows sets LLKHF_ALTDOWN on key events while Alt is held; Wine never does
// for injected input. Installed after the add-on's hook (so called before
// it), this marks the record as Windows would, from the system's own Alt state.
LRESULT CALLBACK MarkAltLikeWindows(int code, WPARAM message, LPARAM event) {
  if (code == HC_ACTION && (::GetAsyncKeyState(VK_MENU) & 0x8000) != 0) {
    auto* key = reinterpret_cast<KBDLLHOOKSTRUCT*>(event);
    if ((key->flags & LLKHF_ALTDOWN) == 0) {
      key->flags |= LLKHF_ALTDOWN;
      ++g_alt_marked;
    }
  }
  return ::CallNextHookEx(g_alt_marker.get(), code, message, event);
}

uint32_t Arg(const Napi::Object& o, const char* name, uint32_t fallback = 0) {
  Napi::Value v = o.Get(name).Unwrap();
  return v.IsNumber() ? v.As<Napi::Number>().Uint32Value() : fallback;
}
bool Flag(const Napi::Object& o, const char* name) {
  Napi::Value v = o.Get(name).Unwrap();
  return v.IsBoolean() && v.As<Napi::Boolean>().Value();
}

// keys([{vk, up, extended} | {unicode, up}]) -> how many SendInput inserted.
Napi::Value SendKeys(const Napi::CallbackInfo& info) {
  Napi::Array list = info[0].As<Napi::Array>();
  std::vector<INPUT> inputs;
  for (uint32_t i = 0; i < list.Length(); ++i) {
    Napi::Object k = list.Get(i).Unwrap().As<Napi::Object>();
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.dwExtraInfo = 0x5154;
    if (k.Has("unicode").Unwrap()) {
      in.ki.wScan = static_cast<WORD>(Arg(k, "unicode"));
      in.ki.dwFlags = KEYEVENTF_UNICODE;
    } else {
      in.ki.wVk = static_cast<WORD>(Arg(k, "vk"));
      if (Flag(k, "extended")) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    }
    if (Flag(k, "up")) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  const UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  return Napi::Number::New(info.Env(), sent);
}

// [{kind: 'leftDown'|'leftUp'|'rightDown'|'rightUp'|'wheel'|'moveTo', x, y}]
// as SendInput records; false (with a TypeError pending) for an unknown kind.
bool MouseInputs(const Napi::CallbackInfo& info, std::vector<INPUT>& inputs) {
  Napi::Array list = info[0].As<Napi::Array>();
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  for (uint32_t i = 0; i < list.Length(); ++i) {
    Napi::Object m = list.Get(i).Unwrap().As<Napi::Object>();
    const std::string kind = m.Get("kind").Unwrap().As<Napi::String>().Utf8Value();
    INPUT in{};
    in.type = INPUT_MOUSE;
    if (kind == "leftDown")
      in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    else if (kind == "leftUp")
      in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    else if (kind == "rightDown")
      in.mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    else if (kind == "rightUp")
      in.mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    else if (kind == "wheel") {
      in.mi.dwFlags = MOUSEEVENTF_WHEEL;
      in.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
    } else if (kind == "moveTo") {
      // Absolute coordinates are normalised to 0..65535 over the screen.
      in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
      in.mi.dx = static_cast<LONG>((Arg(m, "x") * 65536 + width / 2) / width);
      in.mi.dy = static_cast<LONG>((Arg(m, "y") * 65536 + height / 2) / height);
    } else {
      Napi::TypeError::New(info.Env(), "unknown mouse input " + kind).ThrowAsJavaScriptException();
      return false;
    }
    inputs.push_back(in);
  }
  return true;
}

// mouse(inputs) -> how many SendInput inserted, sent from this thread.
Napi::Value SendMouse(const Napi::CallbackInfo& info) {
  std::vector<INPUT> inputs;
  if (!MouseInputs(info, inputs)) return info.Env().Undefined();
  const UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  return Napi::Number::New(info.Env(), sent);
}

// mouseFromThread(inputs) -> how many SendInput inserted, sent from the mouse
// thread (observeMouseOnThread() first); -1 when that thread did not answer.
Napi::Value SendMouseFromThread(const Napi::CallbackInfo& info) {
  std::vector<INPUT> inputs;
  if (!MouseInputs(info, inputs)) return info.Env().Undefined();
  UINT sent = 0;
  const bool answered = MouseThread().Run([&] {
    sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    return true;
  });
  return Napi::Number::New(info.Env(), answered ? static_cast<double>(sent) : -1.0);
}

Napi::Value SetCursor(const Napi::CallbackInfo& info) {
  const BOOL ok = ::SetCursorPos(info[0].As<Napi::Number>().Int32Value(),
                                 info[1].As<Napi::Number>().Int32Value());
  return Napi::Boolean::New(info.Env(), ok != FALSE);
}

Napi::Value Cursor(const Napi::CallbackInfo& info) {
  POINT p{};
  ::GetCursorPos(&p);
  Napi::Object o = Napi::Object::New(info.Env());
  (void)o.Set("x", p.x);
  (void)o.Set("y", p.y);
  return o;
}

// The process owning the window under the pointer (what the add-on's mouse hook asks).
Napi::Value ProcessUnderPointer(const Napi::CallbackInfo& info) {
  POINT p{};
  ::GetCursorPos(&p);
  DWORD pid = 0;
  HWND w = ::WindowFromPoint(p);
  if (w) ::GetWindowThreadProcessId(w, &pid);
  return Napi::Number::New(info.Env(), pid);
}

Napi::Value ObserveKeys(const Napi::CallbackInfo& info) {
  if (!g_key_observer)
    g_key_observer.reset(::SetWindowsHookExW(WH_KEYBOARD_LL, ObserveKey, nullptr, 0));
  return Napi::Boolean::New(info.Env(), static_cast<bool>(g_key_observer));
}

Napi::Value ObserveMouse_(const Napi::CallbackInfo& info) {
  if (!g_mouse_observer)
    g_mouse_observer.reset(::SetWindowsHookExW(WH_MOUSE_LL, ObserveMouse, nullptr, 0));
  return Napi::Boolean::New(info.Env(), static_cast<bool>(g_mouse_observer));
}

// Removes the main thread's mouse observer, so that nothing waits for this
// thread to pump while input is sent; true when one was installed.
Napi::Value StopObservingMouse(const Napi::CallbackInfo& info) {
  const bool had = static_cast<bool>(g_mouse_observer);
  g_mouse_observer.reset();
  return Napi::Boolean::New(info.Env(), had);
}

// Starts the mouse thread and installs its observer there (once).
Napi::Value ObserveMouseOnThread_(const Napi::CallbackInfo& info) {
  const bool ok = MouseThread().Start() && MouseThread().Run([] {
    if (g_thread_observer == nullptr)
      g_thread_observer = ::SetWindowsHookExW(WH_MOUSE_LL, ObserveMouseOnThread, nullptr, 0);
    return g_thread_observer != nullptr;
  });
  return Napi::Boolean::New(info.Env(), ok);
}

// What the mouse thread's observer saw since the last call.
Napi::Value TakeSeenMouseOnThread(const Napi::CallbackInfo& info) {
  std::vector<WPARAM> seen;
  {
    std::lock_guard<std::mutex> lock(g_thread_seen_mutex);
    seen.swap(g_thread_seen_mouse);
  }
  Napi::Array out = Napi::Array::New(info.Env(), seen.size());
  for (size_t i = 0; i < seen.size(); ++i)
    (void)out.Set(static_cast<uint32_t>(i), static_cast<uint32_t>(seen[i]));
  return out;
}

// Returns what the observer saw since the last call and forgets it.
Napi::Value TakeSeenKeys(const Napi::CallbackInfo& info) {
  Napi::Array out = Napi::Array::New(info.Env(), g_seen_keys.size());
  for (size_t i = 0; i < g_seen_keys.size(); ++i) {
    Napi::Object o = Napi::Object::New(info.Env());
    (void)o.Set("vk", g_seen_keys[i].vk);
    (void)o.Set("flags", g_seen_keys[i].flags);
    (void)o.Set("message", static_cast<uint32_t>(g_seen_keys[i].message));
    (void)out.Set(static_cast<uint32_t>(i), o);
  }
  g_seen_keys.clear();
  return out;
}

Napi::Value TakeSeenMouse(const Napi::CallbackInfo& info) {
  Napi::Array out = Napi::Array::New(info.Env(), g_seen_mouse.size());
  for (size_t i = 0; i < g_seen_mouse.size(); ++i) {
    (void)out.Set(static_cast<uint32_t>(i), static_cast<uint32_t>(g_seen_mouse[i].message));
  }
  g_seen_mouse.clear();
  return out;
}

Napi::Value StartAltMarker(const Napi::CallbackInfo& info) {
  // A fresh one, so it sits above every hook installed so far.
  g_alt_marker.reset(::SetWindowsHookExW(WH_KEYBOARD_LL, MarkAltLikeWindows, nullptr, 0));
  return Napi::Boolean::New(info.Env(), static_cast<bool>(g_alt_marker));
}

Napi::Value StopAltMarker(const Napi::CallbackInfo& info) {
  const bool had = static_cast<bool>(g_alt_marker);
  g_alt_marker.reset();
  return Napi::Boolean::New(info.Env(), had);
}

Napi::Value AltMarked(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), g_alt_marked);
}

// A thread that sends taps of one key without pause: the add-on's keyboard
// hook, locked, reports each message from its own thread meanwhile.
std::atomic<bool> g_storming{false};
std::atomic<uint32_t> g_storm_taps{0};
std::thread g_storm_thread;

// startKeyStorm(vk, extended) -> false when one is running already.
Napi::Value StartKeyStorm(const Napi::CallbackInfo& info) {
  if (g_storming.exchange(true)) return Napi::Boolean::New(info.Env(), false);
  INPUT tap[2] = {};
  for (INPUT& in : tap) {
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(info[0].As<Napi::Number>().Uint32Value());
    in.ki.dwExtraInfo = 0x5154;
    if (info[1].IsBoolean() && info[1].As<Napi::Boolean>().Value())
      in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  }
  tap[1].ki.dwFlags |= KEYEVENTF_KEYUP;
  g_storm_taps = 0;
  g_storm_thread = std::thread([tap]() mutable {
    while (g_storming.load()) {
      if (::SendInput(2, tap, sizeof(INPUT)) == 2) ++g_storm_taps;
      if ((g_storm_taps.load() & 15) == 0) ::Sleep(0);
    }
  });
  return Napi::Boolean::New(info.Env(), true);
}

// stopKeyStorm() -> how many taps were sent.
Napi::Value StopKeyStorm(const Napi::CallbackInfo& info) {
  g_storming = false;
  if (g_storm_thread.joinable()) g_storm_thread.join();
  return Napi::Number::New(info.Env(), g_storm_taps.load());
}

}  // namespace

Napi::Object InputProbe(Napi::Env env) {
  return Functions(env)
      .Add("keys", SendKeys)
      .Add("mouse", SendMouse)
      .Add("setCursor", SetCursor)
      .Add("cursor", Cursor)
      .Add("processUnderPointer", ProcessUnderPointer)
      .Add("observeKeys", ObserveKeys)
      .Add("observeMouse", ObserveMouse_)
      .Add("takeSeenKeys", TakeSeenKeys)
      .Add("takeSeenMouse", TakeSeenMouse)
      .Add("stopObservingMouse", StopObservingMouse)
      .Add("observeMouseOnThread", ObserveMouseOnThread_)
      .Add("takeSeenMouseOnThread", TakeSeenMouseOnThread)
      .Add("mouseFromThread", SendMouseFromThread)
      .Add("startAltMarker", StartAltMarker)
      .Add("stopAltMarker", StopAltMarker)
      .Add("altMarked", AltMarked)
      .Add("startKeyStorm", StartKeyStorm)
      .Add("stopKeyStorm", StopKeyStorm);
}

}  // namespace qv::testhelper
