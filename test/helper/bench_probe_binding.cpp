// Times injected input through the low-level hook chain. A timing hook,
// installed after every other hook and so called first, reads the clock
// before it hands the event down the chain and again when the chain below it
// has answered: the difference is what the hooks below cost the system for
// that event, the script callback of a blocked key included. The clock is
// also read just before SendInput, so the figures include delivery too.
#include "test/helper/bench_probe_binding.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <process.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/process_watcher.h"
#include "desktop/process_win.h"
#include "win/ntdll.h"
#include "win/owners.h"

namespace qv::testhelper {
namespace {

struct Timing {
  int64_t enter;
  int64_t exit;
};

qv::win::unique_hhook g_key_timer;
qv::win::unique_hhook g_mouse_timer;
std::vector<Timing> g_timings;

int64_t Now() {
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return t.QuadPart;
}

double Frequency() {
  LARGE_INTEGER f;
  ::QueryPerformanceFrequency(&f);
  return static_cast<double>(f.QuadPart);
}

LRESULT CALLBACK TimeKey(int code, WPARAM message, LPARAM event) {
  if (code != HC_ACTION) return ::CallNextHookEx(g_key_timer.get(), code, message, event);
  const int64_t enter = Now();
  const LRESULT r = ::CallNextHookEx(g_key_timer.get(), code, message, event);
  g_timings.push_back({enter, Now()});
  return r;
}

LRESULT CALLBACK TimeMouse(int code, WPARAM message, LPARAM event) {
  if (code != HC_ACTION) return ::CallNextHookEx(g_mouse_timer.get(), code, message, event);
  const int64_t enter = Now();
  const LRESULT r = ::CallNextHookEx(g_mouse_timer.get(), code, message, event);
  g_timings.push_back({enter, Now()});
  return r;
}

void PumpOnce() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

uint32_t Arg(const Napi::Object& o, const char* name, uint32_t fallback = 0) {
  Napi::Value v = o.Get(name).Unwrap();
  return v.IsNumber() ? v.As<Napi::Number>().Uint32Value() : fallback;
}
bool Flag(const Napi::Object& o, const char* name) {
  Napi::Value v = o.Get(name).Unwrap();
  return v.IsBoolean() && v.As<Napi::Boolean>().Value();
}

bool ReadKey(const Napi::Object& k, INPUT& in) {
  in = {};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = static_cast<WORD>(Arg(k, "vk"));
  if (Flag(k, "extended")) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  if (Flag(k, "up")) in.ki.dwFlags |= KEYEVENTF_KEYUP;
  return true;
}

bool ReadMouse(const Napi::Object& m, INPUT& in) {
  in = {};
  in.type = INPUT_MOUSE;
  const std::string kind = m.Get("kind").Unwrap().As<Napi::String>().Utf8Value();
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
    in.mi.dx = static_cast<LONG>((Arg(m, "x") * 65536 + width / 2) / width);
    in.mi.dy = static_cast<LONG>((Arg(m, "y") * 65536 + height / 2) / height);
  } else {
    return false;
  }
  return true;
}

// time(events, rounds): sends each event on its own, `rounds` times over, and
// waits (pumping) until the timing hook has seen it. Returns
// {delivered: [µs], inChain: [µs], lost}: SendInput to the chain's answer, and
// the chain below the timing hook alone. An event Wine drops counts as lost.
Napi::Value Time(const Napi::CallbackInfo& info, bool keys) {
  Napi::Env env = info.Env();
  Napi::Array list = info[0].As<Napi::Array>();
  const uint32_t rounds = info[1].As<Napi::Number>().Uint32Value();
  std::vector<INPUT> inputs;
  for (uint32_t i = 0; i < list.Length(); ++i) {
    INPUT in;
    Napi::Object o = list.Get(i).Unwrap().As<Napi::Object>();
    if (!(keys ? ReadKey(o, in) : ReadMouse(o, in))) {
      Napi::TypeError::New(env, "unknown input").ThrowAsJavaScriptException();
      return env.Undefined();
    }
    if (keys)
      in.ki.dwExtraInfo = 0x5154;
    else
      in.mi.dwExtraInfo = 0x5154;
    inputs.push_back(in);
  }
  const double us = 1e6 / Frequency();
  std::vector<double> delivered, in_chain;
  uint32_t lost = 0;
  for (uint32_t r = 0; r < rounds; ++r) {
    for (INPUT& in : inputs) {
      g_timings.clear();
      const int64_t sent = Now();
      if (::SendInput(1, &in, sizeof(INPUT)) != 1) {
        ++lost;
        continue;
      }
      const ULONGLONG deadline = ::GetTickCount64() + 1000;
      while (g_timings.empty() && ::GetTickCount64() < deadline) {
        PumpOnce();
        if (g_timings.empty()) ::Sleep(0);
      }
      if (g_timings.empty()) {
        ++lost;
        continue;
      }
      delivered.push_back(static_cast<double>(g_timings.front().exit - sent) * us);
      in_chain.push_back(static_cast<double>(g_timings.front().exit - g_timings.front().enter) *
                         us);
    }
  }
  g_timings.clear();
  Napi::Object out = Napi::Object::New(env);
  Napi::Array d = Napi::Array::New(env, delivered.size());
  Napi::Array c = Napi::Array::New(env, in_chain.size());
  for (size_t i = 0; i < delivered.size(); ++i) {
    (void)d.Set(static_cast<uint32_t>(i), delivered[i]);
    (void)c.Set(static_cast<uint32_t>(i), in_chain[i]);
  }
  (void)out.Set("delivered", d);
  (void)out.Set("inChain", c);
  (void)out.Set("lost", lost);
  return out;
}

Napi::Value TimeKeys(const Napi::CallbackInfo& info) { return Time(info, true); }
Napi::Value TimeMouse_(const Napi::CallbackInfo& info) { return Time(info, false); }

// A fresh timing hook sits above every hook installed so far.
Napi::Value StartTimers(const Napi::CallbackInfo& info) {
  g_key_timer.reset(::SetWindowsHookExW(WH_KEYBOARD_LL, TimeKey, nullptr, 0));
  g_mouse_timer.reset(::SetWindowsHookExW(WH_MOUSE_LL, TimeMouse, nullptr, 0));
  return Napi::Boolean::New(info.Env(), g_key_timer && g_mouse_timer);
}

Napi::Value StopTimers(const Napi::CallbackInfo& info) {
  g_key_timer.reset();
  g_mouse_timer.reset();
  return info.Env().Undefined();
}

// This process's handles in the system handle table (class 16): Wine's
// GetProcessHandleCount answers 0.
uint32_t HandlesInSystemTable() {
  using QueryFn = LONG NTAPI(ULONG, PVOID, ULONG, PULONG);
  static auto* const query = qv::win::NtdllProc<QueryFn>("NtQuerySystemInformation");
  if (!query) return 0;
  struct Entry {
    ULONG process;
    UCHAR type;
    UCHAR flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
  };
  std::vector<uint8_t> buffer(1 << 16);
  for (int tries = 0; tries < 8; ++tries) {
    ULONG needed = 0;
    const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == static_cast<LONG>(0xC0000004)) {  // STATUS_INFO_LENGTH_MISMATCH
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status < 0) return 0;
    ULONG count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    const size_t fits = (buffer.size() - sizeof(ULONG)) / sizeof(Entry);
    const auto* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG));
    const DWORD self = ::GetCurrentProcessId();
    uint32_t own = 0;
    for (ULONG i = 0; i < count && i < fits; ++i) own += entries[i].process == self;
    return own;
  }
  return 0;
}

// {workingSet, committedBytes, handles, threads} of this process. Committed
// bytes are the private usage, or where the system leaves that 0 (Wine) the
// page-file usage, which counts the same commitments.
Napi::Value ProcessStats(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  PROCESS_MEMORY_COUNTERS_EX mem{};
  mem.cb = sizeof(mem);
  ::K32GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&mem),
                            sizeof(mem));
  DWORD handles = 0;
  if (!::GetProcessHandleCount(::GetCurrentProcess(), &handles) || handles == 0)
    handles = HandlesInSystemTable();
  uint32_t threads = 0;
  const DWORD self = ::GetCurrentProcessId();
  qv::win::unique_handle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (snap.get() != INVALID_HANDLE_VALUE) {
    THREADENTRY32 t{};
    t.dwSize = sizeof(t);
    for (BOOL more = ::Thread32First(snap.get(), &t); more; more = ::Thread32Next(snap.get(), &t)) {
      if (t.th32OwnerProcessID == self) ++threads;
    }
  }
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("workingSet", static_cast<double>(mem.WorkingSetSize));
  (void)o.Set("committedBytes",
              static_cast<double>(mem.PrivateUsage ? mem.PrivateUsage : mem.PagefileUsage));
  (void)o.Set("handles", static_cast<double>(handles));
  (void)o.Set("threads", threads);
  return o;
}

double FileTimeUs(const FILETIME& f) {
  return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) /
         10.0;
}

// CPU time (user + kernel, µs) of this process so far.
Napi::Value ProcessCpu(const Napi::CallbackInfo& info) {
  FILETIME created, exited, kernel, user;
  double us = 0;
  if (::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    us = FileTimeUs(kernel) + FileTimeUs(user);
  }
  return Napi::Number::New(info.Env(), us);
}

// The watch engine's passes, timed. The engine is the real one over the real
// process list; only its thread and its pause are the bench's: the thread
// reads its own CPU time when the loop ends, and the pause returns at once,
// so the passes run back to back and CPU time / passes is the cost of one.

class TimedThread final : public qv::desktop::WatchThread {
 public:
  bool Start(void (*body)(void*), void* arg) override {
    body_ = body;
    arg_ = arg;
    const uintptr_t h = ::_beginthreadex(nullptr, 0, &TimedThread::Trampoline, this, 0, nullptr);
    if (h == 0) return false;
    thread_.reset(reinterpret_cast<HANDLE>(h));
    return true;
  }
  void Join() override {
    if (!thread_) return;
    ::WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
  }
  bool Joinable() const override { return static_cast<bool>(thread_); }
  double cpu_us = 0;

 private:
  static unsigned __stdcall Trampoline(void* self) {
    auto* t = static_cast<TimedThread*>(self);
    t->body_(t->arg_);
    FILETIME created, exited, kernel, user;
    if (::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user))
      t->cpu_us = FileTimeUs(kernel) + FileTimeUs(user);
    return 0;
  }
  void (*body_)(void*) = nullptr;
  void* arg_ = nullptr;
  qv::win::unique_handle thread_;
};

class CountingTimer final : public qv::desktop::WatchTimer {
 public:
  explicit CountingTimer(uint32_t target) : target_(target) {}
  Clock::time_point Now() override { return Clock::now(); }
  bool Wait(std::chrono::milliseconds) override {
    if (passes_.fetch_add(1) + 1 == target_) {
      std::lock_guard<std::mutex> g(m_);
      done_ = true;
      cv_.notify_all();
    }
    return true;  // no pause: the next pass at once
  }
  void Interrupt() override {}
  void Rearm() override {}
  bool WaitDone(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, limit, [&] { return done_; });
  }
  uint32_t passes() const { return passes_.load(); }

 private:
  const uint32_t target_;
  std::atomic<uint32_t> passes_{0};
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
};

class CountingHandler final : public qv::desktop::ProcessHandler {
 public:
  void OnNewProcesses(const qv::desktop::ProcessList& entries) override { found += entries.size(); }
  size_t found = 0;
};

// watchPasses([names], passes) -> {passes, cpuUsPerPass, wallUsPerPass, found}
Napi::Value WatchPasses(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Array names = info[0].As<Napi::Array>();
  const uint32_t target = info[1].As<Napi::Number>().Uint32Value();
  TimedThread thread;
  CountingTimer timer(target);
  CountingHandler handler;
  std::vector<std::u16string> watched;
  const auto start = std::chrono::steady_clock::now();
  {
    qv::desktop::ProcessWatcher watcher(qv::desktop::win::SystemProcesses(), thread, timer);
    for (uint32_t i = 0; i < names.Length(); ++i) {
      std::u16string name = names.Get(i).Unwrap().As<Napi::String>().Utf16Value();
      watched.push_back(name);
      (void)watcher.StartWatching(handler, std::move(name));
    }
    (void)timer.WaitDone(std::chrono::minutes(5));
    for (const auto& name : watched) watcher.StopWatching(name);
  }
  const double wall =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  const uint32_t passes = timer.passes() ? timer.passes() : 1;
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("passes", passes);
  (void)o.Set("cpuUsPerPass", thread.cpu_us / passes);
  (void)o.Set("wallUsPerPass", wall / passes);
  (void)o.Set("found", static_cast<double>(handler.found));
  return o;
}

// countProcesses(name) -> how many processes of that executable name run.
Napi::Value CountProcesses(const Napi::CallbackInfo& info) {
  const std::u16string name = info[0].As<Napi::String>().Utf16Value();
  uint32_t n = 0;
  qv::win::unique_handle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snap.get() != INVALID_HANDLE_VALUE) {
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL more = ::Process32FirstW(snap.get(), &e); more;
         more = ::Process32NextW(snap.get(), &e)) {
      if (name == reinterpret_cast<const char16_t*>(e.szExeFile)) ++n;
    }
  }
  return Napi::Number::New(info.Env(), n);
}

}  // namespace

Napi::Object BenchProbe(Napi::Env env) {
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("startTimers", Napi::Function::New(env, StartTimers, "startTimers"));
  (void)o.Set("stopTimers", Napi::Function::New(env, StopTimers, "stopTimers"));
  (void)o.Set("timeKeys", Napi::Function::New(env, TimeKeys, "timeKeys"));
  (void)o.Set("timeMouse", Napi::Function::New(env, TimeMouse_, "timeMouse"));
  (void)o.Set("processStats", Napi::Function::New(env, ProcessStats, "processStats"));
  (void)o.Set("processCpu", Napi::Function::New(env, ProcessCpu, "processCpu"));
  (void)o.Set("watchPasses", Napi::Function::New(env, WatchPasses, "watchPasses"));
  (void)o.Set("countProcesses", Napi::Function::New(env, CountProcesses, "countProcesses"));
  (void)o.Set("hooks", BenchHookRig(env));
  (void)o.Set("floors", BenchFloors(env));
  return o;
}

}  // namespace qv::testhelper
