#include "sysinfo/wlanapi_win.h"

#include "win/owners.h"
#include "win/runtime_module.h"

namespace qv::sysinfo {

const WlanApi& Wlan() {
  static const WlanApi api = [] {
    const win::RuntimeModule wlanapi = win::System32Module(L"wlanapi.dll");
    const WlanApi resolved{QV_RUNTIME_FUNCTION(wlanapi, WlanOpenHandle),
                           QV_RUNTIME_FUNCTION(wlanapi, WlanCloseHandle),
                           QV_RUNTIME_FUNCTION(wlanapi, WlanEnumInterfaces),
                           QV_RUNTIME_FUNCTION(wlanapi, WlanQueryInterface),
                           QV_RUNTIME_FUNCTION(wlanapi, WlanFreeMemory)};
    return resolved.available() ? resolved : WlanApi{};
  }();
  return api;
}

}  // namespace qv::sysinfo

namespace qv::win::detail {
void close_wlan_handle(HANDLE h) noexcept {
  if (auto* close = sysinfo::Wlan().close) close(h, nullptr);
}
void free_wlan_memory(void* p) noexcept {
  if (auto* free_memory = sysinfo::Wlan().free_memory) free_memory(p);
}
}  // namespace qv::win::detail
