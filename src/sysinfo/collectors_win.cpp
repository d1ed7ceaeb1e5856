#include "sysinfo/collectors_win.h"

#include <windows.h>
#include <psapi.h>
#include <shellscalingapi.h>
#include <wlanapi.h>

#include <cstring>

#include "core/text.h"
#include "sysinfo/cpu_brand.h"
#include "sysinfo/displays.h"
#include "sysinfo/loaded_module_list.h"
#include "sysinfo/queries.h"
#include "sysinfo/wifi.h"
#include "system/processor_win.h"
#include "system/registry_win.h"
#include "win/owners.h"
#include "win/runtime_module.h"
#include "win/wide.h"
#include "win/wlanapi_win.h"
#include "wmi/wmi_session_win.h"

namespace qv::sysinfo {
namespace {

using wmi::WmiSession;

// shcore's GetDpiForMonitor (Windows 8.1 on), looked up at run time.
struct ShcoreFunctions {
  win::RuntimeModule shcore = win::System32Module(L"shcore.dll");
  decltype(&::GetDpiForMonitor) get_dpi_for_monitor = QV_RUNTIME_FUNCTION(shcore, GetDpiForMonitor);
};
decltype(&::GetDpiForMonitor) DpiForMonitor() {
  static const ShcoreFunctions table;
  return table.get_dpi_for_monitor;
}

static_assert(sizeof(MONITORINFOEXW) == 104, "MONITORINFOEXW");
static_assert(sizeof(DISPLAY_DEVICEW) == 840, "DISPLAY_DEVICEW");
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW");

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
  reinterpret_cast<std::vector<HMONITOR>*>(context)->push_back(monitor);
  return TRUE;  // always ask for the next monitor
}

// The desktop's monitors (EnumDisplayMonitors), their display devices and modes.
class SystemDisplays final : public DisplaySource {
 public:
  SystemDisplays() {
    ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors_));
  }
  size_t MonitorCount() override { return monitors_.size(); }
  bool Info(size_t monitor, MonitorInfo& out) override {
    MONITORINFOEXW info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitors_[monitor], &info)) return false;
    out.device_name =
        std::u16string(win::View(info.szDevice, ::wcsnlen(info.szDevice, CCHDEVICENAME)));
    out.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    // A fresh device record, zeroed once for this monitor's devices.
    std::memset(&device_, 0, sizeof device_);
    device_.cb = sizeof device_;
    return true;
  }
  std::optional<uint32_t> EffectiveDpiX(size_t monitor) override {
    UINT dpi_x = 0, dpi_y = 0;
    auto* const dpi = DpiForMonitor();
    if (!dpi || FAILED(dpi(monitors_[monitor], MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)))
      return std::nullopt;
    return dpi_x;
  }
  bool Device(const std::u16string& device_name, uint32_t number, DisplayDeviceInfo& out) override {
    if (!::EnumDisplayDevicesW(win::Wide(device_name), number, &device_, 0)) return false;
    out.active = (device_.StateFlags & DISPLAY_DEVICE_ACTIVE) != 0;
    out.device_id = std::u16string(win::View(device_.DeviceID, ::wcsnlen(device_.DeviceID, 128)));
    return true;
  }
  std::optional<DisplayMode> CurrentMode(const std::u16string& device_name) override {
    DEVMODEW mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmDriverExtra = 0;
    if (!::EnumDisplaySettingsW(win::Wide(device_name), ENUM_CURRENT_SETTINGS, &mode))
      return std::nullopt;
    return DisplayMode{mode.dmPelsHeight, mode.dmPelsWidth};
  }

 private:
  std::vector<HMONITOR> monitors_;
  DISPLAY_DEVICEW device_{};
};

// The WLAN API for one request; the client handle lives as long as the source.
class SystemWlan final : public WlanSource {
 public:
  bool Open() override {
    if (!wlan_.available()) return false;
    DWORD negotiated = 0;
    return wlan_.open(2, nullptr, &negotiated, client_.put()) == ERROR_SUCCESS;
  }
  bool Interfaces(std::vector<WlanInterface>& out) override {
    if (wlan_.enum_interfaces(client_.get(), nullptr, list_.put()) != ERROR_SUCCESS || !list_)
      return false;
    for (DWORD i = 0; i < list_.get()->dwNumberOfItems; ++i) {
      const WLAN_INTERFACE_INFO& item = list_.get()->InterfaceInfo[i];
      WlanInterface entry;
      wchar_t guid[39] = {};
      if (::StringFromGUID2(item.InterfaceGuid, guid, 39) != 0)
        entry.guid_text = std::u16string(win::View(guid));
      entry.state = static_cast<uint32_t>(item.isState);
      out.push_back(std::move(entry));
    }
    return true;
  }
  bool CurrentConnection(size_t index, WlanAssociation& out) override {
    const GUID& id = list_.get()->InterfaceInfo[index].InterfaceGuid;
    DWORD size = 0;
    void* raw = nullptr;
    if (wlan_.query_interface(client_.get(), &id, wlan_intf_opcode_current_connection, nullptr,
                              &size, &raw, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    win::unique_wlan_memory<WLAN_CONNECTION_ATTRIBUTES> block(
        static_cast<WLAN_CONNECTION_ATTRIBUTES*>(raw));
    if (!block) return false;
    const WLAN_ASSOCIATION_ATTRIBUTES& association = block.get()->wlanAssociationAttributes;
    static_assert(sizeof association.dot11Ssid.ucSSID == 32, "SSID field");
    std::memcpy(out.ssid.data(), association.dot11Ssid.ucSSID, out.ssid.size());
    out.ssid_length = association.dot11Ssid.uSSIDLength;
    std::memcpy(out.bssid.data(), association.dot11Bssid, out.bssid.size());
    out.auth_algorithm =
        static_cast<uint32_t>(block.get()->wlanSecurityAttributes.dot11AuthAlgorithm);
    return true;
  }

 private:
  const win::WlanApi& wlan_ = win::Wlan();
  win::unique_wlan_handle client_;
  win::unique_wlan_memory<WLAN_INTERFACE_INFO_LIST> list_;
};

// The current process's modules, as K32EnumProcessModules and
// GetModuleFileNameW report them.
class ProcessModules final : public ModuleSource {
 public:
  bool EnumModules(ModuleHandle* handles, uint32_t bytes, uint32_t* needed) override {
    DWORD needed_bytes = 0;
    const BOOL ok = ::K32EnumProcessModules(
        ::GetCurrentProcess(), reinterpret_cast<HMODULE*>(handles), bytes, &needed_bytes);
    *needed = needed_bytes;
    return ok != FALSE;
  }
  uint32_t ModuleFileName(ModuleHandle module, char16_t* buffer, uint32_t size) override {
    return ::GetModuleFileNameW(static_cast<HMODULE>(module), reinterpret_cast<wchar_t*>(buffer),
                                size);
  }
};
static_assert(sizeof(ModuleHandle) == sizeof(HMODULE), "module handles");

// QueryFirst asks ROOT\CIMV2.
static_assert(kCpuQuery.ns == wmi::WmiNamespace::RootCimv2 &&
                  kOsQuery.ns == wmi::WmiNamespace::RootCimv2 &&
                  kProductQuery.ns == wmi::WmiNamespace::RootCimv2 &&
                  kFirmwareQuery.ns == wmi::WmiNamespace::RootCimv2 &&
                  kBatteryQuery.ns == wmi::WmiNamespace::RootCimv2,
              "first-row queries go to ROOT\\CIMV2");

// A request of one query, in a session of its own: all its rows, or the
// first row into the request's one field.
RowsRawData AllRowsOf(const RawDataQuery& query) {
  WmiSession session(wmi::TurnClaim::kRequest);
  return {session.Query(query.ns, query.wql)};
}
template <typename Data>
Data FirstRowOf(const RawDataQuery& query) {
  WmiSession session(wmi::TurnClaim::kRequest);
  return {session.QueryFirst(query.wql)};
}

}  // namespace

CpuRawData CollectCpu() {
  WmiSession session(wmi::TurnClaim::kRequest);
  CpuRawData data;
  data.brand = ProcessorBrand(system::SystemProcessorIdentification());
  data.processor = session.QueryFirst(kCpuQuery.wql);
  return data;
}

OsRawData CollectOs() { return FirstRowOf<OsRawData>(kOsQuery); }

SystemRawData CollectSystem() {
  WmiSession session(wmi::TurnClaim::kRequest);
  SystemRawData data;
  data.product = session.QueryFirst(kProductQuery.wql);
  data.firmware = session.QueryFirst(kFirmwareQuery.wql);
  return data;
}

RowsRawData CollectProcesses() { return AllRowsOf(kProcessesQuery); }

GraphicsRawData CollectGraphics() {
  WmiSession session(wmi::TurnClaim::kRequest);
  GraphicsRawData data;
  data.monitor_connection = session.Query(kMonitorConnectionQuery.ns, kMonitorConnectionQuery.wql);
  data.monitor_basic_display =
      session.Query(kMonitorBasicDisplayQuery.ns, kMonitorBasicDisplayQuery.wql);
  SystemDisplays displays;
  data.displays = CollectDisplayDevices(displays);
  return data;
}

RowsRawData CollectFsSize() { return AllRowsOf(kFsSizeQuery); }

BatteryRawData CollectBattery() { return FirstRowOf<BatteryRawData>(kBatteryQuery); }

WifiRawData CollectWifi() {
  WmiSession session(wmi::TurnClaim::kRequest);
  WifiRawData data;
  SystemWlan wlan;
  data.connections = CollectWifiConnections(wlan);
  data.adapters = session.Query(kNetworkAdaptersQuery.ns, kNetworkAdaptersQuery.wql);
  return data;
}

RegistryRawData CollectRegistry() { return CollectRegistry(system::SystemRegistry()); }

void CollectLoadedModules() {
  ProcessModules modules;
  (void)RecordLoadedModules(modules, LoadedModuleList::Instance());
}

}  // namespace qv::sysinfo
