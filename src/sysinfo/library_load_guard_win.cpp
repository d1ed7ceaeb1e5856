#include "sysinfo/library_load_guard_win.h"

#include <windows.h>
#include <winternl.h>

#include <string>

#include "core/monitor.h"
#include "sysinfo/loaded_module_list.h"
#include "win/ntdll_win.h"
#include "win/owners.h"

namespace qv::sysinfo {
namespace {

// Runs under the loader lock: it only copies the name and inserts it (the
// list's lock is never held across a system call, so this cannot wait on a
// thread that waits for the loader).
VOID CALLBACK OnLibraryLoaded(ULONG reason, const win::DllNotificationData* data, void*) {
  if (reason != win::kDllNotificationLoaded || data == nullptr || data->full_dll_name == nullptr ||
      data->full_dll_name->Buffer == nullptr) {
    return;
  }
  const UNICODE_STRING& name = *data->full_dll_name;
  RecordModulePath(
      std::u16string(reinterpret_cast<const char16_t*>(name.Buffer), name.Length / sizeof(WCHAR)));
}

core::Monitor& GuardLock() {
  static core::Monitor lock;
  return lock;
}

win::unique_dll_notification& Registration() {
  static auto* const registration = new win::unique_dll_notification();
  return *registration;
}

}  // namespace

bool StartLibraryLoadGuard() {
  core::Monitor::Guard lock(GuardLock());
  win::unique_dll_notification& registration = Registration();
  if (registration) return true;
  auto* const register_fn = win::NtCalls().LdrRegisterDllNotification;
  if (register_fn == nullptr) return false;
  void* cookie = nullptr;
  if (register_fn(0, OnLibraryLoaded, nullptr, &cookie) < 0 || cookie == nullptr) return false;
  registration.reset(cookie);
  return true;
}

bool LibraryLoadGuardActive() {
  core::Monitor::Guard lock(GuardLock());
  return static_cast<bool>(Registration());
}

}  // namespace qv::sysinfo
