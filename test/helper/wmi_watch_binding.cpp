#include "test/helper/wmi_watch_binding.h"

#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>
#include <wbemidl.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qv::testhelper {
namespace {

// Method-table slots (IUnknown's three come first in each).
constexpr size_t kConnectServerSlot = 3;  // IWbemLocator
constexpr size_t kExecQuerySlot = 20;     // IWbemServices
constexpr size_t kNextSlot = 4;           // IEnumWbemClassObject

struct ThreadTally {
  uint32_t sessions = 0;  // locators created
  uint32_t objects = 0;   // result objects handed out by Next
  // ConnectServer calls by the namespace asked for, upper-cased, whatever
  // their result.
  std::map<std::string, uint32_t> connects;
  std::map<std::string, uint32_t> queries;  // ExecQuery calls by namespace
  // The add-on's CoInitializeEx calls that entered an apartment (S_OK) and
  // those that found the thread in one already (S_FALSE).
  uint32_t apartments = 0;
  uint32_t rejoined = 0;
};

// A namespace path as ASCII, upper-cased: "root\cimv2" and "ROOT\CIMV2" are one.
std::string NamespaceKey(BSTR resource) {
  std::string key;
  for (const wchar_t* c = resource; c != nullptr && *c != L'\0'; ++c)
    key.push_back(*c < 0x80 ? static_cast<char>(::toupper(static_cast<int>(*c))) : '?');
  return key;
}

std::mutex g_mutex;
std::map<DWORD, ThreadTally> g_tally;
std::map<IWbemServices*, std::string> g_namespace_of;  // each connection made, its namespace
DWORD g_installer = 0;
uint32_t g_hold = 0;             // sessions still to hold, under g_mutex
bool g_hold_in_connect = false;  // hold them inside their first connect, not after the locator
std::vector<DWORD> g_order;      // the thread of each session, in opening order
// The result objects of each session, in opening order, and the session each
// thread opened last: a session's thread may have the id of an earlier one's.
std::vector<uint32_t> g_session_objects;
std::map<DWORD, size_t> g_current_session;
std::atomic<uint32_t> g_held{0};
HANDLE g_release = nullptr;  // manual-reset: set while nothing is to be held

using CoCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
using ConnectServerFn = HRESULT(STDMETHODCALLTYPE*)(IWbemLocator*, BSTR, BSTR, BSTR, BSTR, long,
                                                    BSTR, IWbemContext*, IWbemServices**);
using ExecQueryFn = HRESULT(STDMETHODCALLTYPE*)(IWbemServices*, BSTR, BSTR, long, IWbemContext*,
                                                IEnumWbemClassObject**);
using NextFn = HRESULT(STDMETHODCALLTYPE*)(IEnumWbemClassObject*, long, ULONG, IWbemClassObject**,
                                           ULONG*);

CoCreateInstanceFn g_real_create = nullptr;
CoInitializeExFn g_real_initialize = nullptr;
ConnectServerFn g_real_connect = nullptr;
ExecQueryFn g_real_exec = nullptr;
NextFn g_real_next = nullptr;

// Replaces one pointer-sized slot of read-only memory.
void* Swap(void** slot, void* with) {
  DWORD old = 0;
  if (!::VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old)) return nullptr;
  void* was = *slot;
  *slot = with;
  ::VirtualProtect(slot, sizeof(void*), old, &old);
  return was;
}

// Points the object's method-table slot at `hook` once; the real method is
// kept in `real`. Method tables are per class, so every object of the class
// is seen from then on.
template <typename Fn>
void HookSlot(void* object, size_t slot, Fn hook, Fn& real) {
  void** table = *static_cast<void***>(object);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (table[slot] == reinterpret_cast<void*>(hook)) return;
  void* was = Swap(&table[slot], reinterpret_cast<void*>(hook));
  if (was != nullptr && real == nullptr) real = reinterpret_cast<Fn>(was);
}

// Waits until hold(0); bounded, so that a test that forgets to release
// cannot hang.
void HoldHere() {
  ++g_held;
  (void)::WaitForSingleObject(g_release, 60000);
  --g_held;
}

HRESULT STDMETHODCALLTYPE HookedNext(IEnumWbemClassObject* self, long timeout, ULONG count,
                                     IWbemClassObject** objects, ULONG* returned) {
  const HRESULT hr = g_real_next(self, timeout, count, objects, returned);
  if (SUCCEEDED(hr) && returned != nullptr && *returned > 0) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_tally[::GetCurrentThreadId()].objects += *returned;
    const auto it = g_current_session.find(::GetCurrentThreadId());
    if (it != g_current_session.end()) g_session_objects[it->second] += *returned;
  }
  return hr;
}

HRESULT STDMETHODCALLTYPE HookedExecQuery(IWbemServices* self, BSTR language, BSTR query,
                                          long flags, IWbemContext* context,
                                          IEnumWbemClassObject** out) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_namespace_of.find(self);
    ++g_tally[::GetCurrentThreadId()].queries[it == g_namespace_of.end() ? "?" : it->second];
  }
  const HRESULT hr = g_real_exec(self, language, query, flags, context, out);
  if (SUCCEEDED(hr) && out != nullptr && *out != nullptr)
    HookSlot(*out, kNextSlot, &HookedNext, g_real_next);
  return hr;
}

HRESULT STDMETHODCALLTYPE HookedConnectServer(IWbemLocator* self, BSTR resource, BSTR user,
                                              BSTR password, BSTR locale, long flags,
                                              BSTR authority, IWbemContext* context,
                                              IWbemServices** out) {
  bool hold = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_tally[::GetCurrentThreadId()].connects[NamespaceKey(resource)];
    if (g_hold > 0 && g_hold_in_connect && ::GetCurrentThreadId() != g_installer) {
      --g_hold;
      hold = true;
    }
  }
  // Held here, the session is inside WMI's connect, as a connect the system
  // holds would be.
  if (hold) HoldHere();
  const HRESULT hr =
      g_real_connect(self, resource, user, password, locale, flags, authority, context, out);
  if (SUCCEEDED(hr) && out != nullptr && *out != nullptr) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_namespace_of[*out] = NamespaceKey(resource);
    }
    HookSlot(*out, kExecQuerySlot, &HookedExecQuery, g_real_exec);
  }
  return hr;
}

HRESULT WINAPI HookedCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                                      LPVOID* out) {
  const HRESULT hr = g_real_create(clsid, outer, context, iid, out);
  if (FAILED(hr) || out == nullptr || *out == nullptr || !::IsEqualCLSID(clsid, CLSID_WbemLocator))
    return hr;
  HookSlot(*out, kConnectServerSlot, &HookedConnectServer, g_real_connect);
  bool hold = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_tally[::GetCurrentThreadId()].sessions;
    g_order.push_back(::GetCurrentThreadId());
    g_current_session[::GetCurrentThreadId()] = g_session_objects.size();
    g_session_objects.push_back(0);
    if (g_hold > 0 && !g_hold_in_connect && ::GetCurrentThreadId() != g_installer) {
      --g_hold;
      hold = true;
    }
  }
  // Held here, the session has its turn and its locator and has not yet
  // connected.
  if (hold) HoldHere();
  return hr;
}

HRESULT WINAPI HookedCoInitializeEx(LPVOID reserved, DWORD model) {
  const HRESULT hr = g_real_initialize(reserved, model);
  std::lock_guard<std::mutex> lock(g_mutex);
  ThreadTally& tally = g_tally[::GetCurrentThreadId()];
  if (hr == S_OK) ++tally.apartments;
  if (hr == S_FALSE) ++tally.rejoined;
  return hr;
}

// The import-table slot through which `module` calls `dll`!`name`.
void** ImportSlot(HMODULE module, const char* dll, const char* name) {
  auto* base = reinterpret_cast<uint8_t*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return nullptr;
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       imp->Name != 0; ++imp) {
    if (::lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), name) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

// install(modulePath) -> whether the add-on loaded from that path is watched.
Napi::Value Install(const Napi::CallbackInfo& info) {
  const std::u16string path = info[0].As<Napi::String>().Utf16Value();
  HMODULE module = ::GetModuleHandleW(reinterpret_cast<const wchar_t*>(path.c_str()));
  if (module == nullptr) return Napi::Boolean::New(info.Env(), false);
  if (g_release == nullptr) g_release = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
  g_installer = ::GetCurrentThreadId();
  void** slot = ImportSlot(module, "ole32.dll", "CoCreateInstance");
  if (slot == nullptr) return Napi::Boolean::New(info.Env(), false);
  if (*slot != reinterpret_cast<void*>(&HookedCoCreateInstance)) {
    void* was = Swap(slot, reinterpret_cast<void*>(&HookedCoCreateInstance));
    if (was == nullptr) return Napi::Boolean::New(info.Env(), false);
    if (g_real_create == nullptr) g_real_create = reinterpret_cast<CoCreateInstanceFn>(was);
  }
  void** init = ImportSlot(module, "ole32.dll", "CoInitializeEx");
  if (init == nullptr) return Napi::Boolean::New(info.Env(), false);
  if (*init != reinterpret_cast<void*>(&HookedCoInitializeEx)) {
    void* was = Swap(init, reinterpret_cast<void*>(&HookedCoInitializeEx));
    if (was == nullptr) return Napi::Boolean::New(info.Env(), false);
    if (g_real_initialize == nullptr) g_real_initialize = reinterpret_cast<CoInitializeExFn>(was);
  }
  return Napi::Boolean::New(info.Env(), true);
}

// tally() -> { [threadId]: { sessions, objects, apartments, rejoined,
// connects: { [namespace]: n }, queries: { [namespace]: n } } } since the
// start; namespaces upper-cased, as "ROOT\\CIMV2".
Napi::Value Tally(const Napi::CallbackInfo& info) {
  Napi::Object out = Napi::Object::New(info.Env());
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const auto& [thread, tally] : g_tally) {
    Napi::Object entry = Napi::Object::New(info.Env());
    (void)entry.Set("sessions", Napi::Number::New(info.Env(), tally.sessions));
    (void)entry.Set("objects", Napi::Number::New(info.Env(), tally.objects));
    (void)entry.Set("apartments", Napi::Number::New(info.Env(), tally.apartments));
    (void)entry.Set("rejoined", Napi::Number::New(info.Env(), tally.rejoined));
    Napi::Object connects = Napi::Object::New(info.Env());
    for (const auto& [ns, n] : tally.connects)
      (void)connects.Set(ns, Napi::Number::New(info.Env(), n));
    (void)entry.Set("connects", connects);
    Napi::Object queries = Napi::Object::New(info.Env());
    for (const auto& [ns, n] : tally.queries)
      (void)queries.Set(ns, Napi::Number::New(info.Env(), n));
    (void)entry.Set("queries", queries);
    (void)out.Set(std::to_string(thread), entry);
  }
  return out;
}

Napi::Value ThreadId(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), ::GetCurrentThreadId());
}

// hold(n[, where]): the next n sessions of threads other than the
// installer's wait, after creating their locator (where 'locator', the
// default) or inside their first connect ('connect'), until hold(0), which
// releases every one.
void Hold(const Napi::CallbackInfo& info) {
  const uint32_t count = info[0].As<Napi::Number>().Uint32Value();
  if (g_release == nullptr) return;
  const bool in_connect = info.Length() > 1 && info[1].IsString() &&
                          info[1].As<Napi::String>().Utf8Value() == "connect";
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hold = count;
  if (count > 0) g_hold_in_connect = in_connect;
  if (count > 0) {
    ::ResetEvent(g_release);
  } else {
    ::SetEvent(g_release);
  }
}

// order() -> the thread id of every session, in the order they opened.
Napi::Value Order(const Napi::CallbackInfo& info) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Napi::Array out = Napi::Array::New(info.Env(), g_order.size());
  for (uint32_t i = 0; i < g_order.size(); ++i)
    (void)out.Set(i, Napi::Number::New(info.Env(), g_order[i]));
  return out;
}

// sessions() -> [{ thread, objects }] of every session, in the order they
// opened: the thread of its locator and the result objects it was given.
Napi::Value Sessions(const Napi::CallbackInfo& info) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Napi::Array out = Napi::Array::New(info.Env(), g_order.size());
  for (uint32_t i = 0; i < g_order.size(); ++i) {
    Napi::Object o = Napi::Object::New(info.Env());
    (void)o.Set("thread", Napi::Number::New(info.Env(), g_order[i]));
    (void)o.Set("objects", Napi::Number::New(info.Env(), g_session_objects[i]));
    (void)out.Set(i, o);
  }
  return out;
}

// held() -> how many sessions wait in hold now.
Napi::Value Held(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), g_held.load());
}

// threadNames() -> the description of every thread of this process that has
// one (GetThreadDescription, looked up at run time), with its id.
Napi::Value ThreadNames(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Array out = Napi::Array::New(env);
  using GetThreadDescriptionFn = HRESULT WINAPI(HANDLE, PWSTR*);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto* describe = kernel ? reinterpret_cast<GetThreadDescriptionFn*>(reinterpret_cast<void*>(
                                ::GetProcAddress(kernel, "GetThreadDescription")))
                          : nullptr;
  if (describe == nullptr) return env.Null();
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return env.Null();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  uint32_t n = 0;
  for (BOOL more = ::Thread32First(snapshot, &entry); more;
       more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != ::GetCurrentProcessId()) continue;
    HANDLE thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    PWSTR name = nullptr;
    if (SUCCEEDED(describe(thread, &name)) && name != nullptr) {
      if (name[0] != L'\0') {
        Napi::Object o = Napi::Object::New(env);
        (void)o.Set("thread", Napi::Number::New(env, entry.th32ThreadID));
        (void)o.Set("name", Napi::String::New(env, reinterpret_cast<const char16_t*>(name)));
        (void)out.Set(n++, o);
      }
      ::LocalFree(name);
    }
    ::CloseHandle(thread);
    entry.dwSize = sizeof entry;
  }
  ::CloseHandle(snapshot);
  return out;
}

}  // namespace

uint32_t WmiSessionsOpened() {
  std::lock_guard<std::mutex> lock(g_mutex);
  uint32_t sessions = 0;
  for (const auto& [thread, tally] : g_tally) sessions += tally.sessions;
  return sessions;
}

Napi::Object WmiWatch(Napi::Env env) {
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("install", Napi::Function::New(env, Install, "install"));
  (void)o.Set("tally", Napi::Function::New(env, Tally, "tally"));
  (void)o.Set("threadId", Napi::Function::New(env, ThreadId, "threadId"));
  (void)o.Set("hold", Napi::Function::New(env, Hold, "hold"));
  (void)o.Set("held", Napi::Function::New(env, Held, "held"));
  (void)o.Set("order", Napi::Function::New(env, Order, "order"));
  (void)o.Set("sessions", Napi::Function::New(env, Sessions, "sessions"));
  (void)o.Set("threadNames", Napi::Function::New(env, ThreadNames, "threadNames"));
  return o;
}

}  // namespace qv::testhelper
