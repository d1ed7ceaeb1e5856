#include "sysinfo/displays.h"

#include "core/text.h"

namespace qv::sysinfo {

std::vector<DisplayDevice> CollectDisplayDevices(DisplaySource& source) {
  std::vector<DisplayDevice> out;
  const size_t monitors = source.MonitorCount();
  for (size_t m = 0; m < monitors; ++m) {
    MonitorInfo info;
    if (!source.Info(m, info)) continue;
    const std::optional<uint32_t> dpi = source.EffectiveDpiX(m);
    const double scale = dpi ? ScaleFromDpi(*dpi) : 1.0;
    DisplayDeviceInfo device;
    for (uint32_t number = 0; source.Device(info.device_name, number, device); ++number) {
      DisplayDevice record;
      record.primary = info.primary;
      record.active = device.active;
      record.device_id = core::Utf16ToUtf8(device.device_id);
      if (const std::optional<DisplayMode> mode = source.CurrentMode(info.device_name)) {
        record.pels_height = mode->pels_height;
        record.pels_width = mode->pels_width;
      }
      record.scale_factor = scale;
      out.push_back(std::move(record));
    }
  }
  return out;
}

}  // namespace qv::sysinfo
