#include "vmdetect/gateway.h"

#include <gtest/gtest.h>

namespace qv::vmdetect {
namespace {

class FakeGateways : public GatewaySource {
 public:
  std::vector<Ipv4Address> gateways;
  std::vector<std::pair<Ipv4Address, HardwareAddress>> rows;  // in table order
  uint32_t gateways_error = 0, neighbours_error = 0;
  std::vector<std::string> calls;

  uint32_t ReadNeighbourTable(NeighbourMap& neighbours) override {
    calls.push_back("neighbours");
    for (const auto& [ip, mac] : rows) neighbours.emplace(ip, mac);
    return neighbours_error;
  }
  uint32_t ReadDefaultGateways(std::vector<Ipv4Address>& out) override {
    calls.push_back("gateways");
    out = gateways;
    return gateways_error;
  }
};

const Ipv4Address kSlirpGateway = {10, 0, 2, 2};

TEST(IdentifyHypervisorGateway, RouterRules) {
  struct Case {
    const char* what;
    Ipv4Address gateway;
    HardwareAddress mac;
    std::string expected;
  };
  const Case cases[] = {
      {"Slirp",
       kSlirpGateway,
       {0x52, 0x55, 0x0a, 0x00, 0x02, 0x02},
       "Slirp | 52:55:0a:00:02:02 | 10.0.2.2"},
      {"Slirp needs the gateway's own bytes",
       kSlirpGateway,
       {0x52, 0x55, 0x0a, 0x00, 0x02, 0x03},
       ""},
      {"VirtualBox",
       kSlirpGateway,
       {0x52, 0x54, 0x00, 0x12, 0x35, 0x02},
       "VirtualBox | 52:54:00:12:35:02 | 10.0.2.2"},
      {"VirtualBox: the last byte is the gateway's",
       {10, 0, 3, 3},
       {0x52, 0x54, 0x00, 0x12, 0x35, 0x02},
       ""},
      {"VirtualBox: the gateway's fourth byte, whatever its third",
       {10, 0, 4, 2},
       {0x52, 0x54, 0x00, 0x12, 0x35, 0x02},
       "VirtualBox | 52:54:00:12:35:02 | 10.0.4.2"},
      {"VirtualBox: a third byte equal to the neighbour's last is no match",
       {10, 0, 2, 5},
       {0x52, 0x54, 0x00, 0x12, 0x35, 0x02},
       ""},
      {"VMWare by its prefix",
       {192, 168, 117, 2},
       {0x00, 0x50, 0x56, 0xf1, 0x0e, 0xab},
       "VMWare | 00:50:56:f1:0e:ab | 192.168.117.2"},
      {"an ordinary router", {192, 0, 2, 1}, {0x02, 0xfc, 0x00, 0x00, 0x00, 0x05}, ""},
  };
  for (const Case& c : cases) {
    FakeGateways source;
    source.gateways = {c.gateway};
    source.rows = {{c.gateway, c.mac}};
    EXPECT_EQ(IdentifyHypervisorGateway(source), c.expected) << c.what;
  }
}

TEST(IdentifyHypervisorGateway, TheFirstGatewayWithANameWins) {
  FakeGateways source;
  source.gateways = {{192, 0, 2, 1}, {172, 16, 0, 9}, kSlirpGateway, {10, 0, 2, 3}};
  source.rows = {{{192, 0, 2, 1}, {0x02, 0, 0, 0, 0, 1}},
                 {kSlirpGateway, {0x52, 0x55, 10, 0, 2, 2}},
                 {{10, 0, 2, 3}, {0x00, 0x50, 0x56, 1, 2, 3}}};
  EXPECT_EQ(IdentifyHypervisorGateway(source), "Slirp | 52:55:0a:00:02:02 | 10.0.2.2")
      << "the gateway without a neighbour entry is skipped";
  source.gateways = {{192, 0, 2, 1}};
  EXPECT_EQ(IdentifyHypervisorGateway(source), "");
  source.gateways = {};
  EXPECT_EQ(IdentifyHypervisorGateway(source), "");
}

TEST(IdentifyHypervisorGateway, AnAddressKeepsItsFirstRow) {
  FakeGateways source;
  source.gateways = {kSlirpGateway};
  source.rows = {{kSlirpGateway, {0x02, 0, 0, 0, 0, 1}},
                 {kSlirpGateway, {0x52, 0x55, 10, 0, 2, 2}}};
  EXPECT_EQ(IdentifyHypervisorGateway(source), "");
}

TEST(IdentifyHypervisorGateway, EitherReadFailingGivesTheEmptyText) {
  FakeGateways source;
  source.gateways = {kSlirpGateway};
  source.rows = {{kSlirpGateway, {0x52, 0x55, 10, 0, 2, 2}}};
  source.gateways_error = 232;
  EXPECT_EQ(IdentifyHypervisorGateway(source), "");
  EXPECT_EQ(source.calls, std::vector<std::string>{"gateways"});
  source.gateways_error = 0;
  source.neighbours_error = 1;
  EXPECT_EQ(IdentifyHypervisorGateway(source), "");
}

TEST(AddressTexts, HexPairsAndDecimalBytes) {
  EXPECT_EQ(HardwareAddressText({0, 0x0f, 0x10, 0xab, 0xff, 1}), "00:0f:10:ab:ff:01");
  EXPECT_EQ(Ipv4Text({0, 10, 100, 255}), "0.10.100.255");
}

TEST(HypervisorGatewayIdentifier, IsTheGatewayTest) {
  FakeGateways source;
  source.gateways = {kSlirpGateway};
  source.rows = {{kSlirpGateway, {0x52, 0x54, 0x00, 0x12, 0x35, 0x02}}};
  HypervisorGatewayIdentifier identifier(&source);
  EXPECT_EQ(identifier.IdentifyGateway(), "VirtualBox | 52:54:00:12:35:02 | 10.0.2.2");
}

}  // namespace
}  // namespace qv::vmdetect
