// One record per display device of every monitor of the desktop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sysinfo/raw_data.h"

namespace qv::sysinfo {

struct MonitorInfo {
  std::u16string device_name;  // szDevice, e.g. \\.\DISPLAY1
  bool primary = false;
};

struct DisplayMode {
  uint32_t pels_height = 0;
  uint32_t pels_width = 0;
};

struct DisplayDeviceInfo {
  bool active = false;       // DISPLAY_DEVICE_ACTIVE in StateFlags
  std::u16string device_id;  // DeviceID up to its first NUL
};

// The desktop's monitors, as the system reports them, by monitor index.
class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  virtual size_t MonitorCount() = 0;
  virtual bool Info(size_t monitor, MonitorInfo& out) = 0;
  virtual std::optional<uint32_t> EffectiveDpiX(size_t monitor) = 0;
  // Device number n of the monitor's display, or false past the last one.
  virtual bool Device(const std::u16string& device_name, uint32_t number,
                      DisplayDeviceInfo& out) = 0;
  virtual std::optional<DisplayMode> CurrentMode(const std::u16string& device_name) = 0;
};

// A monitor whose information cannot be read contributes nothing; without
// its DPI the scale is 1, without its mode the resolution is 0 by 0. Every
// record of one monitor carries the monitor's flags, mode and scale.
std::vector<DisplayDevice> CollectDisplayDevices(DisplaySource& source);

}  // namespace qv::sysinfo
