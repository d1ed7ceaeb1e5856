// The bench's process figures: this process's memory, handle, thread counts
// and CPU time, and the watch engine's passes timed on a thread that reads
// its own CPU time. The hook rig and the floors have files of their own.
#include "test/helper/bench_probe_binding.h"
#include "test/helper/functions.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <process.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/process_watcher.h"
#include "system/process_win.h"
#include "test/helper/bench_system.h"
#include "win/owners.h"

namespace qv::testhelper {
namespace {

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
  uint32_t listed = 0;
  if ((!::GetProcessHandleCount(::GetCurrentProcess(), &handles) || handles == 0) &&
      CountOwnHandles(listed))
    handles = listed;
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
    t->cpu_us = ThreadCpuUs();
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
  // No pause until the passes are made (true: the next pass at once); then
  // the thread waits for the stop like the watch's own timer, so that it
  // lets go of the engine's lock and stops passing. A thread that went on
  // passing would keep the lock from the stopping call for many more passes.
  bool Wait(std::chrono::milliseconds) override {
    std::unique_lock<std::mutex> g(m_);
    if (passes_ < target_ && ++passes_ < target_) return true;
    done_ = true;
    cv_.notify_all();
    cv_.wait(g, [&] { return interrupted_; });
    return true;
  }
  void Interrupt() override {
    std::lock_guard<std::mutex> g(m_);
    interrupted_ = true;
    cv_.notify_all();
  }
  void Rearm() override {}
  bool WaitDone(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, limit, [&] { return done_; });
  }
  uint32_t passes() {
    std::lock_guard<std::mutex> g(m_);
    return passes_;
  }

 private:
  const uint32_t target_;
  uint32_t passes_ = 0;
  bool interrupted_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
};

class CountingHandler final : public qv::desktop::ProcessHandler {
 public:
  void OnNewProcesses(const qv::system::ProcessList& entries) override { found += entries.size(); }
  size_t found = 0;
};

// The bench's baseline for the process table: every list a toolhelp snapshot.
class ToolhelpProcesses final : public qv::system::ProcessApi {
 public:
  qv::system::ProcessOpStatus VisitProcesses(
      const std::function<void(const qv::system::ProcessEntry&)>& visit) override {
    return qv::system::WalkToolhelpSnapshot(visit);
  }
  bool TerminateProcessById(uint32_t process_id) override {
    return qv::system::SystemProcesses().TerminateProcessById(process_id);
  }
  std::optional<std::u16string> QueryImagePath(uint32_t process_id) override {
    return qv::system::SystemProcesses().QueryImagePath(process_id);
  }
};

// watchPasses([names], passes[, 'toolhelp']) -> {passes, cpuUsPerPass,
// wallUsPerPass, found}; with 'toolhelp' the engine lists by snapshot only.
Napi::Value WatchPasses(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Array names = info[0].As<Napi::Array>();
  const uint32_t target = info[1].As<Napi::Number>().Uint32Value();
  const bool toolhelp = info.Length() > 2 && info[2].IsString() &&
                        info[2].As<Napi::String>().Utf8Value() == "toolhelp";
  static ToolhelpProcesses* toolhelp_processes = new ToolhelpProcesses();
  qv::system::ProcessApi& processes =
      toolhelp ? static_cast<qv::system::ProcessApi&>(*toolhelp_processes)
               : qv::system::SystemProcesses();
  TimedThread thread;
  CountingTimer timer(target);
  CountingHandler handler;
  std::vector<std::u16string> watched;
  const auto start = std::chrono::steady_clock::now();
  {
    qv::desktop::ProcessWatcher watcher(processes, thread, timer);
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
  return Functions(env)
      .Add("processStats", ProcessStats)
      .Add("processCpu", ProcessCpu)
      .Add("watchPasses", WatchPasses)
      .Add("countProcesses", CountProcesses)
      .Set("hooks", BenchHookRig(env))
      .Set("floors", BenchFloors(env));
}

}  // namespace qv::testhelper
