#include "vmdetect/detection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "vmdetect/fake_firmware_query.h"
#include "vmdetect/fake_object_namespace.h"
#include "vmdetect/fake_system_api.h"

namespace qv::vmdetect {
namespace {

using testing::FakeNamespace;
using testing::FakeSystemApi;
using testing::TableQuery;

class FakeHostFacts : public HostFactsSource {
 public:
  win::NtStatus QueryProcessBasicInformation(void*, uint32_t) override {
    return win::kStatusUnsuccessful;
  }
  ApplicationAddressRange ApplicationAddresses(bool) override { return {0x10000, 0x7FFEFFFF}; }
};

// The PCI enumeration key with one subkey per name.
class FakePciKeys : public RegistryKeyOpener {
 public:
  std::vector<std::u16string> names;
  std::unique_ptr<RegistrySubkeys> OpenKey(const char16_t*) override {
    return std::make_unique<Subkeys>(names);
  }

 private:
  class Subkeys : public RegistrySubkeys {
   public:
    explicit Subkeys(const std::vector<std::u16string>& names) : names_(names) {}
    win::NtStatus EnumerateKey(uint32_t index, void* buffer, uint32_t length,
                               uint32_t* result_length) override {
      if (index >= names_.size()) return testing::kStatusNoMoreEntries;
      const std::u16string& name = names_[index];
      *result_length = static_cast<uint32_t>(16 + name.size() * 2);
      if (!buffer || length < *result_length) return win::kStatusBufferTooSmall;
      auto* b = static_cast<uint8_t*>(buffer);
      StoreLe32(b + 12, static_cast<uint32_t>(name.size() * 2));
      std::memcpy(b + 16, name.data(), name.size() * 2);
      return win::kStatusSuccess;
    }

   private:
    const std::vector<std::u16string>& names_;
  };
};

class NoHypervisor : public system::ProcessorIdentification {
 public:
  system::CpuidRegisters Cpuid(uint32_t, uint32_t) override { return {}; }
};

class FakePnp : public PnpDeviceSource {
 public:
  std::vector<WmiText> ids;
  std::vector<WmiText> PnpDeviceIds() override { return ids; }
};

class NoSandboxie : public SandboxieSources {
 public:
  bool DirectoryOpens(const char16_t*) override { return false; }
  bool MutexExists(const char16_t*) override { return false; }
  uint32_t CurrentProcessId() override { return 1; }
  std::unique_ptr<OpenedObject> OpenNullDevice() override { return nullptr; }
  std::unique_ptr<OpenedObject> OpenUserHive() override { return nullptr; }
  win::NtStatus QueryHandleTable(void*, uint32_t, uint32_t*) override {
    return win::kStatusUnsuccessful;
  }
  win::NtStatus QueryObjectName(uintptr_t, void*, uint32_t, uint32_t*) override {
    return win::kStatusUnsuccessful;
  }
  win::NtStatus QueryMemory(uintptr_t, MemoryRegion&) override { return win::kStatusUnsuccessful; }
  bool ReadOwnMemory(uintptr_t, void*, size_t) override { return false; }
};

class NoQemu : public QemuSources {
 public:
  std::vector<DiskDriveRow> QemuDiskDrives() override { return {}; }
  std::vector<BiosRow> BiosVersions() override { return {}; }
  uint32_t ReadRegistryString(std::u16string_view, std::u16string_view, std::u16string&) override {
    return 2;  // ERROR_FILE_NOT_FOUND
  }
  bool FindProcesses(const WideTable&, std::vector<std::u16string>&) override { return false; }
};

class NoAudio : public AudioEndpointSource {
 public:
  HResult CountEndpoints(uint32_t& count) override {
    count = 2;
    return 0;
  }
};

class NoGateways : public GatewaySource {
 public:
  uint32_t ReadNeighbourTable(NeighbourMap&) override { return 0; }
  uint32_t ReadDefaultGateways(std::vector<Ipv4Address>&) override { return 0; }
};

class FakeSources : public DetectionSources {
 public:
  FakeHostFacts facts;
  FakeSystemApi api;
  FakeNamespace objects;
  FakePciKeys pci;
  TableQuery kernel;
  NoHypervisor cpu;
  FakePnp pnp;
  NoSandboxie sandboxie;
  NoQemu qemu;
  NoAudio audio;
  NoGateways gateways;
  HostFactsSource& HostFactsCalls() override { return facts; }
  SystemApi& Api() override { return api; }
  ObjectNamespace& Objects() override { return objects; }
  RegistryKeyOpener& Registry() override { return pci; }
  FirmwareQuery& Firmware() override { return kernel; }
  system::ProcessorIdentification& Processor() override { return cpu; }
  PnpDeviceSource& PnpDevices() override { return pnp; }
  SandboxieSources& Sandboxie() override { return sandboxie; }
  QemuSources& Qemu() override { return qemu; }
  AudioEndpointSource& AudioEndpoints() override { return audio; }
  GatewaySource& Gateways() override { return gateways; }
};

// Whatever version the system reports, or none it could read (the zeroed
// record reads 0), the firmware is read by the kernel's query.
// The firmware and SMBIOS tables come through the kernel query, each read
// once for the raw data and the signature scan alike, every block freed.
TEST(Detect, EachFirmwareTableIsReadOnceThroughTheKernelQuery) {
  FakeSources sources;
  sources.kernel.tables[{kProviderRsmb, 0}] = std::string("QEMU\0Standard PC\0", 17);
  sources.kernel.tables[{kProviderFirm, kFirmLowArea}] = std::string("Bochs\0", 6);
  const DetectionFindings findings = Detect(sources);
  EXPECT_EQ(findings.raw_data.raw_rsmb, "QEMUStandard PC");
  EXPECT_EQ(findings.raw_data.raw_firmware, "Bochs");
  EXPECT_EQ(findings.qemu.signature_scan_rsmb, (std::set<std::string>{"QEMU"}));
  EXPECT_EQ(sources.kernel.queries, 2) << "each table served read once";
  EXPECT_EQ(sources.api.firmware_reads, 0);
  EXPECT_EQ(sources.api.live_blocks(), 0u);
}

// The evidence is gathered before the first probe and every probe reads it.
TEST(Detect, TheSharedEvidenceReachesEveryProbeOfItsKey) {
  FakeSources sources;
  sources.pci.names = {u"VEN_80EE&DEV_CAFE", u"VEN_15AD&DEV_0405"};
  sources.pnp.ids = {"USB\\VID_80EE&PID_0021", std::nullopt, "ACPI\\QEMU0001", "ROOT\\HYPER_V"};
  const DetectionFindings f = Detect(sources);
  EXPECT_EQ(f.virtual_box.pci_hardware_id, (std::vector<std::string>{"VEN_80EE&DEV_CAFE"}));
  EXPECT_EQ(f.vmware.pci_hardware_id, (std::vector<std::string>{"VEN_15AD&DEV_0405"}));
  EXPECT_TRUE(f.parallels.pci_hardware_id.empty());
  EXPECT_EQ(f.virtual_box.pnp_devices, (std::vector<std::string>{"USB\\VID_80EE&PID_0021"}));
  EXPECT_EQ(f.qemu.pnp_devices, (std::vector<std::string>{"ACPI\\QEMU0001"}));
  EXPECT_EQ(f.hyper_v.pnp_devices, (std::vector<std::string>{"ROOT\\HYPER_V"}));
  EXPECT_TRUE(f.virtual_box.driver_object.has_value()) << "only VirtualBox has driverObject";
  EXPECT_FALSE(f.vmware.driver_object.has_value());
  EXPECT_FALSE(f.virtual_box.hypervisor_name_match.has_value());
  EXPECT_FALSE(f.system_specs.no_audio_devices);
}

TEST(Detect, ASecondCallHoldsOnlyWhatItFound) {
  FakeSources sources;
  sources.pnp.ids = {"USB\\VID_80EE&PID_0021"};
  sources.kernel.tables[{kProviderRsmb, 0}] = "first";
  EXPECT_EQ(Detect(sources).virtual_box.pnp_devices.size(), 1u);
  sources.pnp.ids = {};
  sources.kernel.tables.clear();
  const DetectionFindings second = Detect(sources);
  EXPECT_TRUE(second.virtual_box.pnp_devices.empty());
  EXPECT_EQ(second.raw_data.raw_rsmb, "");
}

}  // namespace
}  // namespace qv::vmdetect
