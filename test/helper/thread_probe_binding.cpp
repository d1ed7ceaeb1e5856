#include "test/helper/thread_probe_binding.h"
#include "test/helper/functions.h"

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "win/owners.h"

namespace qv::testhelper {
namespace {

using GetThreadDescriptionFn = HRESULT WINAPI(HANDLE, PWSTR*);

GetThreadDescriptionFn* GetDescription() {
  static auto* const fn = reinterpret_cast<GetThreadDescriptionFn*>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  return fn;
}

std::wstring ThreadName(DWORD id) {
  GetThreadDescriptionFn* get = GetDescription();
  qv::win::unique_handle thread(::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id));
  PWSTR name = nullptr;
  if (get == nullptr || !thread || FAILED(get(thread.get(), &name)) || name == nullptr) return {};
  qv::win::unique_hlocal_string owned(name);
  return name;
}

std::wstring Wide(const std::string& utf8) {
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// canName() -> whether this system names threads at all.
Napi::Value CanName(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), GetDescription() != nullptr);
}

// The id of a thread of this process with that name, 0 for none.
DWORD FindThread(const std::wstring& wanted) {
  qv::win::unique_hfile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  if (snapshot && ::Thread32First(snapshot.get(), &entry)) {
    do {
      if (entry.th32OwnerProcessID == ::GetCurrentProcessId() &&
          ThreadName(entry.th32ThreadID) == wanted) {
        return entry.th32ThreadID;
      }
      entry.dwSize = sizeof(entry);
    } while (::Thread32Next(snapshot.get(), &entry));
  }
  return 0;
}

// find(name) -> the id of a thread of this process with that name, 0 for none.
Napi::Value Find(const Napi::CallbackInfo& info) {
  const DWORD found = FindThread(Wide(info[0].As<Napi::String>().Utf8Value()));
  return Napi::Number::New(info.Env(), found);
}

struct TeardownSearch {
  std::string name;
};

void SearchAtTeardown(void* arg) {
  std::unique_ptr<TeardownSearch> search(static_cast<TeardownSearch*>(arg));
  const std::string line =
      search->name + " after teardown: " + std::to_string(FindThread(Wide(search->name))) + "\n";
  DWORD written = 0;
  (void)::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
                    &written, nullptr);
}

// findAtTeardown(name) -> true when set: at this environment's teardown,
// after the cleanup hooks added later than this call (they run in reverse
// order), writes "<name> after teardown: <id>" to standard output, 0 when no
// thread of that name is left.
Napi::Value FindAtTeardown(const Napi::CallbackInfo& info) {
  auto search = std::make_unique<TeardownSearch>();
  search->name = info[0].As<Napi::String>().Utf8Value();
  const bool added =
      napi_add_env_cleanup_hook(info.Env(), SearchAtTeardown, search.get()) == napi_ok;
  if (added) (void)search.release();
  return Napi::Boolean::New(info.Env(), added);
}

bool Suspend(DWORD id) {
  qv::win::unique_handle thread(::OpenThread(THREAD_SUSPEND_RESUME, FALSE, id));
  return thread && ::SuspendThread(thread.get()) != static_cast<DWORD>(-1);
}

bool Resume(DWORD id) {
  qv::win::unique_handle thread(::OpenThread(THREAD_SUSPEND_RESUME, FALSE, id));
  return thread && ::ResumeThread(thread.get()) != static_cast<DWORD>(-1);
}

Napi::Value SuspendExport(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), Suspend(info[0].As<Napi::Number>().Uint32Value()));
}

Napi::Value ResumeExport(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), Resume(info[0].As<Napi::Number>().Uint32Value()));
}

// The one pending timed resume: a thread of the helper's own, so that the
// script thread may block on the suspended thread meanwhile. Never
// destroyed: a host that exits before waitResumed() is not ended for it.
std::thread& Resumer() {
  static auto* resumer = new std::thread();
  return *resumer;
}

void JoinResumer() {
  if (Resumer().joinable()) Resumer().join();
}

// suspendFor(id, ms) -> true when suspended; resumed ms later whatever the
// script thread is doing.
Napi::Value SuspendFor(const Napi::CallbackInfo& info) {
  const DWORD id = info[0].As<Napi::Number>().Uint32Value();
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(info[1].As<Napi::Number>().Uint32Value());
  JoinResumer();
  if (!Suspend(id)) return Napi::Boolean::New(info.Env(), false);
  Resumer() = std::thread([id, until] {
    std::this_thread::sleep_until(until);
    (void)Resume(id);
  });
  return Napi::Boolean::New(info.Env(), true);
}

// waitResumed() -> blocks until the pending timed resume has happened.
void WaitResumed(const Napi::CallbackInfo&) { JoinResumer(); }

// creationTime() -> the calling thread's creation time in milliseconds since
// 1601 (GetThreadTimes), or null when it cannot be read.
Napi::Value CreationTime(const Napi::CallbackInfo& info) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user))
    return info.Env().Null();
  const uint64_t ticks =
      (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return Napi::Number::New(info.Env(), static_cast<double>(ticks / 10000));
}

}  // namespace

Napi::Object ThreadProbe(Napi::Env env) {
  return Functions(env)
      .Add("canName", CanName)
      .Add("find", Find)
      .Add("findAtTeardown", FindAtTeardown)
      .Add("suspend", SuspendExport)
      .Add("resume", ResumeExport)
      .Add("suspendFor", SuspendFor)
      .Add("waitResumed", WaitResumed)
      .Add("creationTime", CreationTime);
}

}  // namespace qv::testhelper
