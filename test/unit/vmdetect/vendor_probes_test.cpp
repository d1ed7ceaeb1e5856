#include "vmdetect/vendor_probes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "vmdetect/fake_firmware_query.h"
#include "vmdetect/fake_object_namespace.h"
#include "vmdetect/fake_system_api.h"

namespace qv::vmdetect {
namespace {

using testing::FakeNamespace;
using testing::FakeSystemApi;
using testing::TableQuery;

// A processor that answers leaf 1 and leaf 0x40000000.
class FakeCpu : public system::ProcessorIdentification {
 public:
  bool hypervisor_bit = true;
  char vendor[12] = {};
  int vendor_reads = 0;
  void SetVendor(std::string_view id) {
    std::memset(vendor, 0, sizeof vendor);
    std::memcpy(vendor, id.data(), std::min<size_t>(id.size(), sizeof vendor));
  }
  system::CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) override {
    EXPECT_EQ(subleaf, 0u);
    system::CpuidRegisters r;
    if (leaf == kCpuidFeatures) r.ecx = hypervisor_bit ? 0x80000000u | 0x1u : 0x1u;
    if (leaf == kCpuidHypervisorVendor) {
      ++vendor_reads;
      r.eax = 0x40000001;
      std::memcpy(&r.ebx, vendor, 4);
      std::memcpy(&r.ecx, vendor + 4, 4);
      std::memcpy(&r.edx, vendor + 8, 4);
    }
    return r;
  }
};

class VendorProbeTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(api.live_blocks(), 0u); }
  // Each probe as the first of a fresh call.
  VendorFindings Probe(const VendorConstants& vendor) {
    FirmwareTables tables(api, firmware);
    DirectoryListings listings(objects, api);
    VendorProbeSources sources{tables, listings, cpu};
    return ProbeVendor(vendor, sources, evidence);
  }
  HyperVFindings ProbeHyperV() {
    FirmwareTables tables(api, firmware);
    DirectoryListings listings(objects, api);
    VendorProbeSources sources{tables, listings, cpu};
    return vmdetect::ProbeHyperV(sources, evidence);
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
  evidence.pci_entries = {{0x80EE, u"VEN_80EE&DEV_CAFE&SUBSYS_00000000&REV_00"},
                          {0x8086, u"VEN_8086&DEV_7113&SUBSYS_00000000&REV_08"},
                          {0x80EE, u"VEN_80EE&DEV_BEEF&SUBSYS_00000000&REV_00"}};
  evidence.pnp_device_ids = {"PCI\\VEN_80EE&DEV_CAFE&SUBSYS_00000000&REV_00\\3&267a616a&0&20",
                             "ROOT\\VBOXGUEST\\0000"};
  firmware.tables[{kProviderFirm, kFirmLowArea}] =
      std::string("\x55\xAA VirtualBox VGA BIOS\0", 24);
  firmware.tables[{kProviderRsmb, 0}] =
      std::string("innotek GmbH\0VirtualBox\0Oracle Corporation\0", 43);
  cpu.SetVendor("VBoxVBoxVBox");

  VendorFindings f = Probe(kVirtualBoxConstants);
  EXPECT_EQ(f.device_object, (Texts{"VBoxGuest", "VBoxMiniRdr"}));
  ASSERT_TRUE(f.driver_object.has_value());
  EXPECT_EQ(*f.driver_object, (Texts{"VBoxVideo", "VBoxMouse"}));
  EXPECT_EQ(f.pci_hardware_id, (Texts{"VEN_80EE&DEV_CAFE&SUBSYS_00000000&REV_00",
                                      "VEN_80EE&DEV_BEEF&SUBSYS_00000000&REV_00"}));
  EXPECT_EQ(f.signature_scan_firmware, (Texts{"VirtualBox"}));
  EXPECT_EQ(f.signature_scan_rsmb, (Texts{"VirtualBox", "Oracle", "innotek"}));
  EXPECT_EQ(f.hypervisor_name_match, std::optional<std::string>("VBoxVBoxVBox"));
  EXPECT_EQ(f.pnp_devices, (Texts{"ROOT\\VBOXGUEST\\0000"}))
      << "VEN_80EE is not a VirtualBox PnP signature";
}

TEST_F(VendorProbeTest, OnlyTheNamesPresentAreListed) {
  objects.directories[u"\\Device"] = {{u"VBoxMiniRdr"}};
  VendorFindings f = Probe(kVirtualBoxConstants);
  EXPECT_EQ(f.device_object, (Texts{"VBoxMiniRdr"}));
  EXPECT_EQ(f.driver_object, std::optional<Texts>(Texts{})) << "\\Driver cannot be opened";
}

TEST_F(VendorProbeTest, VendorIdInAnotherCaseGivesTheTablesForm) {
  cpu.SetVendor("VBOXVBOXVBOX");
  EXPECT_EQ(Probe(kVirtualBoxConstants).hypervisor_name_match,
            std::optional<std::string>("VBoxVBoxVBox"));
  cpu.SetVendor("vmwarevmware");
  EXPECT_EQ(Probe(kVmwareConstants).hypervisor_name_match,
            std::optional<std::string>("VMwareVMware"));
  cpu.SetVendor("KVMKVMKVM");
  EXPECT_EQ(Probe(kVirtualBoxConstants).hypervisor_name_match, std::nullopt);
}

TEST_F(VendorProbeTest, NoHypervisorBitNoNameMatch) {
  cpu.hypervisor_bit = false;
  cpu.SetVendor("VBoxVBoxVBox");
  EXPECT_EQ(Probe(kVirtualBoxConstants).hypervisor_name_match, std::nullopt);
  EXPECT_EQ(cpu.vendor_reads, 0);
}

TEST_F(VendorProbeTest, ParallelsCandidatesInOrder) {
  cpu.SetVendor(" lrpepyh vr");  // eleven bytes, the twelfth NUL
  EXPECT_EQ(Probe(kParallelsConstants).hypervisor_name_match,
            std::optional<std::string>(" lrpepyh vr"));
  EXPECT_EQ(cpu.vendor_reads, 1);
  cpu.SetVendor(" lrpepyh vrX");  // twelve characters never equal the eleven
  cpu.vendor_reads = 0;
  EXPECT_EQ(Probe(kParallelsConstants).hypervisor_name_match, std::nullopt);
  EXPECT_EQ(cpu.vendor_reads, 2) << "the leaf is read afresh for every candidate";
  cpu.SetVendor("PARALLELS HV");
  EXPECT_EQ(Probe(kParallelsConstants).hypervisor_name_match,
            std::optional<std::string>("Parallels Hv"));
}

TEST_F(VendorProbeTest, VmwareAndParallelsHaveNoDriverObject) {
  objects.directories[u"\\Device"] = {{u"vmmemctl"}, {u"prl_time"}, {u"prl_pv"}};
  EXPECT_FALSE(Probe(kVmwareConstants).driver_object.has_value());
  EXPECT_FALSE(Probe(kParallelsConstants).driver_object.has_value());
  EXPECT_EQ(Probe(kVmwareConstants).device_object, (Texts{"vmmemctl"}));
  EXPECT_EQ(Probe(kParallelsConstants).device_object, (Texts{"prl_pv", "prl_time"}));
}

TEST_F(VendorProbeTest, VmwareFirmwareScans) {
  firmware.tables[{kProviderRsmb, 0}] = std::string("VMware, Inc.\0VMware Virtual Platform\0", 38);
  firmware.tables[{kProviderFirm, kFirmLowArea}] = "VMware, Inc. BIOS";
  VendorFindings f = Probe(kVmwareConstants);
  EXPECT_EQ(f.signature_scan_rsmb, (Texts{"VMware", "VMware, Inc."}));
  EXPECT_EQ(f.signature_scan_firmware, (Texts{"VMware"}));
}

TEST_F(VendorProbeTest, UnreadableFirmwareGivesEmptyScans) {
  VendorFindings f = Probe(kVmwareConstants);
  EXPECT_TRUE(f.signature_scan_firmware.empty());
  EXPECT_TRUE(f.signature_scan_rsmb.empty());
  EXPECT_TRUE(f.device_object.empty());
  EXPECT_TRUE(f.pci_hardware_id.empty());
  EXPECT_TRUE(f.pnp_devices.empty());
}

TEST_F(VendorProbeTest, OnePnpIdUnderParallelsAndVendorTables) {
  evidence.pnp_device_ids = {"PCI\\VEN_1AF4&DEV_1000&SUBSYS_00011AF4&REV_00",
                             "SCSI\\DISK&VEN_VMWARE&PROD_VIRTUAL_DISK\\4&5",
                             "IDE\\CDROMVMWARE_IDE_CDR10"};
  EXPECT_EQ(Probe(kParallelsConstants).pnp_devices, (Texts{evidence.pnp_device_ids[0]}));
  EXPECT_EQ(Probe(kVmwareConstants).pnp_devices, (Texts{evidence.pnp_device_ids[2]}));
}

TEST_F(VendorProbeTest, HyperVGenerationCounter) {
  objects.directories[u"\\Device"] = {{u"Null"}};
  evidence.pnp_device_ids = {"VMBUS\\{HYPER_V_SYNTHETIC}", "ROOT\\OTHER"};
  HyperVFindings f = ProbeHyperV();
  EXPECT_TRUE(f.device_object.empty());
  EXPECT_EQ(f.pnp_devices, (Texts{"VMBUS\\{HYPER_V_SYNTHETIC}"}));
  objects.directories[u"\\Device"] = {{u"Null"}, {u"VmGenerationCounter"}};
  EXPECT_EQ(ProbeHyperV().device_object, (Texts{"VmGenerationCounter"}));
}

// Every vendor constant, entry by entry, as the signature tables' test pins theirs.
std::vector<std::u16string> Wide(const std::vector<const char16_t*>& names) {
  return std::vector<std::u16string>(names.begin(), names.end());
}

TEST(VendorConstants, HoldExactlyTheirEntries) {
  using Names = std::vector<std::u16string>;
  const VendorConstants& vbox = kVirtualBoxConstants;
  EXPECT_EQ(vbox.hypervisor_candidates, (NarrowTable{"VBoxVBoxVBox"}));
  EXPECT_EQ(Wide(vbox.device_names), (Names{u"VBoxGuest", u"VBoxMiniRdr"}));
  EXPECT_TRUE(vbox.has_driver_object);
  EXPECT_EQ(Wide(vbox.driver_names), (Names{u"VBoxVideo", u"VBoxMouse"}));
  EXPECT_EQ(vbox.firm_signatures, (NarrowTable{"VirtualBox", "Oracle", "innotek"}));
  EXPECT_EQ(vbox.rsmb_signatures, (NarrowTable{"VirtualBox", "Oracle", "innotek"}));
  EXPECT_EQ(vbox.pci_vendor_id, 0x80EEu);
  EXPECT_EQ(vbox.pnp_table, &kVirtualBoxPnpSignatures);

  const VendorConstants& vmware = kVmwareConstants;
  EXPECT_EQ(vmware.hypervisor_candidates, (NarrowTable{"VMwareVMware"}));
  EXPECT_EQ(Wide(vmware.device_names), (Names{u"vmmemctl"}));
  EXPECT_FALSE(vmware.has_driver_object);
  EXPECT_TRUE(vmware.driver_names.empty());
  EXPECT_EQ(vmware.firm_signatures, (NarrowTable{"VMware"}));
  EXPECT_EQ(vmware.rsmb_signatures, (NarrowTable{"VMware", "VMware, Inc."}));
  EXPECT_EQ(vmware.pci_vendor_id, 0x15ADu);
  EXPECT_EQ(vmware.pnp_table, &kVmwarePnpSignatures);

  const VendorConstants& parallels = kParallelsConstants;
  EXPECT_EQ(parallels.hypervisor_candidates, (NarrowTable{" lrpepyh vr", "Parallels Hv"}));
  EXPECT_EQ(Wide(parallels.device_names), (Names{u"prl_pv", u"prl_tg", u"prl_time"}));
  EXPECT_FALSE(parallels.has_driver_object);
  EXPECT_TRUE(parallels.driver_names.empty());
  EXPECT_EQ(parallels.firm_signatures, (NarrowTable{"Parallels"}));
  EXPECT_EQ(parallels.rsmb_signatures, (NarrowTable{"Parallels"}));
  EXPECT_EQ(parallels.pci_vendor_id, 0x1AB8u);
  EXPECT_EQ(parallels.pnp_table, &kParallelsPnpSignatures);

  EXPECT_EQ(std::u16string(kHyperVGenerationCounter), u"VmGenerationCounter");
}

// The call's reads are shared: however many probes ask, each directory is
// opened once and each firmware table read once.
TEST_F(VendorProbeTest, TheProbesOfOneCallShareItsReads) {
  objects.directories[u"\\Device"] = {{u"Null"}, {u"VBoxGuest"}, {u"prl_tg"}};
  objects.directories[u"\\Driver"] = {{u"VBoxMouse"}};
  firmware.tables[{kProviderRsmb, 0}] = "Parallels VMware";
  firmware.tables[{kProviderFirm, kFirmLowArea}] = "innotek";
  FirmwareTables tables(api, firmware);
  DirectoryListings listings(objects, api);
  VendorProbeSources sources{tables, listings, cpu};
  const VendorFindings vbox = ProbeVendor(kVirtualBoxConstants, sources, evidence);
  const VendorFindings vmware = ProbeVendor(kVmwareConstants, sources, evidence);
  const VendorFindings parallels = ProbeVendor(kParallelsConstants, sources, evidence);
  (void)vmdetect::ProbeHyperV(sources, evidence);
  EXPECT_EQ(objects.state.opens, 2) << "\\Device and \\Driver, once each";
  EXPECT_EQ(firmware.queries, 2) << "FIRM and RSMB, once each";
  EXPECT_EQ(vbox.device_object, (Texts{"VBoxGuest"}));
  EXPECT_EQ(vbox.driver_object, (Texts{"VBoxMouse"}));
  EXPECT_EQ(vbox.signature_scan_firmware, (Texts{"innotek"}));
  EXPECT_EQ(vmware.signature_scan_rsmb, (Texts{"VMware"}));
  EXPECT_EQ(parallels.device_object, (Texts{"prl_tg"}));
  EXPECT_EQ(parallels.signature_scan_rsmb, (Texts{"Parallels"}));
}

TEST(HypervisorVendorId, TwelveBytesCutAtNul) {
  FakeCpu cpu;
  cpu.SetVendor("KVMKVMKVM");
  EXPECT_EQ(HypervisorVendorId(cpu), "KVMKVMKVM");
  cpu.SetVendor("Microsoft Hv");
  EXPECT_EQ(HypervisorVendorId(cpu), "Microsoft Hv");
  EXPECT_TRUE(HypervisorVendorIs(cpu, "microsoft hv"));
  EXPECT_FALSE(HypervisorVendorIs(cpu, "Microsoft H"));
  EXPECT_FALSE(HypervisorVendorIs(cpu, "Microsoft Hv!"));
}

}  // namespace
}  // namespace qv::vmdetect
