// The IP helper tables as this machine has them.
#include <gtest/gtest.h>

#include "vmdetect/gateway_win.h"

// The socket headers must come before the IP helper's.
#include <winsock2.h>
#include <ws2tcpip.h>
// The IP helper's, which need them.
#include <iphlpapi.h>
#include <netioapi.h>

#include <cstring>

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

// Every neighbour row of the system table with a 6-byte hardware address is
// kept, the first of each address; no other row is.
TEST(SystemGatewaySource, KeepsEverySixByteNeighbour) {
  // Looked up at run time, as the add-on does.
  HMODULE iphlpapi = ::LoadLibraryW(L"iphlpapi.dll");
  ASSERT_NE(iphlpapi, nullptr);
  using GetTable = DWORD WINAPI(ADDRESS_FAMILY, PMIB_IPNET_TABLE2*);
  using FreeTable = VOID WINAPI(PVOID);
  auto* get_table = reinterpret_cast<GetTable*>(
      reinterpret_cast<void*>(::GetProcAddress(iphlpapi, "GetIpNetTable2")));
  auto* free_table = reinterpret_cast<FreeTable*>(
      reinterpret_cast<void*>(::GetProcAddress(iphlpapi, "FreeMibTable")));
  ASSERT_TRUE(get_table && free_table);
  PMIB_IPNET_TABLE2 raw = nullptr;
  ASSERT_EQ(get_table(AF_INET, &raw), static_cast<DWORD>(NO_ERROR));
  NeighbourMap expected;
  size_t six_byte_rows = 0;
  const ULONG raw_rows = raw->NumEntries;
  for (ULONG i = 0; i < raw->NumEntries; ++i) {
    const MIB_IPNET_ROW2& row = raw->Table[i];
    if (row.PhysicalAddressLength != 6) continue;
    ++six_byte_rows;
    Ipv4Address address;
    std::memcpy(address.data(), &row.Address.Ipv4.sin_addr, 4);
    HardwareAddress hardware;
    std::memcpy(hardware.data(), row.PhysicalAddress, 6);
    expected.emplace(address, hardware);
  }
  free_table(raw);
  if (six_byte_rows == 0) {
    GTEST_SKIP() << "the neighbour table here has no row with a 6-byte address (" << raw_rows
                 << " rows in all): nothing for the filter to keep";
  }
  SystemGatewaySource source;
  NeighbourMap neighbours;
  ASSERT_EQ(source.ReadNeighbourTable(neighbours), 0u);
  EXPECT_EQ(neighbours, expected);
}

}  // namespace
}  // namespace qv::vmdetect
