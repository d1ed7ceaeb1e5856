#include "vmdetect/vendor_probes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "vmdetect/fake_object_namespace.h"
#include "vmdetect/fake_system_api.h"

namespace qv::vmdetect {
namespace {

using testing::FakeNamespace;
using testing::FakeSystemApi;

// A processor that answers leaf 1 and leaf 0x40000000.
class FakeCpu : public ProcessorIdentification {
 public:
  bool hypervisorBit = true;
  char vendor[12] = {};
  int vendorReads = 0;
  void SetVendor(std::string_view id) {
    std::memset(vendor, 0, sizeof vendor);
    std::memcpy(vendor, id.data(), std::min<size_t>(id.size(), sizeof vendor));
  }
  CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) override {
    EXPECT_EQ(subleaf, 0u);
    CpuidRegisters r;
    if (leaf == kCpuidFeatures) r.ecx = hypervisorBit ? 0x80000000u | 0x1u : 0x1u;
    if (leaf == kCpuidHypervisorVendor) {
      ++vendorReads;
      r.eax = 0x40000001;
      std::memcpy(&r.ebx, vendor, 4);
      std::memcpy(&r.ecx, vendor + 4, 4);
      std::memcpy(&r.edx, vendor + 8, 4);
    }
    return r;
  }
};

// Serves class-76 firmware reads from in-memory tables.
class TableQuery : public FirmwareQuery {
 public:
  std::map<std::pair<uint32_t, uint32_t>, std::string> tables;
  NtStatus QueryFirmwareInformation(void* buffer, uint32_t length,
                                    uint32_t* returnLength) override {
    auto* b = static_cast<uint8_t*>(buffer);
    auto it = tables.find({LoadLe32(b), LoadLe32(b + 8)});
    if (it == tables.end()) {
      *returnLength = 16;
      return kStatusNotImplemented;
    }
    const uint32_t needed = static_cast<uint32_t>(16 + it->second.size());
    *returnLength = needed;
    if (length < needed) return kStatusBufferTooSmall;
    std::memcpy(b + 16, it->second.data(), it->second.size());
    StoreLe32(b + 12, static_cast<uint32_t>(it->second.size()));
    return kStatusSuccess;
  }
  FirmwareBuffer ReadLegacyRegion(SystemApi&, uint32_t) override { return {}; }
};

class VendorProbeTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(api.liveBlocks(), 0u); }
  VendorFindings Probe(const VendorConstants& vendor) {
    VendorProbeSystem system{api, firmware, objects, cpu, 10};
    return probeVendor(vendor, system, evidence);
  }
  FakeSystemApi api;
  TableQuery firmware;
  FakeNamespace objects;
  FakeCpu cpu;
  DetectionEvidence evidence;
  using Texts = std::vector<std::string>;
};

TEST_F(VendorProbeTest, VirtualBoxGuestWithEveryTrace) {
  objects.directories[u"\\Device"] = {{u"Null"}, {u"VBoxMiniRdr"}, {u"VBoxGuest"}};
  objects.directories[u"\\Driver"] = {{u"VBoxMouse"}, {u"VBoxVideo"}, {u"Disk"}};
  evidence.pciEntries = {{0x80EE, u"VEN_80EE&DEV_CAFE&SUBSYS_00000000&REV_00"},
                         {0x8086, u"VEN_8086&DEV_7113&SUBSYS_00000000&REV_08"},
                         {0x80EE, u"VEN_80EE&DEV_BEEF&SUBSYS_00000000&REV_00"}};
  evidence.pnpDeviceIds = {"PCI\\VEN_80EE&DEV_CAFE&SUBSYS_00000000&REV_00\\3&267a616a&0&20",
                           "ROOT\\VBOXGUEST\\0000"};
  firmware.tables[{kProviderFirm, kFirmLowArea}] =
      std::string("\x55\xAA VirtualBox VGA BIOS\0", 24);
  firmware.tables[{kProviderRsmb, 0}] =
      std::string("innotek GmbH\0VirtualBox\0Oracle Corporation\0", 43);
  cpu.SetVendor("VBoxVBoxVBox");

  VendorFindings f = Probe(virtualBoxConstants);
  EXPECT_EQ(f.deviceObject, (Texts{"VBoxGuest", "VBoxMiniRdr"}));
  ASSERT_TRUE(f.driverObject.has_value());
  EXPECT_EQ(*f.driverObject, (Texts{"VBoxVideo", "VBoxMouse"}));
  EXPECT_EQ(f.pciHardwareId, (Texts{"VEN_80EE&DEV_CAFE&SUBSYS_00000000&REV_00",
                                    "VEN_80EE&DEV_BEEF&SUBSYS_00000000&REV_00"}));
  EXPECT_EQ(f.signatureScanFirmware, (Texts{"VirtualBox"}));
  EXPECT_EQ(f.signatureScanRSMB, (Texts{"VirtualBox", "Oracle", "innotek"}));
  EXPECT_EQ(f.hypervisorNameMatch, std::optional<std::string>("VBoxVBoxVBox"));
  EXPECT_EQ(f.pnpDevices, (Texts{"ROOT\\VBOXGUEST\\0000"}))
      << "VEN_80EE is not a VirtualBox PnP signature";
}

TEST_F(VendorProbeTest, OnlyTheNamesPresentAreListed) {
  objects.directories[u"\\Device"] = {{u"VBoxMiniRdr"}};
  VendorFindings f = Probe(virtualBoxConstants);
  EXPECT_EQ(f.deviceObject, (Texts{"VBoxMiniRdr"}));
  EXPECT_EQ(f.driverObject, std::optional<Texts>(Texts{})) << "\\Driver cannot be opened";
}

TEST_F(VendorProbeTest, VendorIdInAnotherCaseGivesTheTablesForm) {
  cpu.SetVendor("VBOXVBOXVBOX");
  EXPECT_EQ(Probe(virtualBoxConstants).hypervisorNameMatch,
            std::optional<std::string>("VBoxVBoxVBox"));
  cpu.SetVendor("vmwarevmware");
  EXPECT_EQ(Probe(vmwareConstants).hypervisorNameMatch, std::optional<std::string>("VMwareVMware"));
  cpu.SetVendor("KVMKVMKVM");
  EXPECT_EQ(Probe(virtualBoxConstants).hypervisorNameMatch, std::nullopt);
}

TEST_F(VendorProbeTest, NoHypervisorBitNoNameMatch) {
  cpu.hypervisorBit = false;
  cpu.SetVendor("VBoxVBoxVBox");
  EXPECT_EQ(Probe(virtualBoxConstants).hypervisorNameMatch, std::nullopt);
  EXPECT_EQ(cpu.vendorReads, 0);
}

TEST_F(VendorProbeTest, ParallelsCandidatesInOrder) {
  cpu.SetVendor(" lrpepyh vr");  // eleven bytes, the twelfth NUL
  EXPECT_EQ(Probe(parallelsConstants).hypervisorNameMatch,
            std::optional<std::string>(" lrpepyh vr"));
  EXPECT_EQ(cpu.vendorReads, 1);
  cpu.SetVendor(" lrpepyh vrX");  // twelve characters never equal the eleven
  cpu.vendorReads = 0;
  EXPECT_EQ(Probe(parallelsConstants).hypervisorNameMatch, std::nullopt);
  EXPECT_EQ(cpu.vendorReads, 2) << "the leaf is read afresh for every candidate";
  cpu.SetVendor("PARALLELS HV");
  EXPECT_EQ(Probe(parallelsConstants).hypervisorNameMatch,
            std::optional<std::string>("Parallels Hv"));
}

TEST_F(VendorProbeTest, VmwareAndParallelsHaveNoDriverObject) {
  objects.directories[u"\\Device"] = {{u"vmmemctl"}, {u"prl_time"}, {u"prl_pv"}};
  EXPECT_FALSE(Probe(vmwareConstants).driverObject.has_value());
  EXPECT_FALSE(Probe(parallelsConstants).driverObject.has_value());
  EXPECT_EQ(Probe(vmwareConstants).deviceObject, (Texts{"vmmemctl"}));
  EXPECT_EQ(Probe(parallelsConstants).deviceObject, (Texts{"prl_pv", "prl_time"}));
}

TEST_F(VendorProbeTest, VmwareFirmwareScans) {
  firmware.tables[{kProviderRsmb, 0}] = std::string("VMware, Inc.\0VMware Virtual Platform\0", 38);
  firmware.tables[{kProviderFirm, kFirmLowArea}] = "VMware, Inc. BIOS";
  VendorFindings f = Probe(vmwareConstants);
  EXPECT_EQ(f.signatureScanRSMB, (Texts{"VMware", "VMware, Inc."}));
  EXPECT_EQ(f.signatureScanFirmware, (Texts{"VMware"}));
}

TEST_F(VendorProbeTest, UnreadableFirmwareGivesEmptyScans) {
  VendorFindings f = Probe(vmwareConstants);
  EXPECT_TRUE(f.signatureScanFirmware.empty());
  EXPECT_TRUE(f.signatureScanRSMB.empty());
  EXPECT_TRUE(f.deviceObject.empty());
  EXPECT_TRUE(f.pciHardwareId.empty());
  EXPECT_TRUE(f.pnpDevices.empty());
}

TEST_F(VendorProbeTest, OnePnpIdUnderParallelsAndVendorTables) {
  evidence.pnpDeviceIds = {"PCI\\VEN_1AF4&DEV_1000&SUBSYS_00011AF4&REV_00",
                           "SCSI\\DISK&VEN_VMWARE&PROD_VIRTUAL_DISK\\4&5",
                           "IDE\\CDROMVMWARE_IDE_CDR10"};
  EXPECT_EQ(Probe(parallelsConstants).pnpDevices, (Texts{evidence.pnpDeviceIds[0]}));
  EXPECT_EQ(Probe(vmwareConstants).pnpDevices, (Texts{evidence.pnpDeviceIds[2]}));
}

TEST_F(VendorProbeTest, HyperVGenerationCounter) {
  VendorProbeSystem system{api, firmware, objects, cpu, 10};
  objects.directories[u"\\Device"] = {{u"Null"}};
  evidence.pnpDeviceIds = {"VMBUS\\{HYPER_V_SYNTHETIC}", "ROOT\\OTHER"};
  HyperVFindings f = probeHyperV(system, evidence);
  EXPECT_TRUE(f.deviceObject.empty());
  EXPECT_EQ(f.pnpDevices, (Texts{"VMBUS\\{HYPER_V_SYNTHETIC}"}));
  objects.directories[u"\\Device"] = {{u"Null"}, {u"VmGenerationCounter"}};
  EXPECT_EQ(probeHyperV(system, evidence).deviceObject, (Texts{"VmGenerationCounter"}));
}

TEST(HypervisorVendorId, TwelveBytesCutAtNul) {
  FakeCpu cpu;
  cpu.SetVendor("KVMKVMKVM");
  EXPECT_EQ(hypervisorVendorId(cpu), "KVMKVMKVM");
  cpu.SetVendor("Microsoft Hv");
  EXPECT_EQ(hypervisorVendorId(cpu), "Microsoft Hv");
  EXPECT_TRUE(hypervisorVendorIs(cpu, "microsoft hv"));
  EXPECT_FALSE(hypervisorVendorIs(cpu, "Microsoft H"));
  EXPECT_FALSE(hypervisorVendorIs(cpu, "Microsoft Hv!"));
}

}  // namespace
}  // namespace qv::vmdetect
