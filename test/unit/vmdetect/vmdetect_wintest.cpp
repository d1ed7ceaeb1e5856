// The system side of detection, against the real system (under Wine in the
// test run).
#include <windows.h>
#include <gtest/gtest.h>

#include "system/processor_win.h"
#include "vmdetect/firmware.h"
#include "vmdetect/firmware_query_win.h"
#include "vmdetect/host_facts_win.h"
#include "vmdetect/object_namespace.h"
#include "vmdetect/object_namespace_win.h"
#include "vmdetect/system_api_win.h"
#include "vmdetect/vendor_probes.h"

namespace qv::vmdetect {
namespace {

TEST(SystemHostFacts, AddressRange) {
  HostFacts facts = RecordHostFacts(SystemHostFacts());
  EXPECT_GT(facts.maximum_application_address, facts.minimum_application_address);
}

// The native range is the system's own (GetNativeSystemInfo), the other the
// process's view (GetSystemInfo); the scan of a WOW64 process needs the
// first. Each is compared with its call. (Wine gives a WOW64 process one
// range from both, so a swap shows only where Windows tells them apart; the
// choice between them is tested on fakes.)
TEST(SystemHostFacts, EachAddressRangeIsItsOwnCallsAnswer) {
  SYSTEM_INFO native{};
  SYSTEM_INFO own{};
  ::GetNativeSystemInfo(&native);
  ::GetSystemInfo(&own);
  struct Case {
    bool native;
    const SYSTEM_INFO& info;
  };
  for (const Case& c : {Case{true, native}, Case{false, own}}) {
    const ApplicationAddressRange range = SystemHostFacts().ApplicationAddresses(c.native);
    EXPECT_EQ(range.minimum, reinterpret_cast<uintptr_t>(c.info.lpMinimumApplicationAddress))
        << "native " << c.native;
    EXPECT_EQ(range.maximum, reinterpret_cast<uintptr_t>(c.info.lpMaximumApplicationAddress))
        << "native " << c.native;
  }
}

TEST(SystemHostFacts, Wow64FlagAsTheSystemReportsIt) {
  HostFacts facts = RecordHostFacts(SystemHostFacts());
  BOOL wow64 = FALSE;
  ASSERT_TRUE(::IsWow64Process(::GetCurrentProcess(), &wow64));
  if (wow64 && !facts.wow64) {
    GTEST_SKIP() << "Wine refuses the 32-byte extended basic information (0xC0000004), so the flag "
                    "reads false";
  }
  EXPECT_EQ(facts.wow64, wow64 != FALSE);
}

TEST(SystemFirmwareQuery, SmbiosTableWithItsRequestRecord) {
  FirmwareBuffer table = ReadFirmwareTable(SystemCalls(), SystemFirmwareQuery(), kProviderRsmb, 0);
  ASSERT_TRUE(table);
  ASSERT_GT(table.length, kFirmwareRequestSize);
  ASSERT_LE(table.length, table.block.size());
  EXPECT_EQ(LoadLe32(table.block.data()), kProviderRsmb);
  EXPECT_EQ(LoadLe32(table.block.data() + 8), 0u);
  EXPECT_EQ(LoadLe32(table.block.data() + 12), table.length - kFirmwareRequestSize)
      << "the record's length field becomes the table's size";
  // The same bytes as the documented call gives.
  SystemApi& api = SystemCalls();
  uint32_t size = api.GetSystemFirmwareTable(kProviderRsmb, 0, nullptr, 0);
  ASSERT_EQ(size, table.length - kFirmwareRequestSize);
  std::vector<uint8_t> bytes(size);
  ASSERT_EQ(api.GetSystemFirmwareTable(kProviderRsmb, 0, bytes.data(), size), size);
  EXPECT_EQ(std::vector<uint8_t>(table.block.data() + 16, table.block.data() + table.length),
            bytes);
}

TEST(SystemObjectNamespace, DeviceDirectoryLookups) {
  DirectoryListings listings(SystemObjectNamespace(), SystemCalls());
  EXPECT_TRUE(listings.Holds(u"\\Device", u"Null"));
  EXPECT_TRUE(listings.Holds(u"\\Device", u"NULL"));
  EXPECT_TRUE(listings.Holds(u"\\device", u"null")) << "the path is case-insensitive too";
  EXPECT_FALSE(listings.Holds(u"\\Device", u"Nul"));
  EXPECT_FALSE(listings.Holds(u"\\Device", u"QvNoSuchDevice"));
  EXPECT_FALSE(listings.Holds(u"\\QvNoSuchDirectory", u"Null"));
  EXPECT_EQ(listings.NamesPresent(u"\\Device", {u"QvNoSuchDevice", u"Null", u"VBoxGuest"}),
            std::vector<std::string>{"Null"});
  // A directory with more than one entry is read to its end.
  EXPECT_TRUE(listings.Holds(u"\\", u"Device"));
  EXPECT_TRUE(listings.Holds(u"\\", u"Driver"));
}

TEST(SystemRegistry, PciEnumerationKeyIsListed) {
  std::vector<PciEntry> entries;
  EnumeratePciDevices(SystemRegistryKeyOpener(), SystemCalls(), entries);
  ASSERT_FALSE(entries.empty());
  for (const PciEntry& e : entries) {
    EXPECT_FALSE(e.key_name.empty());
    EXPECT_LE(e.key_name.size(), kPciKeyNameLimit);
  }
}

TEST(SystemCalls, HeapBlocksAreZeroed) {
  win::unique_heap_block block = win::unique_heap_block::Zeroed(SystemCalls(), 4096);
  ASSERT_TRUE(block);
  for (size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block.data()[i], 0);
}

}  // namespace
}  // namespace qv::vmdetect

namespace qv::vmdetect {
namespace {

TEST(SystemProcessorIdentification, AnswersTheBasicLeaves) {
  system::ProcessorIdentification& cpu = system::SystemProcessorIdentification();
  EXPECT_GE(cpu.Cpuid(0, 0).eax, 1u) << "the highest basic leaf";
  // Wine passes the host processor through; the vendor id, when there is a
  // hypervisor, is at most twelve characters.
  if (HypervisorPresent(cpu)) {
    EXPECT_LE(HypervisorVendorId(cpu).size(), 12u);
  }
}

}  // namespace
}  // namespace qv::vmdetect
