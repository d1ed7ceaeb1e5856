#include "sysinfo/displays.h"

#include <gtest/gtest.h>

#include <map>

namespace qv::sysinfo {
namespace {

struct FakeMonitor {
  bool readable = true;
  bool primary = false;
  std::optional<uint32_t> dpi;
  std::vector<DisplayDeviceInfo> devices;
  std::optional<DisplayMode> mode;
};

class FakeDisplays : public DisplaySource {
 public:
  std::vector<FakeMonitor> monitors;
  size_t MonitorCount() override { return monitors.size(); }
  bool Info(size_t m, MonitorInfo& out) override {
    if (!monitors[m].readable) return false;
    out.device_name = u"\\\\.\\DISPLAY" + std::u16string(1, u'1' + m);
    out.primary = monitors[m].primary;
    return true;
  }
  std::optional<uint32_t> EffectiveDpiX(size_t m) override { return monitors[m].dpi; }
  bool Device(const std::u16string& name, uint32_t n, DisplayDeviceInfo& out) override {
    const FakeMonitor& m = monitors[name.back() - u'1'];
    if (n >= m.devices.size()) return false;
    out = m.devices[n];
    return true;
  }
  std::optional<DisplayMode> CurrentMode(const std::u16string& name) override {
    return monitors[name.back() - u'1'].mode;
  }
};

TEST(CollectDisplayDevices, EveryDeviceOfEveryReadableMonitor) {
  FakeDisplays d;
  d.monitors = {
      {true,
       true,
       144u,
       {{true, u"MONITOR\\A\\0000"}, {false, u"MONITOR\\B\\0001"}},
       DisplayMode{1080, 1920}},
      {false, false, 96u, {{true, u"MONITOR\\skipped"}}, DisplayMode{1, 1}},
      {true, false, std::nullopt, {{true, u"MONITOR\\\u00c9cran"}}, std::nullopt},
      {true, false, 120u, {}, DisplayMode{768, 1024}},  // no device: no record
  };
  const auto out = CollectDisplayDevices(d);
  ASSERT_EQ(out.size(), 3u);
  // Two devices of one monitor share its flags, mode and scale.
  for (int i : {0, 1}) {
    EXPECT_TRUE(out[i].primary);
    EXPECT_EQ(out[i].pels_height, 1080u);
    EXPECT_EQ(out[i].pels_width, 1920u);
    EXPECT_EQ(out[i].scale_factor, 1.5);
  }
  EXPECT_TRUE(out[0].active);
  EXPECT_FALSE(out[1].active);
  EXPECT_EQ(out[0].device_id, std::optional<std::string>("MONITOR\\A\\0000"));
  EXPECT_EQ(out[1].device_id, std::optional<std::string>("MONITOR\\B\\0001"));
  // Neither DPI nor mode: scale 1, resolution 0 by 0.
  EXPECT_FALSE(out[2].primary);
  EXPECT_EQ(out[2].scale_factor, 1.0);
  EXPECT_EQ(out[2].pels_height, 0u);
  EXPECT_EQ(out[2].pels_width, 0u);
  EXPECT_EQ(out[2].device_id, std::optional<std::string>("MONITOR\\\xc3\x89"
                                                         "cran"));
}

TEST(CollectDisplayDevices, NoMonitorsNoRecords) {
  FakeDisplays d;
  EXPECT_TRUE(CollectDisplayDevices(d).empty());
}

}  // namespace
}  // namespace qv::sysinfo
