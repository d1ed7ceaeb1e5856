// The WLAN API, loaded from the system directory when first needed: wlanapi.dll
// is missing on Windows editions without the wireless service (Server without
// its Wireless LAN feature), and a static import would stop the add-on loading.
#pragma once

#include <windows.h>
#include <wlanapi.h>

namespace qv::win {

struct WlanApi {
  decltype(&::WlanOpenHandle) open = nullptr;
  decltype(&::WlanCloseHandle) close = nullptr;
  decltype(&::WlanEnumInterfaces) enum_interfaces = nullptr;
  decltype(&::WlanQueryInterface) query_interface = nullptr;
  decltype(&::WlanFreeMemory) free_memory = nullptr;
  bool available() const noexcept {
    return open && close && enum_interfaces && query_interface && free_memory;
  }
};

// Resolved once; every member is null when the library or one of its
// functions is missing.
const WlanApi& Wlan();

}  // namespace qv::win
