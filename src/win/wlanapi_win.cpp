#include "win/wlanapi_win.h"

#include "win/owners.h"
#include "win/runtime_module.h"

namespace qv::win {

const WlanApi& Wlan() {
  static const WlanApi api = [] {
    const RuntimeModule wlanapi = System32Module(L"wlanapi.dll");
    const WlanApi resolved{QV_RUNTIME_FUNCTION(wlanapi, WlanOpenHandle),
                           QV_RUNTIME_FUNCTION(wlanapi, WlanCloseHandle),
                           QV_RUNTIME_FUNCTION(wlanapi, WlanEnumInterfaces),
                           QV_RUNTIME_FUNCTION(wlanapi, WlanQueryInterface),
                           QV_RUNTIME_FUNCTION(wlanapi, WlanFreeMemory)};
    return resolved.available() ? resolved : WlanApi{};
  }();
  return api;
}

// The WLAN owners' close functions: an owner holds a value only after the
// table resolved, so its entries are there.
namespace detail {
void close_wlan_handle(HANDLE h) noexcept {
  if (auto* close = Wlan().close) close(h, nullptr);
}
void free_wlan_memory(void* p) noexcept {
  if (auto* free_memory = Wlan().free_memory) free_memory(p);
}
}  // namespace detail

}  // namespace qv::win
