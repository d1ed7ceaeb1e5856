// The floors of the raw-data requests and of the watch engine: the least work
// each must do, measured in the same process.
//
// Raw data: the same queries on an open WMI session, a fresh one per sample
// on a thread of the helper's own with its namespaces already connected (the
// add-on opens one per request, its WMI work on the session thread), the same system calls
// for the parts that are not WMI, and the hop to a waiting thread and back
// through a thread-safe function, as a request makes it, measured alone. Watch: one bare walk of
// the process snapshot, and NtQuerySystemInformation's process list, on a thread of their own that
// reads its CPU time as the watch engine's bench thread does.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>
#include <wlanapi.h>

#include <cpuid.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/monitor.h"
#include "core/text.h"
#include "core/values_binding.h"
#include "sysinfo/collectors_win.h"
#include "sysinfo/queries.h"
#include "test/helper/bench_probe_binding.h"
#include "test/helper/bench_system.h"
#include "test/helper/functions.h"
#include "win/owners.h"
#include "win/wide.h"
#include "win/wlanapi_win.h"
#include "wmi/wmi_session_win.h"

namespace qv::testhelper {
namespace {

using qv::wmi::WmiSession;

double MicrosecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// What each collector must ask the system for, on an open session.
void ProcessorBrand() {
  unsigned int r[12];
  for (unsigned int i = 0; i < 3; ++i)
    __cpuid(0x80000002 + i, r[4 * i], r[4 * i + 1], r[4 * i + 2], r[4 * i + 3]);
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
  reinterpret_cast<std::vector<HMONITOR>*>(context)->push_back(monitor);
  return TRUE;
}

// shcore's GetDpiForMonitor, looked up at run time as the request does.
using GetDpiForMonitorFn = HRESULT WINAPI(HMONITOR, int, UINT*, UINT*);
GetDpiForMonitorFn* DpiForMonitor() {
  static GetDpiForMonitorFn* const fn = [] {
    const HMODULE shcore = ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return shcore ? reinterpret_cast<GetDpiForMonitorFn*>(
                        reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  return fn;
}

// Every monitor, its effective DPI (MDT_EFFECTIVE_DPI), its display devices
// and its current mode.
void DisplayWalk() {
  std::vector<HMONITOR> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  GetDpiForMonitorFn* dpi = DpiForMonitor();
  for (HMONITOR monitor : monitors) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) continue;
    UINT dpi_x = 0, dpi_y = 0;
    if (dpi) (void)dpi(monitor, 0, &dpi_x, &dpi_y);
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    for (DWORD n = 0; ::EnumDisplayDevicesW(info.szDevice, n, &device, 0); ++n) {
    }
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    (void)::EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode);
  }
}

void WlanInterfaces() {
  const qv::win::WlanApi& wlan = qv::win::Wlan();
  if (!wlan.available()) return;
  DWORD negotiated = 0;
  qv::win::unique_wlan_handle client;
  if (wlan.open(2, nullptr, &negotiated, client.put()) != ERROR_SUCCESS) return;
  qv::win::unique_wlan_memory<WLAN_INTERFACE_INFO_LIST> list;
  (void)wlan.enum_interfaces(client.get(), nullptr, list.put());
}

// The module list's answer is every path, folded to lower case, in code-unit
// order without repeats: read here on the session thread, handed to the main
// thread, which builds the same array of {path} records the request returns.
std::vector<std::u16string> g_module_paths;

void ModuleNames() {
  HMODULE modules[1024];
  DWORD needed = 0;
  g_module_paths.clear();
  if (!::K32EnumProcessModules(::GetCurrentProcess(), modules, sizeof modules, &needed)) return;
  wchar_t name[MAX_PATH];
  for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 1024; ++i) {
    const DWORD length = ::GetModuleFileNameW(modules[i], name, MAX_PATH);
    if (length > 0) g_module_paths.push_back(qv::core::AsciiLowered(qv::win::View(name, length)));
  }
  std::sort(g_module_paths.begin(), g_module_paths.end());
  g_module_paths.erase(std::unique(g_module_paths.begin(), g_module_paths.end()),
                       g_module_paths.end());
}

Napi::Value ModuleAnswer(Napi::Env env) {
  Napi::Array array = Napi::Array::New(env, g_module_paths.size());
  uint32_t index = 0;
  for (const std::u16string& path : g_module_paths) {
    Napi::Value entry =
        qv::core::Record(env).Set("path", qv::core::Text(env, std::u16string_view(path)));
    if (!qv::core::DefineElement(array, index++, entry)) break;
  }
  return array;
}

constexpr wchar_t kAppInitKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

void RegistryReads() {
  DWORD value = 0, size = sizeof value;
  (void)::RegGetValueW(HKEY_LOCAL_MACHINE, kAppInitKey, L"LoadAppInit_DLLs", RRF_RT_REG_DWORD,
                       nullptr, &value, &size);
  size = sizeof value;
  (void)::RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State",
                       L"UEFISecureBootEnabled", RRF_RT_REG_DWORD, nullptr, &value, &size);
  wchar_t text[1024];
  size = sizeof text;
  (void)::RegGetValueW(HKEY_LOCAL_MACHINE, kAppInitKey, L"AppInit_DLLs",
                       RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ | RRF_NOEXPAND, nullptr, text, &size);
}

using qv::sysinfo::RawDataQuery;
using qv::wmi::WmiNamespace;

// One request's floor: the namespaces its queries go to (connected before
// the timing, as an open session has them) and its work, which answers the
// rows its queries read.
struct Floor {
  std::vector<WmiNamespace> namespaces;
  std::function<size_t(WmiSession&)> work;
  // Builds on the main thread the answer's script value where that is a
  // share of the request worth counting (none for the WMI floors, which
  // leave out converting their rows: there the floor is the lower for it).
  Napi::Value (*answer)(Napi::Env) = nullptr;
  // The work of a request without WMI, run by the hop thread between the
  // job's arrival and its answer: the request's own shape, timed whole.
  void (*direct)() = nullptr;
};

// Every query through the collectors' own table, so the floor asks what they ask.
size_t Rows(WmiSession& s, const RawDataQuery& q) { return s.Query(q.ns, q.wql).size(); }
size_t First(WmiSession& s, const RawDataQuery& q) { return s.QueryFirst(q.wql).empty() ? 0 : 1; }

const std::map<std::string, Floor>& Floors() {
  using namespace qv::sysinfo;
  static const auto* floors = new std::map<std::string, Floor>{
      {"getCpuRawData",
       {{kCpuQuery.ns},
        [](WmiSession& s) {
          ProcessorBrand();
          return First(s, kCpuQuery);
        }}},
      {"getOsInfoRawData", {{kOsQuery.ns}, [](WmiSession& s) { return First(s, kOsQuery); }}},
      {"getSystemRawData",
       {{kProductQuery.ns},
        [](WmiSession& s) { return First(s, kProductQuery) + First(s, kFirmwareQuery); }}},
      {"getProcessesRawData",
       {{kProcessesQuery.ns}, [](WmiSession& s) { return Rows(s, kProcessesQuery); }}},
      {"getGraphicsRawData",
       {{kMonitorConnectionQuery.ns},
        [](WmiSession& s) {
          const size_t rows = Rows(s, kMonitorConnectionQuery) + Rows(s, kMonitorBasicDisplayQuery);
          DisplayWalk();
          return rows;
        }}},
      {"getFsSizeRawData",
       {{kFsSizeQuery.ns}, [](WmiSession& s) { return Rows(s, kFsSizeQuery); }}},
      {"getBatteryRawData",
       {{kBatteryQuery.ns}, [](WmiSession& s) { return First(s, kBatteryQuery); }}},
      {"getWifiConnectionsRawData",
       {{kNetworkAdaptersQuery.ns},
        [](WmiSession& s) {
          WlanInterfaces();
          return Rows(s, kNetworkAdaptersQuery);
        }}},
      {"getLoadedDLLs",
       {{},
        [](WmiSession&) {
          ModuleNames();
          return size_t{0};
        },
        ModuleAnswer,
        ModuleNames}},
      {"getRegistryRawData",
       {{},
        [](WmiSession&) {
          RegistryReads();
          return size_t{0};
        },
        nullptr,
        RegistryReads}},
  };
  return *floors;
}
// The floors' namespaces are those of the queries they run.
static_assert(qv::sysinfo::kProductQuery.ns == qv::sysinfo::kFirmwareQuery.ns &&
                  qv::sysinfo::kMonitorConnectionQuery.ns ==
                      qv::sysinfo::kMonitorBasicDisplayQuery.ns,
              "one namespace per request");

// answerFloor(request) -> the microseconds the main thread took to build
// the answer of the request's last floor sample, 0 where its floor builds none.
Napi::Value AnswerFloor(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const auto it = Floors().find(info[0].As<Napi::String>().Utf8Value());
  if (it == Floors().end() || it->second.answer == nullptr) return Napi::Number::New(env, 0);
  const auto t0 = std::chrono::steady_clock::now();
  Napi::Value answer = it->second.answer(env);
  const double us = MicrosecondsSince(t0);
  return answer.IsEmpty() ? env.Null() : Napi::Number::New(env, us);
}

// What a floor's sample did on the hop thread. For a floor with WMI, a
// session of its own for this sample: opened, its namespaces connected, the
// request's queries and calls, then closed. sessionUs is what opening,
// connecting and closing took (the request pays it on top of its work); ageMs
// is the session's age when its queries ended, and stale says it was past its
// budget then (a session that old gives no rows, and the floor would shrink
// without a word).
struct FloorSample {
  bool ran = false;
  double session_us = 0;
  double age_ms = 0;
  size_t rows = 0;
};

FloorSample RunFloor(const Floor& floor) {
  FloorSample sample;
  if (floor.direct != nullptr) {
    floor.direct();
    sample.ran = true;
    return sample;
  }
  using clock = std::chrono::steady_clock;
  const clock::time_point opening = clock::now();
  auto session = std::make_unique<WmiSession>(qv::wmi::TurnClaim::kRequest);
  for (WmiNamespace ns : floor.namespaces) {
    if (!session->Connect(ns)) return sample;
  }
  const clock::time_point t0 = clock::now();
  sample.rows = floor.work(*session);
  const clock::time_point t1 = clock::now();
  session.reset();
  sample.age_ms = std::chrono::duration<double, std::milli>(t1 - opening).count();
  sample.session_us =
      std::chrono::duration<double, std::micro>(t0 - opening).count() + MicrosecondsSince(t1);
  sample.ran = true;
  return sample;
}

// hop(request?) -> a promise resolved, on the main thread, through the route
// every request takes: a job queued to a waiting thread of the helper's own,
// which runs the request's floor (or nothing, without one) and hands the
// result back through a thread-safe function. With a request it resolves to
// {sessionUs, rows, ageMs, stale}, or null when a connect failed: the floor
// is then the whole route timed by the caller, less sessionUs.
class HopThread {
 public:
  static HopThread* Of(napi_env env) {
    static HopThread* hop = nullptr;
    if (hop == nullptr) {
      auto* made = new HopThread();
      if (!made->Start(env)) return nullptr;  // kept: its thread may not have started
      hop = made;
    }
    return hop;
  }

  void Post(napi_env env, napi_deferred deferred, const Floor* floor) {
    if (pending_++ == 0) (void)napi_ref_threadsafe_function(env, results_);
    qv::core::Monitor::Guard guard(monitor_);
    jobs_.push_back({deferred, floor});
    monitor_.NotifyAll();
  }

 private:
  struct Job {
    napi_deferred deferred = nullptr;
    const Floor* floor = nullptr;
  };
  struct Outcome {
    napi_deferred deferred = nullptr;
    bool with_floor = false;
    FloorSample sample;
  };

  bool Start(napi_env env) {
    napi_value name = nullptr;
    if (napi_create_string_latin1(env, "BenchHop", NAPI_AUTO_LENGTH, &name) != napi_ok ||
        napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, nullptr, nullptr, this,
                                        &HopThread::Deliver, &results_) != napi_ok) {
      return false;
    }
    (void)napi_unref_threadsafe_function(env, results_);
    thread_ = std::thread([this] { Serve(); });
    return napi_add_env_cleanup_hook(env, &HopThread::Teardown, this) == napi_ok;
  }

  void Serve() {
    // As the request thread does: the WMI sessions' thread is kept while this
    // one serves, so that a floor's session pays no thread start.
    qv::wmi::KeepSessionThread();
    for (;;) {
      Job job;
      {
        qv::core::Monitor::Guard guard(monitor_);
        monitor_.Wait(guard, [&] { return stop_ || !jobs_.empty(); });
        if (stop_) break;
        job = jobs_.front();
        jobs_.pop_front();
      }
      auto outcome = std::make_unique<Outcome>();
      outcome->deferred = job.deferred;
      if (job.floor != nullptr) {
        outcome->with_floor = true;
        outcome->sample = RunFloor(*job.floor);
      }
      if (napi_call_threadsafe_function(results_, outcome.get(), napi_tsfn_nonblocking) == napi_ok)
        (void)outcome.release();
    }
    qv::wmi::ReleaseSessionThread();
  }

  static void Deliver(napi_env env, napi_value, void* context, void* data) {
    std::unique_ptr<Outcome> outcome(static_cast<Outcome*>(data));
    if (env == nullptr) return;
    auto* self = static_cast<HopThread*>(context);
    if (self->pending_ > 0 && --self->pending_ == 0)
      (void)napi_unref_threadsafe_function(env, self->results_);
    Napi::Env js(env);
    Napi::Value value = js.Undefined();
    if (outcome->with_floor && !outcome->sample.ran) {
      value = js.Null();
    } else if (outcome->with_floor) {
      const FloorSample& sample = outcome->sample;
      Napi::Object o = Napi::Object::New(js);
      (void)o.Set("sessionUs", sample.session_us);
      (void)o.Set("rows", static_cast<double>(sample.rows));
      (void)o.Set("ageMs", sample.age_ms);
      (void)o.Set("stale", sample.age_ms >= qv::wmi::kSessionBudgetMs);
      value = o;
    }
    (void)napi_resolve_deferred(env, outcome->deferred, value);
  }

  static void Teardown(void* arg) {
    auto* self = static_cast<HopThread*>(arg);
    {
      qv::core::Monitor::Guard guard(self->monitor_);
      self->stop_ = true;
      self->monitor_.NotifyAll();
    }
    if (self->thread_.joinable()) self->thread_.join();
  }

  napi_threadsafe_function results_ = nullptr;
  uint32_t pending_ = 0;  // the main thread only
  // The request thread's own kind of lock and condition (no kernel object
  // per wait): a dearer wait here would make every request's floor higher.
  qv::core::Monitor monitor_;
  std::deque<Job> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

Napi::Value Hop(const Napi::CallbackInfo& info) {
  napi_env env = info.Env();
  const Floor* floor = nullptr;
  if (info.Length() > 0 && info[0].IsString()) {
    const auto it = Floors().find(info[0].As<Napi::String>().Utf8Value());
    if (it == Floors().end()) return info.Env().Null();
    floor = &it->second;
  }
  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  if (napi_create_promise(env, &deferred, &promise) != napi_ok) return info.Env().Null();
  HopThread* hop = HopThread::Of(env);
  if (hop == nullptr) {
    (void)napi_reject_deferred(env, deferred, Napi::String::New(info.Env(), "no hop thread"));
    return Napi::Value(env, promise);
  }
  hop->Post(env, deferred, floor);
  return Napi::Value(env, promise);
}

// turnWait() -> {waitUs, holdUs}: two threads of the helper's own with the
// WMI turn queue that the add-on's sessions use (the same code, the helper's
// copy of it): one holds the turn in a session and runs a query, the other
// claims the turn meanwhile as a request does. waitUs is the claim's wait;
// holdUs is what the holder still held it for, from the claim to its
// release: the least any wait behind it can be. Null when a wait ran out.
Napi::Value TurnWait(const Napi::CallbackInfo& info) {
  using clock = std::chrono::steady_clock;
  using qv::wmi::SessionTurns;
  using qv::wmi::TurnClaim;
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool claimed_flag = false;
  clock::time_point claimed, got, released;
  std::atomic<bool> ok{true};
  std::thread holder([&] {
    {
      WmiSession session(TurnClaim::kCall);
      {
        std::unique_lock<std::mutex> lock(mutex);
        holding = true;
        changed.notify_all();
        if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return claimed_flag; }))
          ok = false;
      }
      // The claim is queued once Waiting() counts it.
      const clock::time_point end = clock::now() + std::chrono::seconds(5);
      while (SessionTurns().Waiting() == 0 && clock::now() < end) std::this_thread::yield();
      (void)session.QueryFirst(qv::sysinfo::kOsQuery.wql);
    }
    released = clock::now();
  });
  std::thread waiter([&] {
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding; })) {
        ok = false;
        return;
      }
      claimed = clock::now();
      claimed_flag = true;
      changed.notify_all();
    }
    auto turn = SessionTurns().Take(TurnClaim::kRequest, clock::now() + std::chrono::seconds(10));
    got = clock::now();
    if (!turn.held()) ok = false;
  });
  holder.join();
  waiter.join();
  if (!ok) return info.Env().Null();
  Napi::Object o = Napi::Object::New(info.Env());
  (void)o.Set("waitUs", std::chrono::duration<double, std::micro>(got - claimed).count());
  (void)o.Set("holdUs", std::chrono::duration<double, std::micro>(released - claimed).count());
  return o;
}

size_t ToolhelpWalk() {
  size_t n = 0;
  qv::win::unique_handle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snap.get() == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL more = ::Process32FirstW(snap.get(), &e); more; more = ::Process32NextW(snap.get(), &e))
    ++n;
  return n;
}

// The process list in one call (class 5) into a block kept from the last
// call, walked by its next-entry offsets, each record's id and name read out:
// the least work of the same answer, with no block to allocate.
size_t NtProcessList(std::vector<uint8_t>& buffer) {
  if (!QuerySystemTable(5, buffer)) return 0;
  size_t n = 0;
  volatile uint32_t sink = 0;
  wchar_t name[MAX_PATH];
  for (size_t offset = 0; offset + sizeof(SYSTEM_PROCESS_INFORMATION) <= buffer.size();) {
    SYSTEM_PROCESS_INFORMATION record;
    std::memcpy(&record, buffer.data() + offset, sizeof record);
    const size_t units = std::min<size_t>(record.ImageName.Length / sizeof(wchar_t), MAX_PATH - 1);
    if (units) std::memcpy(name, record.ImageName.Buffer, units * sizeof(wchar_t));
    name[units] = L'\0';
    sink =
        sink + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record.UniqueProcessId)) + name[0];
    ++n;
    if (record.NextEntryOffset == 0) break;
    offset += record.NextEntryOffset;
  }
  return n;
}

struct WalkRun {
  bool nt = false;
  uint32_t walks = 0;
  size_t entries = 0;
  double cpu_us = 0;
  double wall_us = 0;
};

unsigned __stdcall WalkBody(void* arg) {
  // The thread keeps the run alive: a caller that gave up waiting has let go.
  const std::unique_ptr<std::shared_ptr<WalkRun>> owner(
      static_cast<std::shared_ptr<WalkRun>*>(arg));
  WalkRun* run = owner->get();
  std::vector<uint8_t> buffer(1 << 18);
  const auto t0 = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < run->walks; ++i)
    run->entries = run->nt ? NtProcessList(buffer) : ToolhelpWalk();
  run->wall_us = MicrosecondsSince(t0);
  run->cpu_us = ThreadCpuUs();
  return 0;
}

// The same n walks on the calling thread (the searches' floor: the exports
// search on the main thread): {cpuUsPerWalk, wallUsPerWalk, entries}.
Napi::Value WalksHere(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const bool nt = info[0].As<Napi::String>().Utf8Value() == "nt";
  const uint32_t walks = std::max<uint32_t>(1, info[1].As<Napi::Number>().Uint32Value());
  std::vector<uint8_t> buffer(1 << 18);
  size_t entries = 0;
  const double cpu0 = ThreadCpuUs();
  const auto t0 = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < walks; ++i) entries = nt ? NtProcessList(buffer) : ToolhelpWalk();
  const double wall = MicrosecondsSince(t0);
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("cpuUsPerWalk", (ThreadCpuUs() - cpu0) / walks);
  (void)o.Set("wallUsPerWalk", wall / walks);
  (void)o.Set("entries", static_cast<double>(entries));
  return o;
}

// snapshotWalks(kind, n) -> {cpuUsPerWalk, wallUsPerWalk, entries}: n walks of
// the process list back to back on a new thread; kind 'toolhelp' or 'nt'.
Napi::Value SnapshotWalks(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  auto shared = std::make_shared<WalkRun>();
  WalkRun& run = *shared;
  run.nt = info[0].As<Napi::String>().Utf8Value() == "nt";
  run.walks = std::max<uint32_t>(1, info[1].As<Napi::Number>().Uint32Value());
  auto* handed = new std::shared_ptr<WalkRun>(shared);
  const uintptr_t h = ::_beginthreadex(nullptr, 0, WalkBody, handed, 0, nullptr);
  if (h == 0) {
    delete handed;
    return env.Null();
  }
  qv::win::unique_handle thread(reinterpret_cast<HANDLE>(h));
  if (::WaitForSingleObject(thread.get(), 300000) != WAIT_OBJECT_0) return env.Null();
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("cpuUsPerWalk", run.cpu_us / run.walks);
  (void)o.Set("wallUsPerWalk", run.wall_us / run.walks);
  (void)o.Set("entries", static_cast<double>(run.entries));
  return o;
}

// moduleWalks(n) -> {collectUs: [µs], bareUs: [µs]}: n pairs on the calling
// thread, the order flipped every pair, of the module list's own collection
// (the enumeration, each path read, folded and kept in the process-wide list)
// and the bare system calls of the same answer: K32EnumProcessModules and
// GetModuleFileNameW for each module, into buffers on the stack, nothing
// kept. What the first costs past the second is the collector's own.
void BareModuleCalls() {
  HMODULE modules[1024];
  DWORD needed = 0;
  if (!::K32EnumProcessModules(::GetCurrentProcess(), modules, sizeof modules, &needed)) return;
  wchar_t name[MAX_PATH];
  for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 1024; ++i)
    (void)::GetModuleFileNameW(modules[i], name, MAX_PATH);
}

Napi::Value ModuleWalks(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const uint32_t n = info[0].As<Napi::Number>().Uint32Value();
  Napi::Array collect = Napi::Array::New(env, n);
  Napi::Array bare = Napi::Array::New(env, n);
  const auto timed = [](void (*work)()) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return MicrosecondsSince(t0);
  };
  for (uint32_t i = 0; i < n; ++i) {
    double c = 0, b = 0;
    if (i % 2 == 0) {
      c = timed(qv::sysinfo::CollectLoadedModules);
      b = timed(BareModuleCalls);
    } else {
      b = timed(BareModuleCalls);
      c = timed(qv::sysinfo::CollectLoadedModules);
    }
    (void)collect.Set(i, c);
    (void)bare.Set(i, b);
  }
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("collectUs", collect);
  (void)o.Set("bareUs", bare);
  return o;
}

}  // namespace

Napi::Object BenchFloors(Napi::Env env) {
  return Functions(env)
      .Add("hop", Hop)
      .Add("answerFloor", AnswerFloor)
      .Add("turnWait", TurnWait)
      .Add("snapshotWalks", SnapshotWalks)
      .Add("walksHere", WalksHere)
      .Add("moduleWalks", ModuleWalks);
}

}  // namespace qv::testhelper
