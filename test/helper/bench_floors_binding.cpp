// The floors of the raw-data requests and of the watch engine: the least work
// each must do, measured in the same process.
//
// Raw data: the same queries on a WMI session kept open on a thread of the
// helper's own (the add-on opens one per request, on a worker thread), the
// same system calls for the parts that are not WMI, and the hop to a worker
// thread and back measured alone: an asynchronous work item of the same
// wrapper library that does nothing. Watch: one bare walk of the process
// snapshot, and NtQuerySystemInformation's process list, on a thread of their
// own that reads its CPU time as the watch engine's bench thread does.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>
#include <wlanapi.h>

#include <cpuid.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sysinfo/queries.h"
#include "sysinfo/wlanapi_win.h"
#include "test/helper/bench_probe_binding.h"
#include "test/helper/bench_system.h"
#include "test/helper/loop_thread.h"
#include "win/owners.h"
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

// Every monitor, its display devices and its current mode. The effective DPI
// the request also reads is left out: one call per monitor, answered from
// the window manager's memory.
void DisplayWalk() {
  std::vector<HMONITOR> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  for (HMONITOR monitor : monitors) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) continue;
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
  const qv::sysinfo::WlanApi& wlan = qv::sysinfo::Wlan();
  if (!wlan.available()) return;
  DWORD negotiated = 0;
  qv::win::unique_wlan_handle client;
  if (wlan.open(2, nullptr, &negotiated, client.put()) != ERROR_SUCCESS) return;
  qv::win::unique_wlan_memory<WLAN_INTERFACE_INFO_LIST> list;
  (void)wlan.enum_interfaces(client.get(), nullptr, list.put());
}

void ModuleNames() {
  HMODULE modules[1024];
  DWORD needed = 0;
  if (!::K32EnumProcessModules(::GetCurrentProcess(), modules, sizeof modules, &needed)) return;
  wchar_t name[MAX_PATH];
  for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 1024; ++i)
    (void)::GetModuleFileNameW(modules[i], name, MAX_PATH);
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

using Floor = std::function<void(WmiSession&)>;

// Every query through the collectors' own table, so the floor asks what they ask.
void Rows(WmiSession& s, const qv::sysinfo::RawDataQuery& q) { (void)s.Query(q.ns, q.wql); }
void First(WmiSession& s, const qv::sysinfo::RawDataQuery& q) { (void)s.QueryFirst(q.wql); }

const std::map<std::string, Floor>& Floors() {
  using namespace qv::sysinfo;
  static const auto* floors = new std::map<std::string, Floor>{
      {"getCpuRawData",
       [](WmiSession& s) {
         ProcessorBrand();
         First(s, kCpuQuery);
       }},
      {"getOsInfoRawData", [](WmiSession& s) { First(s, kOsQuery); }},
      {"getSystemRawData",
       [](WmiSession& s) {
         First(s, kProductQuery);
         First(s, kFirmwareQuery);
       }},
      {"getProcessesRawData", [](WmiSession& s) { Rows(s, kProcessesQuery); }},
      {"getGraphicsRawData",
       [](WmiSession& s) {
         Rows(s, kMonitorConnectionQuery);
         Rows(s, kMonitorBasicDisplayQuery);
         DisplayWalk();
       }},
      {"getFsSizeRawData", [](WmiSession& s) { Rows(s, kFsSizeQuery); }},
      {"getBatteryRawData", [](WmiSession& s) { First(s, kBatteryQuery); }},
      {"getWifiConnectionsRawData",
       [](WmiSession& s) {
         WlanInterfaces();
         Rows(s, kNetworkAdaptersQuery);
       }},
      {"getLoadedDLLs", [](WmiSession&) { ModuleNames(); }},
      {"getRegistryRawData", [](WmiSession&) { RegistryReads(); }},
  };
  return *floors;
}

LoopThread g_session_thread;
std::unique_ptr<WmiSession> g_session;  // created, used and destroyed on g_session_thread

// openSession() -> true when the session thread holds a connected session.
Napi::Value OpenSession(const Napi::CallbackInfo& info) {
  const bool ok = g_session_thread.Start() && g_session_thread.Run([] {
    if (!g_session) g_session = std::make_unique<WmiSession>();
    return g_session->connected();
  });
  return Napi::Boolean::New(info.Env(), ok);
}

Napi::Value CloseSession(const Napi::CallbackInfo& info) {
  (void)g_session_thread.Run([] {
    g_session.reset();
    return true;
  });
  g_session_thread.Stop();
  return info.Env().Undefined();
}

// sessionFloor(request) -> µs of the request's queries and calls on the open
// session, timed on its thread; -1 when the request is unknown or timed out.
Napi::Value SessionFloor(const Napi::CallbackInfo& info) {
  const std::string name = info[0].As<Napi::String>().Utf8Value();
  const auto it = Floors().find(name);
  double us = -1;
  if (it != Floors().end() && g_session) {
    const Floor& floor = it->second;
    if (!g_session_thread.Run(
            [&] {
              const auto t0 = std::chrono::steady_clock::now();
              floor(*g_session);
              us = MicrosecondsSince(t0);
              return true;
            },
            60000)) {
      us = -1;
    }
  }
  return Napi::Number::New(info.Env(), us);
}

// hop() -> a promise resolved, on the main thread, by a work item that ran
// nothing on a worker thread: the round trip every request pays.
class NothingWorker final : public Napi::AsyncWorker {
 public:
  explicit NothingWorker(Napi::Env env) : Napi::AsyncWorker(env), deferred_(env) {}
  void Execute() override {}
  void OnOK() override { (void)deferred_.Resolve(Env().Undefined()); }
  Napi::Promise Promise() const { return deferred_.Promise(); }

 private:
  Napi::Promise::Deferred deferred_;
};

Napi::Value Hop(const Napi::CallbackInfo& info) {
  auto* worker = new NothingWorker(info.Env());
  Napi::Promise promise = worker->Promise();
  worker->Queue();
  return promise;
}

// One WMI session opened and closed on a worker thread, as every request
// does: a promise of its µs.
class SessionWorker final : public Napi::AsyncWorker {
 public:
  explicit SessionWorker(Napi::Env env) : Napi::AsyncWorker(env), deferred_(env) {}
  void Execute() override {
    const auto t0 = std::chrono::steady_clock::now();
    { WmiSession session; }
    us_ = MicrosecondsSince(t0);
  }
  void OnOK() override { (void)deferred_.Resolve(Napi::Number::New(Env(), us_)); }
  Napi::Promise Promise() const { return deferred_.Promise(); }

 private:
  Napi::Promise::Deferred deferred_;
  double us_ = 0;
};

Napi::Value SessionOnWorker(const Napi::CallbackInfo& info) {
  auto* worker = new SessionWorker(info.Env());
  Napi::Promise promise = worker->Promise();
  worker->Queue();
  return promise;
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

}  // namespace

Napi::Object BenchFloors(Napi::Env env) {
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("openSession", Napi::Function::New(env, OpenSession, "openSession"));
  (void)o.Set("closeSession", Napi::Function::New(env, CloseSession, "closeSession"));
  (void)o.Set("sessionFloor", Napi::Function::New(env, SessionFloor, "sessionFloor"));
  (void)o.Set("hop", Napi::Function::New(env, Hop, "hop"));
  (void)o.Set("sessionOnWorker", Napi::Function::New(env, SessionOnWorker, "sessionOnWorker"));
  (void)o.Set("snapshotWalks", Napi::Function::New(env, SnapshotWalks, "snapshotWalks"));
  (void)o.Set("walksHere", Napi::Function::New(env, WalksHere, "walksHere"));
  return o;
}

}  // namespace qv::testhelper
