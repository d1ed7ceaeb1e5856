// The floors of the raw-data requests and of the watch engine: the least work
// each must do, measured in the same process.
//
// Raw data: each request's route, a job to a waiting thread of the helper's
// own and back through a thread-safe function, the thread making the
// request's system calls itself: for WMI, the bench's own COM calls (an
// apartment, the locator, the connect of the request's namespace, its
// queries with each row's properties read, the Releases), on a fresh session
// per sample or on one kept open, each part timed. The add-on hands its COM
// calls on to a session thread of its own, so that it can give up a call
// the system holds; that hop is the add-on's cost, not the answer's, and is
// not in the floor. Watch: one bare walk of the process snapshot, and
// NtQuerySystemInformation's process list, on a thread of their own that
// reads its CPU time as the watch engine's bench thread does.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <wbemidl.h>
#include <winternl.h>
#include <wlanapi.h>

#include <cpuid.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cwctype>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
using Clock = std::chrono::steady_clock;

// One query as its request asks it: the text from the collectors' own table,
// the properties its rows are read for (those its SELECT names, as the
// request's rows hold them), and whether the answer is its first row only.
struct FloorQuery {
  FloorQuery(const RawDataQuery& q, bool first) : ns(q.ns), first_only(first) {
    const std::wstring wql(reinterpret_cast<const wchar_t*>(q.wql));
    // Made once: a caller may keep its query texts.
    text = ::SysAllocString(wql.c_str());
    std::wstring upper = wql;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    const size_t from = upper.find(L" FROM ");
    std::wstring list = wql.substr(7, from - 7);  // after "SELECT "
    for (size_t at = 0; at <= list.size();) {
      size_t comma = list.find(L',', at);
      if (comma == std::wstring::npos) comma = list.size();
      std::wstring name = list.substr(at, comma - at);
      name.erase(0, name.find_first_not_of(L' '));
      name.erase(name.find_last_not_of(L' ') + 1);
      columns.push_back(name);
      at = comma + 1;
    }
  }
  WmiNamespace ns;
  bool first_only;
  BSTR text = nullptr;  // never freed: the floors live as long as the process
  std::vector<std::wstring> columns;
};

// One request's floor: the WMI queries it makes (all to one namespace), its
// calls that are not WMI, and, where that is a share of the request worth
// counting, the answer's script value built on the main thread (none for the
// WMI floors, which leave converting their rows out: the floor is the lower
// for it).
struct Floor {
  std::vector<FloorQuery> queries;
  void (*other)() = nullptr;
  Napi::Value (*answer)(Napi::Env) = nullptr;
  bool wmi() const { return !queries.empty(); }
};

const std::map<std::string, Floor>& Floors() {
  using namespace qv::sysinfo;
  const auto wmi = [](std::vector<FloorQuery> queries, void (*other)() = nullptr) {
    Floor floor;
    floor.queries = std::move(queries);
    floor.other = other;
    return floor;
  };
  static const auto* floors = new std::map<std::string, Floor>{
      {"getCpuRawData", wmi({{kCpuQuery, true}}, ProcessorBrand)},
      {"getOsInfoRawData", wmi({{kOsQuery, true}})},
      {"getSystemRawData", wmi({{kProductQuery, true}, {kFirmwareQuery, true}})},
      {"getProcessesRawData", wmi({{kProcessesQuery, false}})},
      {"getGraphicsRawData",
       wmi({{kMonitorConnectionQuery, false}, {kMonitorBasicDisplayQuery, false}}, DisplayWalk)},
      {"getFsSizeRawData", wmi({{kFsSizeQuery, false}})},
      {"getBatteryRawData", wmi({{kBatteryQuery, true}})},
      {"getWifiConnectionsRawData", wmi({{kNetworkAdaptersQuery, false}}, WlanInterfaces)},
      {"getLoadedDLLs", Floor{{}, ModuleNames, ModuleAnswer}},
      {"getRegistryRawData", Floor{{}, RegistryReads, nullptr}},
  };
  return *floors;
}
// A request's queries go to one namespace, which its session connects.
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
  const auto t0 = Clock::now();
  Napi::Value answer = it->second.answer(env);
  const double us = MicrosecondsSince(t0);
  return answer.IsEmpty() ? env.Null() : Napi::Number::New(env, us);
}

// Where a WMI floor's time goes, in microseconds: the apartment
// (CoInitializeEx and CoUninitialize), the locator (CoCreateInstance), the
// connect (ConnectServer and CoSetProxyBlanket), the queries (ExecQuery,
// each row taken and its properties read, the enumerator released), the
// request's other calls, and the close (the Releases).
struct Parts {
  double apartment = 0, locator = 0, connect = 0, query = 0, other = 0, close = 0;
};

// Locators made by the floors: a sample says how many sessions it opened.
uint32_t g_locators_made = 0;  // the hop thread only

// The bench's own WMI session, on the thread that makes it: the calls a
// session must make, each part timed, nothing of the add-on's.
class FloorSession {
 public:
  FloorSession() = default;
  FloorSession(const FloorSession&) = delete;
  FloorSession& operator=(const FloorSession&) = delete;
  ~FloorSession() {
    Parts ignored;
    Close(ignored);
  }

  // The apartment, the locator and the namespace's services; false when a
  // step failed. `fresh` says the apartment is new (no apartment was there:
  // the floor paid its whole cost).
  bool Open(WmiNamespace ns, Parts& parts, bool& fresh) {
    auto t = Clock::now();
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    parts.apartment += Lap(t);
    if (FAILED(init)) return false;
    com_ = true;
    fresh = init == S_OK;
    const HRESULT made = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IWbemLocator, locator_.put_void());
    parts.locator += Lap(t);
    if (FAILED(made) || !locator_) return false;
    ++g_locators_made;
    qv::win::unique_bstr resource(::SysAllocString(qv::wmi::NamespaceResource(ns)));
    const bool connected =
        SUCCEEDED(locator_->ConnectServer(resource.get(), nullptr, nullptr, nullptr,
                                          WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr,
                                          services_.put())) &&
        services_ &&
        SUCCEEDED(::CoSetProxyBlanket(services_.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                      RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                      EOAC_NONE));
    parts.connect += Lap(t);
    return connected;
  }

  // One query's rows, each read for its properties, until the end of the
  // set (or the first row, for a first-row answer) or `end`; false when the
  // query failed or ran out of time.
  bool Query(const FloorQuery& query, Clock::time_point end, size_t& rows) {
    static const BSTR kLanguage = ::SysAllocString(L"WQL");
    qv::win::com_ptr<IEnumWbemClassObject> enumerator;
    if (FAILED(services_->ExecQuery(kLanguage, query.text,
                                    WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                    enumerator.put())))
      return false;
    if (!enumerator) return true;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      qv::win::com_ptr<IWbemClassObject> object;
      ULONG returned = 0;
      const HRESULT hr =
          enumerator->Next(static_cast<LONG>(left.count()), 1, object.put(), &returned);
      if (hr == WBEM_S_TIMEDOUT) continue;
      if (hr != WBEM_S_NO_ERROR || !object) return hr == WBEM_S_FALSE;
      for (const std::wstring& name : query.columns) {
        qv::win::unique_variant value;
        (void)object->Get(name.c_str(), 0, value.put(), nullptr, nullptr);
      }
      ++rows;
      if (query.first_only) return true;
    }
  }

  // The Releases, then the apartment's end.
  void Close(Parts& parts) {
    auto t = Clock::now();
    services_.reset();
    locator_.reset();
    parts.close += Lap(t);
    if (std::exchange(com_, false)) ::CoUninitialize();
    parts.apartment += Lap(t);
  }

 private:
  // The microseconds since `t`, and `t` moved to now.
  static double Lap(Clock::time_point& t) {
    const auto now = Clock::now();
    const double us = std::chrono::duration<double, std::micro>(now - t).count();
    t = now;
    return us;
  }

  bool com_ = false;
  qv::win::com_ptr<IWbemLocator> locator_;
  qv::win::com_ptr<IWbemServices> services_;
};

// What one floor sample did on the hop thread: whether its calls
// succeeded, whether its apartment was new, how many sessions it opened, its
// parts, its rows, and whether a query ran out of the session's budget (a
// session that old reads no rows, and the floor would shrink without a word).
struct FloorSample {
  bool ok = false;
  bool fresh_apartment = false;
  uint32_t opened = 0;
  Parts parts;
  size_t rows = 0;
  bool out_of_time = false;
};

// The request's queries and its other calls on an open session, from
// `opening` (the session's budget counts from there).
void RunQueries(const Floor& floor, FloorSession& session, Clock::time_point opening,
                FloorSample& sample) {
  const Clock::time_point end = opening + std::chrono::milliseconds(qv::wmi::kSessionBudgetMs);
  auto t = Clock::now();
  for (const FloorQuery& query : floor.queries) {
    // Out of time, the sample stands, marked; any other failure voids it.
    if (!session.Query(query, end, sample.rows)) {
      if (Clock::now() >= end) {
        sample.out_of_time = true;
      } else {
        sample.ok = false;
      }
    }
  }
  sample.parts.query = MicrosecondsSince(t);
  if (floor.other == nullptr) return;
  t = Clock::now();
  floor.other();
  sample.parts.other = MicrosecondsSince(t);
}

// A fresh session per sample: opened, the request's work, closed.
FloorSample RunFresh(const Floor& floor) {
  FloorSample sample;
  if (!floor.wmi()) {
    floor.other();
    sample.ok = true;
    return sample;
  }
  const uint32_t before = g_locators_made;
  const Clock::time_point opening = Clock::now();
  FloorSession session;
  sample.ok = session.Open(floor.queries.front().ns, sample.parts, sample.fresh_apartment);
  if (sample.ok) RunQueries(floor, session, opening, sample);
  session.Close(sample.parts);
  sample.opened = g_locators_made - before;
  return sample;
}

// A session kept open across samples: the request's work only.
FloorSample RunKept(const Floor& floor, FloorSession& kept) {
  FloorSample sample;
  const uint32_t before = g_locators_made;
  sample.ok = true;
  RunQueries(floor, kept, Clock::now(), sample);
  sample.opened = g_locators_made - before;
  return sample;
}

// The jobs the hop thread runs.
enum class JobKind : uint8_t {
  kNothing,  // the hop alone
  kFresh,    // a floor sample on a fresh session
  kKeep,     // opens the session the kept samples use
  kKept,     // a floor sample on the kept session
  kDrop,     // closes the kept session
};

// hop(request?, kind?) -> a promise resolved, on the main thread, through the
// route every request takes: a job queued to a waiting thread of the helper's
// own, which runs the request's floor (or nothing, without one) and hands the
// result back through a thread-safe function. kind 'fresh' (the default): a
// session of its own for the sample; 'kept': the session keepSession opened.
// A sample resolves to {rows, opened, freshApartment, outOfTime, parts}, or
// null when a call failed. keepSession(request) opens the kept session on
// that thread (true when it opened), dropSession() closes it; only one is
// kept at a time.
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

  void Post(napi_env env, napi_deferred deferred, const Floor* floor, JobKind kind) {
    if (pending_++ == 0) (void)napi_ref_threadsafe_function(env, results_);
    qv::core::Monitor::Guard guard(monitor_);
    jobs_.push_back({deferred, floor, kind});
    monitor_.NotifyAll();
  }

 private:
  struct Job {
    napi_deferred deferred = nullptr;
    const Floor* floor = nullptr;
    JobKind kind = JobKind::kNothing;
  };
  struct Outcome {
    napi_deferred deferred = nullptr;
    JobKind kind = JobKind::kNothing;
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

  FloorSample Run(const Job& job) {
    FloorSample sample;
    switch (job.kind) {
      case JobKind::kNothing:
        break;
      case JobKind::kFresh:
        sample = RunFresh(*job.floor);
        break;
      case JobKind::kKeep: {
        kept_.reset();
        kept_floor_ = nullptr;
        auto session = std::make_unique<FloorSession>();
        if (job.floor->wmi() &&
            session->Open(job.floor->queries.front().ns, sample.parts, sample.fresh_apartment)) {
          kept_ = std::move(session);
          kept_floor_ = job.floor;
          sample.ok = true;
        }
        break;
      }
      case JobKind::kKept:
        if (kept_ && kept_floor_ == job.floor) sample = RunKept(*job.floor, *kept_);
        break;
      case JobKind::kDrop:
        kept_.reset();
        kept_floor_ = nullptr;
        sample.ok = true;
        break;
    }
    return sample;
  }

  void Serve() {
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
      outcome->kind = job.kind;
      outcome->sample = Run(job);
      if (napi_call_threadsafe_function(results_, outcome.get(), napi_tsfn_nonblocking) == napi_ok)
        (void)outcome.release();
    }
    // Its COM objects belong to this thread's apartment.
    kept_.reset();
  }

  static Napi::Value SampleValue(Napi::Env env, const FloorSample& sample) {
    if (!sample.ok) return env.Null();
    const Parts& p = sample.parts;
    Napi::Object parts = Napi::Object::New(env);
    (void)parts.Set("apartment", p.apartment);
    (void)parts.Set("locator", p.locator);
    (void)parts.Set("connect", p.connect);
    (void)parts.Set("query", p.query);
    (void)parts.Set("other", p.other);
    (void)parts.Set("close", p.close);
    Napi::Object o = Napi::Object::New(env);
    (void)o.Set("rows", static_cast<double>(sample.rows));
    (void)o.Set("opened", sample.opened);
    (void)o.Set("freshApartment", sample.fresh_apartment);
    (void)o.Set("outOfTime", sample.out_of_time);
    (void)o.Set("parts", parts);
    return o;
  }

  static void Deliver(napi_env env, napi_value, void* context, void* data) {
    std::unique_ptr<Outcome> outcome(static_cast<Outcome*>(data));
    if (env == nullptr) return;
    auto* self = static_cast<HopThread*>(context);
    if (self->pending_ > 0 && --self->pending_ == 0)
      (void)napi_unref_threadsafe_function(env, self->results_);
    Napi::Env js(env);
    Napi::Value value = js.Undefined();
    switch (outcome->kind) {
      case JobKind::kNothing:
      case JobKind::kDrop:
        break;
      case JobKind::kKeep:
        value = Napi::Boolean::New(js, outcome->sample.ok);
        break;
      case JobKind::kFresh:
      case JobKind::kKept:
        value = SampleValue(js, outcome->sample);
        break;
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
  // The hop thread only.
  std::unique_ptr<FloorSession> kept_;
  const Floor* kept_floor_ = nullptr;
};

// Posts a job to the hop thread; a promise of its outcome.
Napi::Value PostJob(const Napi::CallbackInfo& info, const Floor* floor, JobKind kind) {
  napi_env env = info.Env();
  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  if (napi_create_promise(env, &deferred, &promise) != napi_ok) return info.Env().Null();
  HopThread* hop = HopThread::Of(env);
  if (hop == nullptr) {
    (void)napi_reject_deferred(env, deferred, Napi::String::New(info.Env(), "no hop thread"));
    return Napi::Value(env, promise);
  }
  hop->Post(env, deferred, floor, kind);
  return Napi::Value(env, promise);
}

const Floor* FloorOf(const Napi::CallbackInfo& info) {
  if (info.Length() == 0 || !info[0].IsString()) return nullptr;
  const auto it = Floors().find(info[0].As<Napi::String>().Utf8Value());
  return it == Floors().end() ? nullptr : &it->second;
}

Napi::Value Hop(const Napi::CallbackInfo& info) {
  if (info.Length() == 0 || info[0].IsUndefined()) return PostJob(info, nullptr, JobKind::kNothing);
  const Floor* floor = FloorOf(info);
  if (floor == nullptr) return info.Env().Null();
  const bool kept =
      info.Length() > 1 && info[1].IsString() && info[1].As<Napi::String>().Utf8Value() == "kept";
  return PostJob(info, floor, kept ? JobKind::kKept : JobKind::kFresh);
}

Napi::Value KeepSession(const Napi::CallbackInfo& info) {
  const Floor* floor = FloorOf(info);
  if (floor == nullptr || !floor->wmi()) return info.Env().Null();
  return PostJob(info, floor, JobKind::kKeep);
}

Napi::Value DropSession(const Napi::CallbackInfo& info) {
  return PostJob(info, nullptr, JobKind::kDrop);
}

// turnWait() -> {waitUs, holdUs}: two threads of the helper's own with the
// WMI turn queue that the add-on's sessions use (the same code, the helper's
// copy of it): one holds the turn in a session and runs a query, the other
// claims the turn meanwhile as a request does. waitUs is the claim's wait;
// holdUs is what the holder still held it for, from the claim to its
// release: the least any wait behind it can be. Null when a wait ran out or
// the claim had the turn while the session still held it.
Napi::Value TurnWait(const Napi::CallbackInfo& info) {
  using qv::wmi::SessionTurns;
  using qv::wmi::TurnClaim;
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool claimed_flag = false;
  Clock::time_point claimed, queried, got, released;
  std::atomic<bool> ok{true};
  std::thread holder([&] {
    {
      WmiSession session(TurnClaim::kCall);
      {
        std::unique_lock<std::mutex> lock(mutex);
        holding = true;
        changed.notify_all();
        // The claim is in line once the other thread says so.
        if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return claimed_flag; }))
          ok = false;
      }
      (void)session.QueryFirst(qv::sysinfo::kOsQuery.wql);
      queried = Clock::now();
    }
    released = Clock::now();
  });
  std::thread waiter([&] {
    std::optional<qv::wmi::TurnQueue::Ticket> ticket;
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding; })) {
        ok = false;
        return;
      }
      claimed = Clock::now();
      ticket.emplace(SessionTurns().Claim(TurnClaim::kRequest));
      claimed_flag = true;
      changed.notify_all();
    }
    auto turn = ticket->Wait(Clock::now() + std::chrono::seconds(10));
    got = Clock::now();
    if (!turn.held()) ok = false;
  });
  holder.join();
  waiter.join();
  // A claim that had the turn before the holder's query ended did not wait
  // behind a session in progress: no figure of that wait.
  if (!ok || got < queried) return info.Env().Null();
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
      .Add("keepSession", KeepSession)
      .Add("dropSession", DropSession)
      .Add("answerFloor", AnswerFloor)
      .Add("turnWait", TurnWait)
      .Add("snapshotWalks", SnapshotWalks)
      .Add("walksHere", WalksHere)
      .Add("moduleWalks", ModuleWalks);
}

}  // namespace qv::testhelper
