#include "sysinfo/wifi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace qv::sysinfo {
namespace {

class FakeWlan : public WlanSource {
 public:
  bool open = true;
  bool list = true;
  std::vector<WlanInterface> interfaces;
  std::map<size_t, WlanAssociation> connections;  // by interface index; missing = query fails
  std::vector<size_t> queried;

  bool Open() override { return open; }
  bool Interfaces(std::vector<WlanInterface>& out) override {
    if (!list) return false;
    out = interfaces;
    return true;
  }
  bool CurrentConnection(size_t index, WlanAssociation& out) override {
    queried.push_back(index);
    auto it = connections.find(index);
    if (it == connections.end()) return false;
    out = it->second;
    return true;
  }
};

WlanAssociation Association(const std::string& ssid, uint32_t length, uint32_t auth) {
  WlanAssociation a;
  std::memcpy(a.ssid.data(), ssid.data(), ssid.size() < 32 ? ssid.size() : 32);
  a.ssid_length = length;
  a.bssid = {0x02, 0xfc, 0x00, 0x00, 0x00, 0xff};
  a.auth_algorithm = auth;
  return a;
}

TEST(CollectWifiConnections, OnlyConnectedInterfacesWithAReadableConnection) {
  FakeWlan wlan;
  // not ready, connected, ad hoc, disconnecting, disconnected, associating, discovering,
  // authenticating
  for (uint32_t state : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
    wlan.interfaces.push_back(
        {u"{0000000" + std::u16string(1, u'0' + state) + u"-0000-0000-0000-000000000000}", state});
    wlan.connections[state] = Association("net", 3, 7);
  }
  wlan.interfaces.push_back({u"{00000009-0000-0000-0000-000000000000}", 1});  // its query fails
  const auto out = CollectWifiConnections(wlan);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, std::optional<std::string>("{00000001-0000-0000-0000-000000000000}"));
  EXPECT_EQ(out[0].ssid, std::optional<std::string>("net"));
  EXPECT_EQ(out[0].security, 7);  // DOT11_AUTH_ALGO_RSNA_PSK
  EXPECT_EQ(out[0].bssid, (std::array<uint8_t, 6>{0x02, 0xfc, 0x00, 0x00, 0x00, 0xff}));
  EXPECT_EQ(wlan.queried, (std::vector<size_t>{1, 8}));
}

TEST(CollectWifiConnections, SsidBytesAlgorithmsAndUnformattedGuids) {
  FakeWlan wlan;
  wlan.interfaces = {{u"{A}", 1}, {std::nullopt, 1}, {u"{C}", 1}};
  wlan.connections[0] = Association(std::string(32, 'x'), 32, 1);  // open, full-length SSID
  wlan.connections[1] = Association(std::string("ho\0me", 5), 5, 0x80000001u);  // vendor algorithm
  wlan.connections[2] = Association("", 0, 4);
  const auto out = CollectWifiConnections(wlan);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].ssid, std::optional<std::string>(std::string(32, 'x')));
  EXPECT_EQ(out[0].security, 1);
  EXPECT_FALSE(out[1].id);
  EXPECT_EQ(out[1].ssid, std::optional<std::string>(std::string("ho\0me", 5)));
  EXPECT_EQ(out[1].security, -2147483647);
  EXPECT_EQ(out[2].ssid, std::optional<std::string>(""));
}

TEST(CollectWifiConnections, NoServiceOrNoListGivesNothing) {
  FakeWlan closed;
  closed.open = false;
  closed.interfaces = {{u"{A}", 1}};
  closed.connections[0] = Association("x", 1, 1);
  EXPECT_TRUE(CollectWifiConnections(closed).empty());
  FakeWlan unlisted;
  unlisted.list = false;
  EXPECT_TRUE(CollectWifiConnections(unlisted).empty());
}

}  // namespace
}  // namespace qv::sysinfo
