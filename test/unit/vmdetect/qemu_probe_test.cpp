#include "vmdetect/qemu_probe.h"

#include <gtest/gtest.h>

#include <map>

namespace qv::vmdetect {
namespace {

class FakeQemuSources : public QemuSources {
 public:
  std::vector<DiskDriveRow> drives;
  std::vector<BiosRow> bios;
  std::map<std::u16string, std::u16string> registry;  // "key|value" -> text
  std::vector<std::u16string> processes;
  bool processSearchWorks = true;
  std::vector<std::u16string> namesAsked;
  std::vector<std::string> calls;

  std::vector<DiskDriveRow> qemuDiskDrives() override {
    calls.push_back("drives");
    return drives;
  }
  std::vector<BiosRow> biosVersions() override {
    calls.push_back("bios");
    return bios;
  }
  uint32_t readRegistryString(std::u16string_view key, std::u16string_view name,
                              std::u16string& value) override {
    calls.push_back("registry");
    auto it = registry.find(std::u16string(key) + u"|" + std::u16string(name));
    if (it == registry.end()) return 2;
    value = it->second;
    return 0;
  }
  bool findProcesses(const WideTable& names, std::vector<std::u16string>& found) override {
    calls.push_back("processes");
    for (auto n : names) namesAsked.emplace_back(n);
    found = processes;
    return processSearchWorks;
  }
};

TEST(QemuDriveEntry, DeviceIdBackslashModel) {
  EXPECT_EQ(qemuDriveEntry({"QEMU HARDDISK", "\\\\.\\PHYSICALDRIVE0"}),
            std::optional<std::string>("\\\\.\\PHYSICALDRIVE0\\QEMU HARDDISK"));
  EXPECT_EQ(qemuDriveEntry({"QEMU HARDDISK", std::nullopt}),
            std::optional<std::string>("QEMU HARDDISK"));
  EXPECT_EQ(qemuDriveEntry({std::nullopt, "\\\\.\\PHYSICALDRIVE0"}), std::nullopt);
}

TEST(QemuRegistryEntry, ExactFormOnlyForEmulatorWords) {
  const RegistryValueRef& bios = emulatorRegistryValues[0];
  EXPECT_EQ(qemuRegistryEntry(bios, 0, u"BOCHS  - 1"),
            std::optional<std::u16string>(
                u"HARDWARE\\DESCRIPTION\\System::SystemBiosVersion: BOCHS  - 1"));
  EXPECT_EQ(qemuRegistryEntry(bios, 0, u"VBOX   - 1"), std::nullopt);
  EXPECT_EQ(qemuRegistryEntry(bios, 0, u""), std::nullopt);
  EXPECT_EQ(qemuRegistryEntry(bios, 2, u"QEMU"), std::nullopt) << "a value that could not be read";
}

TEST(AppendBiosInfo, CaseSensitiveWordsPerColumn) {
  std::vector<std::string> out;
  appendBiosInfo({"BOCHS  - 1", "rel-1.16.0-qemu"}, out);
  appendBiosInfo({"QeMu", std::nullopt}, out);
  appendBiosInfo({std::nullopt, "Wine"}, out);
  EXPECT_EQ(out, (std::vector<std::string>{"BIOSVersion: BOCHS  - 1",
                                           "SMBIOSBIOSVersion: rel-1.16.0-qemu"}));
}

TEST(ProbeQemu, TheSevenValuesInOrder) {
  FakeQemuSources sources;
  sources.drives = {{"QEMU HARDDISK", "\\\\.\\PHYSICALDRIVE0"},
                    {std::nullopt, "x"},
                    {"QEMU DVD-ROM", std::nullopt}};
  sources.registry[u"HARDWARE\\DESCRIPTION\\System|SystemBiosVersion"] = u"BOCHS  - 1";
  sources.registry[u"HARDWARE\\DESCRIPTION\\System|VideoBiosVersion"] = u"VGA";
  sources.registry[u"HARDWARE\\DESCRIPTION\\System\\BIOS|SystemManufacturer"] = u"QEMU";
  sources.bios = {{std::nullopt, "rel-1.16.0-0-gd239552ce722-prebuilt.qemu.org"}};
  sources.processes = {u"qemu-ga.exe", u"QEMU-GA.EXE"};
  DetectionEvidence evidence;
  evidence.pnpDeviceIds = {"PCI\\VEN_1AF4&DEV_1000&SUBSYS_00011AF4&REV_00", "ROOT\\WINE\\WINEBUS",
                           "SCSI\\DISK&VEN_QEMU&PROD_QEMU_HARDDISK"};
  evidence.firmTokens = {"QEMU", "Bochs BIOS", "QEMU", "plain"};
  evidence.rsmbTokens = {"", "QEMU", "Standard PC (i440FX + PIIX, 1996)", "pc-i440fx-8.0"};

  QemuFindings f = probeQemu(sources, evidence);
  EXPECT_EQ(f.driveNames,
            (std::vector<std::string>{"\\\\.\\PHYSICALDRIVE0\\QEMU HARDDISK", "QEMU DVD-ROM"}));
  EXPECT_EQ(f.registryKeys, (std::vector<std::u16string>{
                                u"HARDWARE\\DESCRIPTION\\System::SystemBiosVersion: BOCHS  - 1",
                                u"HARDWARE\\DESCRIPTION\\System\\BIOS::SystemManufacturer: QEMU"}));
  EXPECT_EQ(f.biosInfo, (std::vector<std::string>{
                            "SMBIOSBIOSVersion: rel-1.16.0-0-gd239552ce722-prebuilt.qemu.org"}));
  EXPECT_EQ(f.processes, (std::vector<std::u16string>{u"qemu-ga.exe", u"QEMU-GA.EXE"}));
  EXPECT_EQ(sources.namesAsked,
            (std::vector<std::u16string>{u"qemu-ga.exe", u"vdagent.exe", u"vdservice.exe"}));
  EXPECT_EQ(f.pnpDevices,
            (std::vector<std::string>{evidence.pnpDeviceIds[0], evidence.pnpDeviceIds[2]}));
  EXPECT_EQ(f.signatureScanFirmware, (std::set<std::string>{"Bochs BIOS", "QEMU"}));
  EXPECT_EQ(*f.signatureScanFirmware.begin(), "Bochs BIOS") << "byte-wise order";
  EXPECT_EQ(f.signatureScanRSMB, (std::set<std::string>{"QEMU"}));
  EXPECT_EQ(sources.calls, (std::vector<std::string>{"drives", "registry", "registry", "registry",
                                                     "registry", "bios", "processes"}));
}

TEST(ProbeQemu, AFailedProcessSearchGivesNoProcesses) {
  FakeQemuSources sources;
  sources.processes = {u"qemu-ga.exe"};
  sources.processSearchWorks = false;
  EXPECT_TRUE(probeQemu(sources, DetectionEvidence{}).processes.empty());
}

}  // namespace
}  // namespace qv::vmdetect
