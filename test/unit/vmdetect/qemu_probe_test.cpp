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
  bool process_search_works = true;
  std::vector<std::u16string> names_asked;
  std::vector<std::string> calls;

  std::vector<DiskDriveRow> QemuDiskDrives() override {
    calls.push_back("drives");
    return drives;
  }
  std::vector<BiosRow> BiosVersions() override {
    calls.push_back("bios");
    return bios;
  }
  uint32_t ReadRegistryString(std::u16string_view key, std::u16string_view name,
                              std::u16string& value) override {
    calls.push_back("registry");
    auto it = registry.find(std::u16string(key) + u"|" + std::u16string(name));
    if (it == registry.end()) return 2;
    value = it->second;
    return 0;
  }
  bool FindProcesses(const WideTable& names, std::vector<std::u16string>& found) override {
    calls.push_back("processes");
    for (auto n : names) names_asked.emplace_back(n);
    found = processes;
    return process_search_works;
  }
};

TEST(QemuDriveEntry, DeviceIdBackslashModel) {
  EXPECT_EQ(QemuDriveEntry({"QEMU HARDDISK", "\\\\.\\PHYSICALDRIVE0"}),
            std::optional<std::string>("\\\\.\\PHYSICALDRIVE0\\QEMU HARDDISK"));
  EXPECT_EQ(QemuDriveEntry({"QEMU HARDDISK", std::nullopt}),
            std::optional<std::string>("QEMU HARDDISK"));
  EXPECT_EQ(QemuDriveEntry({std::nullopt, "\\\\.\\PHYSICALDRIVE0"}), std::nullopt);
}

TEST(QemuRegistryEntry, ExactFormOnlyForEmulatorWords) {
  const RegistryValueRef& bios = kEmulatorRegistryValues[0];
  EXPECT_EQ(QemuRegistryEntry(bios, 0, u"BOCHS  - 1"),
            std::optional<std::u16string>(
                u"HARDWARE\\DESCRIPTION\\System::SystemBiosVersion: BOCHS  - 1"));
  EXPECT_EQ(QemuRegistryEntry(bios, 0, u"VBOX   - 1"), std::nullopt);
  EXPECT_EQ(QemuRegistryEntry(bios, 0, u""), std::nullopt);
  EXPECT_EQ(QemuRegistryEntry(bios, 2, u"QEMU"), std::nullopt) << "a value that could not be read";
}

TEST(AppendBiosInfo, CaseSensitiveWordsPerColumn) {
  std::vector<std::string> out;
  AppendBiosInfo({"BOCHS  - 1", "rel-1.16.0-qemu"}, out);
  AppendBiosInfo({"QeMu", std::nullopt}, out);
  AppendBiosInfo({std::nullopt, "Wine"}, out);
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
  evidence.pnp_device_ids = {"PCI\\VEN_1AF4&DEV_1000&SUBSYS_00011AF4&REV_00", "ROOT\\WINE\\WINEBUS",
                             "SCSI\\DISK&VEN_QEMU&PROD_QEMU_HARDDISK"};
  evidence.firm_tokens = {"QEMU", "Bochs BIOS", "QEMU", "plain"};
  evidence.rsmb_tokens = {"", "QEMU", "Standard PC (i440FX + PIIX, 1996)", "pc-i440fx-8.0"};

  QemuFindings f = ProbeQemu(sources, evidence);
  EXPECT_EQ(f.drive_names,
            (std::vector<std::string>{"\\\\.\\PHYSICALDRIVE0\\QEMU HARDDISK", "QEMU DVD-ROM"}));
  EXPECT_EQ(f.registry_keys,
            (std::vector<std::u16string>{
                u"HARDWARE\\DESCRIPTION\\System::SystemBiosVersion: BOCHS  - 1",
                u"HARDWARE\\DESCRIPTION\\System\\BIOS::SystemManufacturer: QEMU"}));
  EXPECT_EQ(f.bios_info, (std::vector<std::string>{
                             "SMBIOSBIOSVersion: rel-1.16.0-0-gd239552ce722-prebuilt.qemu.org"}));
  EXPECT_EQ(f.processes, (std::vector<std::u16string>{u"qemu-ga.exe", u"QEMU-GA.EXE"}));
  EXPECT_EQ(sources.names_asked,
            (std::vector<std::u16string>{u"qemu-ga.exe", u"vdagent.exe", u"vdservice.exe"}));
  EXPECT_EQ(f.pnp_devices,
            (std::vector<std::string>{evidence.pnp_device_ids[0], evidence.pnp_device_ids[2]}));
  EXPECT_EQ(f.signature_scan_firmware, (std::set<std::string>{"Bochs BIOS", "QEMU"}));
  EXPECT_EQ(*f.signature_scan_firmware.begin(), "Bochs BIOS") << "byte-wise order";
  EXPECT_EQ(f.signature_scan_rsmb, (std::set<std::string>{"QEMU"}));
  EXPECT_EQ(sources.calls, (std::vector<std::string>{"drives", "registry", "registry", "registry",
                                                     "registry", "bios", "processes"}));
}

TEST(ProbeQemu, AFailedProcessSearchGivesNoProcesses) {
  FakeQemuSources sources;
  sources.processes = {u"qemu-ga.exe"};
  sources.process_search_works = false;
  EXPECT_TRUE(ProbeQemu(sources, DetectionEvidence{}).processes.empty());
}

}  // namespace
}  // namespace qv::vmdetect
