#include "sysinfo/wlanapi_win.h"

#include <type_traits>

#include "win/owners.h"

namespace qv::sysinfo {

const WlanApi& Wlan() {
  static const WlanApi api = [] {
    // Kept loaded for the process's life: handles and blocks from it may be in
    // use, and a FreeLibrary from static destruction would run inside the
    // loader's detach notification.
    const HMODULE library = ::LoadLibraryExW(L"wlanapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    WlanApi resolved;
    if (!library) return resolved;
    auto resolve = [library](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
          reinterpret_cast<void*>(::GetProcAddress(library, name)));
    };
    resolve(resolved.open, "WlanOpenHandle");
    resolve(resolved.close, "WlanCloseHandle");
    resolve(resolved.enum_interfaces, "WlanEnumInterfaces");
    resolve(resolved.query_interface, "WlanQueryInterface");
    resolve(resolved.free_memory, "WlanFreeMemory");
    if (!resolved.available()) resolved = WlanApi{};
    return resolved;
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
