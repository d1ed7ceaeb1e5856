// The IP helper tables as this machine has them.
#include <gtest/gtest.h>

#include "vmdetect/gateway_win.h"

namespace qv::vmdetect {
namespace {

TEST(SystemGatewaySource, ReadsTheAdaptersAndTheNeighbours) {
  SystemGatewaySource source;
  std::vector<Ipv4Address> gateways;
  EXPECT_EQ(source.ReadDefaultGateways(gateways), 0u);
  NeighbourMap neighbours;
  EXPECT_EQ(source.ReadNeighbourTable(neighbours), 0u);
  const std::string found = IdentifyHypervisorGateway(source);
  if (!found.empty()) {
    EXPECT_TRUE(found.rfind("Slirp | ", 0) == 0 || found.rfind("VirtualBox | ", 0) == 0 ||
                found.rfind("VMWare | ", 0) == 0)
        << found;
  }
}

}  // namespace
}  // namespace qv::vmdetect
