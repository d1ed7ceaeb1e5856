// The hook bench's rig: injected input timed through the low-level hook chain,
// with the add-on's hook or a floor hook below a timing hook.
//
// Two threads of the rig's own, each with a message loop: one holds the
// timing hooks, the other the floor hooks (a procedure that passes or blocks
// by the event's tag and does nothing else). The timing hook is installed
// last, so the system calls it first: it reads the clock, hands the event to
// the hooks below (the add-on's, wherever the add-on runs them, or the floor
// hook on its own thread), reads the clock again and records the verdict.
// The sender (the main thread, or a worker thread with the main thread left
// to script) reads the clock just before SendInput and waits for the record
// on an event, dispatching the messages sent to its thread meanwhile (a hook
// that runs on the sender's thread is called there), so nothing polls.
//
// A floor does the unavoidable work of the add-on's answer, neither less nor
// more: a blocked key is reported through a thread-safe function to a script
// callback, as the add-on's event channel reports it; a click or wheel turn
// is decided by the owner of the window under the pointer, which only the
// system can say. The floor for a lock and unlock is a hook installed and
// removed on a thread of the rig's that is already running and answers as
// the input thread does (KeptThread below). The floor threads run at the
// input thread's priority.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "test/helper/bench_probe_binding.h"

#include "core/events.h"
#include "lockdown/key_decision.h"
#include "test/helper/functions.h"
#include "test/helper/loop_thread.h"
#include "win/owners.h"
#include "win/thread_name.h"

namespace qv::testhelper {
namespace {

// dwExtraInfo of the rig's events: a floor hook blocks the ones marked so.
constexpr ULONG_PTR kTagPass = 0x51540000;
constexpr ULONG_PTR kTagBlock = 0x51540001;

int64_t Now() {
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return t.QuadPart;
}

double MicrosecondsPerTick() {
  LARGE_INTEGER f;
  ::QueryPerformanceFrequency(&f);
  return 1e6 / static_cast<double>(f.QuadPart);
}

struct Record {
  int64_t enter = 0;
  int64_t exit = 0;
  LRESULT verdict = 0;
};

LoopThread g_timer_thread;
LoopThread g_floor_thread;
qv::win::unique_hhook g_timer_key;
qv::win::unique_hhook g_timer_mouse;
qv::win::unique_hhook g_floor_key;
qv::win::unique_hhook g_floor_mouse;
qv::win::unique_handle g_recorded;
Record g_record;  // written by the timing thread before g_recorded is set

bool Tagged(ULONG_PTR extra) { return extra == kTagPass || extra == kTagBlock; }

LRESULT Timed(HHOOK self, int code, WPARAM message, LPARAM event, ULONG_PTR extra) {
  if (code != HC_ACTION || !Tagged(extra)) return ::CallNextHookEx(self, code, message, event);
  const int64_t enter = Now();
  const LRESULT verdict = ::CallNextHookEx(self, code, message, event);
  g_record = {enter, Now(), verdict};
  ::SetEvent(g_recorded.get());
  return verdict;
}

LRESULT CALLBACK TimerKey(int code, WPARAM message, LPARAM event) {
  return Timed(g_timer_key.get(), code, message, event,
               reinterpret_cast<const KBDLLHOOKSTRUCT*>(event)->dwExtraInfo);
}
LRESULT CALLBACK TimerMouse(int code, WPARAM message, LPARAM event) {
  return Timed(g_timer_mouse.get(), code, message, event,
               reinterpret_cast<const MSLLHOOKSTRUCT*>(event)->dwExtraInfo);
}

// The floor's report queue, made by floorReports(callback) on the main
// thread before the floor hooks go in, released by stop() after they are out.
napi_threadsafe_function g_floor_reports = nullptr;
// The process whose windows a floor click may reach: the exam window is this
// process's own.
DWORD g_own_process = 0;

// The report's payload: the name of the lock's first row for the key,
// static text, so nothing is allocated for it.
const char* FloorKeyName(DWORD vk) {
  for (const qv::lockdown::ShortcutKey& row : qv::lockdown::kShortcutKeys)
    if (row.virtual_key == vk) return row.name.data();
  return "BLOCKED_KEY";
}

// Main thread: the callback receives ("ON_KEY_BLOCKED", name), as the
// add-on's does.
void DeliverFloorReport(napi_env env, napi_value callback, void*, void* data) {
  if (env == nullptr || callback == nullptr) return;
  napi_value args[2];
  napi_value undefined;
  if (napi_create_string_utf8(env, qv::core::kKeyBlockedEvent.data(), NAPI_AUTO_LENGTH, &args[0]) !=
          napi_ok ||
      napi_create_string_utf8(env, static_cast<const char*>(data), NAPI_AUTO_LENGTH, &args[1]) !=
          napi_ok ||
      napi_get_undefined(env, &undefined) != napi_ok)
    return;
  (void)napi_call_function(env, undefined, callback, 2, args, nullptr);
}

// The owner of the window under the pointer's current position, as the
// add-on's mouse hook asks for it; 0 when a step fails.
DWORD ProcessUnderPointer() {
  POINT at;
  if (!::GetCursorPos(&at)) return 0;
  HWND window = ::WindowFromPoint(at);
  if (window == nullptr) return 0;
  DWORD process = 0;
  if (::GetWindowThreadProcessId(window, &process) == 0) return 0;
  return process;
}

// The floor: the least a hook that gives the same answer must do. A blocked
// key is queued for script and swallowed.
LRESULT CALLBACK FloorKey(int code, WPARAM message, LPARAM event) {
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
  if (code == HC_ACTION && key->dwExtraInfo == kTagBlock) {
    (void)napi_call_threadsafe_function(
        g_floor_reports, const_cast<char*>(FloorKeyName(key->vkCode)), napi_tsfn_nonblocking);
    return 1;
  }
  return ::CallNextHookEx(g_floor_key.get(), code, message, event);
}

// A move passes unasked; a click or wheel turn of the rig's is swallowed
// when the window under the pointer belongs to another process.
LRESULT CALLBACK FloorMouse(int code, WPARAM message, LPARAM event) {
  if (code == HC_ACTION && message != WM_MOUSEMOVE &&
      Tagged(reinterpret_cast<const MSLLHOOKSTRUCT*>(event)->dwExtraInfo)) {
    const DWORD owner = ProcessUnderPointer();
    if (owner != 0 && owner != g_own_process) return 1;
  }
  return ::CallNextHookEx(g_floor_mouse.get(), code, message, event);
}

// The hooks of the lock and unlock floor, which do nothing; the kept
// thread's own.
qv::win::unique_hhook g_kept_key;
qv::win::unique_hhook g_kept_mouse;
LRESULT CALLBACK KeptKey(int code, WPARAM message, LPARAM event) {
  return ::CallNextHookEx(g_kept_key.get(), code, message, event);
}
LRESULT CALLBACK KeptMouse(int code, WPARAM message, LPARAM event) {
  return ::CallNextHookEx(g_kept_mouse.get(), code, message, event);
}

// One install or removal of a kept hook; with a window, the removal also
// posts it out of the topmost band.
struct KeptRequest {
  bool key = true;
  bool on = false;
  HWND window = nullptr;
};

bool DoKeptRequest(const KeptRequest& r) {
  qv::win::unique_hhook& hook = r.key ? g_kept_key : g_kept_mouse;
  if (!r.on) {
    // Answered by the removal itself, as an unlock is.
    if (!hook || !::UnhookWindowsHookEx(hook.get())) return false;
    (void)hook.release();
    if (r.window != nullptr)
      (void)::SetWindowPos(r.window, HWND_NOTOPMOST, 0, 0, 0, 0,
                           SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    return true;
  }
  if (hook) return false;
  hook.reset(r.key ? ::SetWindowsHookExW(WH_KEYBOARD_LL, KeptKey, nullptr, 0)
                   : ::SetWindowsHookExW(WH_MOUSE_LL, KeptMouse, nullptr, 0));
  return static_cast<bool>(hook);
}

// The lock cycle floor's thread: started once and kept, a message loop at
// the input thread's priority, woken by a posted message and answering
// through an SRW lock's condition, as the add-on's input thread does. The
// least a request to a running thread and its answer take; nothing is
// allocated per request. Every wait is bounded.
class KeptThread {
 public:
  static constexpr DWORD kWaitMs = 5000;

  bool Start() {
    if (thread_) return true;
    unsigned id = 0;
    const uintptr_t h = ::_beginthreadex(nullptr, 0, &KeptThread::Body, this, 0, &id);
    if (h == 0) return false;
    thread_.reset(reinterpret_cast<HANDLE>(h));
    id_ = id;
    return Await([this] { return ready_; });
  }

  // The request's answer; false when the thread did not answer in time,
  // and from then on.
  bool Run(const KeptRequest& request) {
    ::AcquireSRWLockExclusive(&lock_);
    const bool usable = thread_ && !stuck_;
    request_ = request;
    done_ = false;
    ::ReleaseSRWLockExclusive(&lock_);
    stamps_.posting = Now();
    if (!usable || !::PostThreadMessageW(id_, kRunMessage, 0, 0)) return false;
    stamps_.posted = Now();
    if (!Await([this] { return done_; })) {
      stuck_ = true;
      return false;
    }
    const int64_t woken = Now();
    // Summed here, read between samples: nothing of it is in a timed sample
    // but four subtractions.
    hops_.post += stamps_.posted - stamps_.posting;
    hops_.wake += stamps_.received - stamps_.posted;
    hops_.work += stamps_.applied - stamps_.received;
    hops_.answer += woken - stamps_.applied;
    ++hops_.requests;
    return answer_;
  }

  // Where the requests' time went, summed in QueryPerformanceCounter ticks
  // since the last call: the post (PostThreadMessageW returning), the wake
  // (the thread's GetMessageW returning with it), the work (the install or
  // removal) and the answer (the caller running again).
  struct Hops {
    int64_t post = 0, wake = 0, work = 0, answer = 0, requests = 0;
  };
  Hops TakeHops() {
    const Hops h = hops_;
    hops_ = {};
    return h;
  }

  void Stop() {
    if (!thread_) return;
    ::PostThreadMessageW(id_, WM_QUIT, 0, 0);
    ::WaitForSingleObject(thread_.get(), kWaitMs);
    thread_.reset();
  }

 private:
  static constexpr UINT kRunMessage = WM_APP + 2;

  template <typename Pred>
  bool Await(Pred pred) {
    const ULONGLONG deadline = ::GetTickCount64() + kWaitMs;
    ::AcquireSRWLockExclusive(&lock_);
    bool met = pred();
    for (ULONGLONG now = ::GetTickCount64(); !met && now < deadline; now = ::GetTickCount64()) {
      (void)::SleepConditionVariableSRW(&changed_, &lock_, static_cast<DWORD>(deadline - now), 0);
      met = pred();
    }
    ::ReleaseSRWLockExclusive(&lock_);
    return met;
  }

  template <typename Change>
  void Announce(Change change) {
    ::AcquireSRWLockExclusive(&lock_);
    change();
    ::WakeAllConditionVariable(&changed_);
    ::ReleaseSRWLockExclusive(&lock_);
  }

  static unsigned __stdcall Body(void* self) {
    auto* t = static_cast<KeptThread*>(self);
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    // Named as the input thread is, so that where the system runs either can
    // be looked up by name.
    (void)qv::win::NameCurrentThread(L"kept-floor");
    t->Announce([t] { t->ready_ = true; });
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.hwnd != nullptr || msg.message != kRunMessage) continue;
      t->stamps_.received = Now();
      ::AcquireSRWLockExclusive(&t->lock_);
      const KeptRequest request = t->request_;
      ::ReleaseSRWLockExclusive(&t->lock_);
      const bool answer = DoKeptRequest(request);
      t->stamps_.applied = Now();
      t->Announce([t, answer] {
        t->answer_ = answer;
        t->done_ = true;
      });
    }
    g_kept_key.reset();
    g_kept_mouse.reset();
    return 0;
  }

  qv::win::unique_handle thread_;
  DWORD id_ = 0;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  KeptRequest request_;
  bool ready_ = false;
  bool done_ = false;
  bool answer_ = false;
  bool stuck_ = false;
  // Written by the caller (posting, posted) and the thread (received,
  // applied) on either side of the lock that orders them.
  struct Stamps {
    int64_t posting = 0, posted = 0, received = 0, applied = 0;
  };
  Stamps stamps_;
  Hops hops_;
};

KeptThread g_kept_thread;

bool Flag(const Napi::Object& o, const char* name) {
  Napi::Value v = o.Get(name).Unwrap();
  return v.IsBoolean() && v.As<Napi::Boolean>().Value();
}
uint32_t Number(const Napi::Object& o, const char* name) {
  Napi::Value v = o.Get(name).Unwrap();
  return v.IsNumber() ? v.As<Napi::Number>().Uint32Value() : 0;
}

// {kind: 'key', vk, up, extended} or {kind: 'moveTo', x, y} / 'leftDown' /
// 'leftUp' / 'wheel'; `block` marks the events the verdict should block.
bool ReadInput(const Napi::Object& o, INPUT& in) {
  in = {};
  const std::string kind = o.Get("kind").Unwrap().As<Napi::String>().Utf8Value();
  const ULONG_PTR tag = Flag(o, "block") ? kTagBlock : kTagPass;
  if (kind == "key") {
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(Number(o, "vk"));
    if (Flag(o, "extended")) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    if (Flag(o, "up")) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    in.ki.dwExtraInfo = tag;
    return true;
  }
  in.type = INPUT_MOUSE;
  in.mi.dwExtraInfo = tag;
  if (kind == "leftDown") {
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  } else if (kind == "leftUp") {
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  } else if (kind == "wheel") {
    in.mi.dwFlags = MOUSEEVENTF_WHEEL;
    in.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
  } else if (kind == "moveTo") {
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in.mi.dx = static_cast<LONG>((Number(o, "x") * 65536 + width / 2) / width);
    in.mi.dy = static_cast<LONG>((Number(o, "y") * 65536 + height / 2) / height);
  } else {
    return false;
  }
  return true;
}

// Waits for the timing hook's record, dispatching the messages sent to this
// thread meanwhile; false when none came in time.
bool WaitForRecord() {
  const ULONGLONG deadline = ::GetTickCount64() + 1000;
  HANDLE recorded = g_recorded.get();
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    const DWORD r = ::MsgWaitForMultipleObjectsEx(1, &recorded, static_cast<DWORD>(deadline - now),
                                                  QS_SENDMESSAGE, 0);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_OBJECT_0 + 1) return false;
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// start() -> true when both rig threads run. The floor thread runs at the
// add-on's input thread's priority, so that the two compare their work, not
// how soon the system schedules them.
Napi::Value StartRig(const Napi::CallbackInfo& info) {
  if (!g_recorded) g_recorded.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  return Napi::Boolean::New(
      info.Env(),
      g_recorded && g_timer_thread.Start() && g_floor_thread.Start() && g_floor_thread.Run([] {
        return ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST) != FALSE;
      }) &&
          g_kept_thread.Start());
}

// stop(): removes every rig hook and ends both threads.
Napi::Value StopRig(const Napi::CallbackInfo& info) {
  (void)g_timer_thread.Run([] {
    g_timer_key.reset();
    g_timer_mouse.reset();
    return true;
  });
  (void)g_floor_thread.Run([] {
    g_floor_key.reset();
    g_floor_mouse.reset();
    return true;
  });
  g_timer_thread.Stop();
  g_floor_thread.Stop();
  g_kept_thread.Stop();
  g_recorded.reset();
  if (g_floor_reports != nullptr) {
    (void)napi_release_threadsafe_function(g_floor_reports, napi_tsfn_release);
    g_floor_reports = nullptr;
  }
  return info.Env().Undefined();
}

// floorReports(callback) -> true when the floor's blocked keys will be
// reported to callback("ON_KEY_BLOCKED", name) through a thread-safe
// function, which does not keep the event loop alive.
Napi::Value FloorReports(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (g_floor_reports != nullptr || info.Length() < 1 || !info[0].IsFunction())
    return Napi::Boolean::New(env, false);
  napi_value name = Napi::String::New(env, "BenchFloorReports");
  napi_threadsafe_function queue = nullptr;
  if (napi_create_threadsafe_function(env, info[0], nullptr, name, 0, 1, nullptr, nullptr, nullptr,
                                      DeliverFloorReport, &queue) != napi_ok)
    return Napi::Boolean::New(env, false);
  (void)napi_unref_threadsafe_function(env, queue);
  g_floor_reports = queue;
  return Napi::Boolean::New(env, true);
}

// timeOnTop() -> true when fresh timing hooks sit above every hook installed
// so far.
Napi::Value TimeOnTop(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), g_timer_thread.Run([] {
    g_timer_key.reset(::SetWindowsHookExW(WH_KEYBOARD_LL, TimerKey, nullptr, 0));
    g_timer_mouse.reset(::SetWindowsHookExW(WH_MOUSE_LL, TimerMouse, nullptr, 0));
    return g_timer_key && g_timer_mouse;
  }));
}

// floor(on) -> true when the floor hooks are installed (on) or removed; a
// floor that could not report (no floorReports yet) is not installed.
Napi::Value Floor(const Napi::CallbackInfo& info) {
  const bool on = info[0].ToBoolean().Unwrap();
  if (on && g_floor_reports == nullptr) return Napi::Boolean::New(info.Env(), false);
  g_own_process = ::GetCurrentProcessId();
  return Napi::Boolean::New(info.Env(), g_floor_thread.Run([on] {
    g_floor_key.reset();
    g_floor_mouse.reset();
    if (!on) return true;
    g_floor_key.reset(::SetWindowsHookExW(WH_KEYBOARD_LL, FloorKey, nullptr, 0));
    g_floor_mouse.reset(::SetWindowsHookExW(WH_MOUSE_LL, FloorMouse, nullptr, 0));
    return g_floor_key && g_floor_mouse;
  }));
}

// keptHook(kind, on[, window]) -> true when a hook of kind ('key' or
// 'mouse') that does nothing is installed (on) or removed on the kept
// thread: the least a lock or an unlock on a kept input thread must do.
// With a window, the removal also posts it out of the topmost band, as the
// end of the mouse confinement must.
Napi::Value KeptHook(const Napi::CallbackInfo& info) {
  KeptRequest request;
  request.key = info[0].As<Napi::String>().Utf8Value() == "key";
  request.on = info[1].ToBoolean().Unwrap();
  if (info.Length() > 2 && info[2].IsNumber())
    request.window =
        reinterpret_cast<HWND>(static_cast<uintptr_t>(info[2].As<Napi::Number>().Uint32Value()));
  return Napi::Boolean::New(info.Env(), g_kept_thread.Run(request));
}

// keptHops() -> {post, wake, work, answer}: the mean µs of each hop of the
// keptHook requests since the last call (null without one).
Napi::Value KeptHops(const Napi::CallbackInfo& info) {
  const KeptThread::Hops h = g_kept_thread.TakeHops();
  if (h.requests == 0) return info.Env().Null();
  const double us = MicrosecondsPerTick() / static_cast<double>(h.requests);
  Napi::Object o = Napi::Object::New(info.Env());
  (void)o.Set("post", static_cast<double>(h.post) * us);
  (void)o.Set("wake", static_cast<double>(h.wake) * us);
  (void)o.Set("work", static_cast<double>(h.work) * us);
  (void)o.Set("answer", static_cast<double>(h.answer) * us);
  return o;
}

struct SendResult {
  std::vector<double> delivered;
  std::vector<double> chain;
  std::vector<bool> blocked;
  uint32_t lost = 0;
};

// Each event on its own, `rounds` times over, from the calling thread.
SendResult SendAll(std::vector<INPUT>& inputs, uint32_t rounds) {
  const double us = MicrosecondsPerTick();
  SendResult out;
  for (uint32_t r = 0; r < rounds; ++r) {
    for (INPUT& in : inputs) {
      ::ResetEvent(g_recorded.get());
      const int64_t sent = Now();
      if (::SendInput(1, &in, sizeof(INPUT)) != 1 || !WaitForRecord()) {
        ++out.lost;
        continue;
      }
      out.delivered.push_back(static_cast<double>(g_record.exit - sent) * us);
      out.chain.push_back(static_cast<double>(g_record.exit - g_record.enter) * us);
      out.blocked.push_back(g_record.verdict != 0);
    }
  }
  return out;
}

Napi::Value ToScript(Napi::Env env, const SendResult& r) {
  Napi::Object out = Napi::Object::New(env);
  Napi::Array d = Napi::Array::New(env, r.delivered.size());
  Napi::Array c = Napi::Array::New(env, r.chain.size());
  Napi::Array b = Napi::Array::New(env, r.blocked.size());
  for (size_t i = 0; i < r.delivered.size(); ++i) {
    (void)d.Set(static_cast<uint32_t>(i), r.delivered[i]);
    (void)c.Set(static_cast<uint32_t>(i), r.chain[i]);
    (void)b.Set(static_cast<uint32_t>(i), Napi::Boolean::New(env, r.blocked[i]));
  }
  (void)out.Set("delivered", d);
  (void)out.Set("chain", c);
  (void)out.Set("blocked", b);
  (void)out.Set("lost", r.lost);
  return out;
}

bool ReadInputs(const Napi::CallbackInfo& info, std::vector<INPUT>& inputs) {
  Napi::Array list = info[0].As<Napi::Array>();
  inputs.resize(list.Length());
  for (uint32_t i = 0; i < list.Length(); ++i) {
    if (!ReadInput(list.Get(i).Unwrap().As<Napi::Object>(), inputs[i])) {
      Napi::TypeError::New(info.Env(), "unknown input").ThrowAsJavaScriptException();
      return false;
    }
  }
  return true;
}

// send(events, rounds) -> {delivered: [µs], chain: [µs], blocked: [bool], lost}
// from the main thread, which dispatches what is sent to it while it waits.
// delivered is SendInput to the chain's answer, chain the hooks below the
// timing hook.
Napi::Value Send(const Napi::CallbackInfo& info) {
  std::vector<INPUT> inputs;
  if (!ReadInputs(info, inputs)) return info.Env().Undefined();
  return ToScript(info.Env(), SendAll(inputs, info[1].As<Napi::Number>().Uint32Value()));
}

// The same from a worker thread, with the main thread left to script: idle
// in its event loop, or kept busy by it until sentOnWorker() turns true.
std::atomic<bool> g_worker_done{true};

class SendWorker final : public Napi::AsyncWorker {
 public:
  SendWorker(Napi::Env env, std::vector<INPUT> inputs, uint32_t rounds)
      : Napi::AsyncWorker(env), deferred_(env), inputs_(std::move(inputs)), rounds_(rounds) {}
  void Execute() override {
    result_ = SendAll(inputs_, rounds_);
    g_worker_done.store(true);
  }
  void OnOK() override { (void)deferred_.Resolve(ToScript(Env(), result_)); }
  Napi::Promise Promise() const { return deferred_.Promise(); }

 private:
  Napi::Promise::Deferred deferred_;
  std::vector<INPUT> inputs_;
  const uint32_t rounds_;
  SendResult result_;
};

// sendOnWorker(events, rounds) -> a promise of send's result.
Napi::Value SendOnWorker(const Napi::CallbackInfo& info) {
  std::vector<INPUT> inputs;
  if (!ReadInputs(info, inputs)) return info.Env().Undefined();
  g_worker_done.store(false);
  auto* worker =
      new SendWorker(info.Env(), std::move(inputs), info[1].As<Napi::Number>().Uint32Value());
  Napi::Promise promise = worker->Promise();
  worker->Queue();
  return promise;
}

Napi::Value SentOnWorker(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), g_worker_done.load());
}

}  // namespace

Napi::Object BenchHookRig(Napi::Env env) {
  return Functions(env)
      .Add("start", StartRig)
      .Add("stop", StopRig)
      .Add("timeOnTop", TimeOnTop)
      .Add("floor", Floor)
      .Add("floorReports", FloorReports)
      .Add("keptHook", KeptHook)
      .Add("keptHops", KeptHops)
      .Add("send", Send)
      .Add("sendOnWorker", SendOnWorker)
      .Add("sentOnWorker", SentOnWorker);
}

}  // namespace qv::testhelper
