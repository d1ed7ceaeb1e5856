// The native results of the raw-data requests, made on the request thread
// and read once on the requesting thread by their converters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wmi/wmi_value.h"

namespace qv::system {
class RegistryApi;
}

namespace qv::sysinfo {

struct CpuRawData {
  std::optional<std::string> brand;
  wmi::WmiRow processor;
};

struct OsRawData {
  wmi::WmiRow os;
};

struct SystemRawData {
  wmi::WmiRow product;
  wmi::WmiRow firmware;
};

struct RowsRawData {
  std::vector<wmi::WmiRow> rows;
};

struct BatteryRawData {
  wmi::WmiRow battery;
};

struct DisplayDevice {
  bool primary = false;
  bool active = false;
  std::optional<std::string> device_id;
  uint32_t pels_height = 0;
  uint32_t pels_width = 0;
  double scale_factor = 1.0;
};

struct GraphicsRawData {
  std::vector<wmi::WmiRow> monitor_connection;
  std::vector<wmi::WmiRow> monitor_basic_display;
  std::vector<DisplayDevice> displays;
};

struct WifiConnection {
  std::optional<std::string> id;
  std::optional<std::string> ssid;
  std::array<uint8_t, 6> bssid{};
  int32_t security = 0;
};

struct WifiRawData {
  std::vector<WifiConnection> connections;
  std::vector<wmi::WmiRow> adapters;
};

struct RegistryRawData {
  std::optional<bool> load_app_init;
  std::optional<bool> secure_boot;
  std::optional<std::u16string> app_init_list;
};

// The scale of a monitor from its effective horizontal DPI (96 is 100 %).
inline double ScaleFromDpi(uint32_t dpi_x) { return static_cast<double>(dpi_x) / 96.0; }

// The SSID bytes of an association: the reported length, at most the 32
// bytes an SSID can hold.
std::string SsidBytes(const uint8_t* ssid, uint32_t length);

// The registry values the registry request reads.
RegistryRawData CollectRegistry(system::RegistryApi& api);

}  // namespace qv::sysinfo
