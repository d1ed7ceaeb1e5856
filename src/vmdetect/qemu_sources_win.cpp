#include "vmdetect/qemu_sources_win.h"

#include <string_view>

#include "desktop/process.h"
#include "desktop/process_win.h"
#include "sysinfo/registry_win.h"
#include "wmi/wmi_session_win.h"

namespace qv::vmdetect {
namespace {

// A column's text when it is text holding a value; a missing column, a null
// or any other kind (an array of texts, say) is no text.
WmiText TextColumn(wmi::WmiRow& row, const char* column) {
  const wmi::WmiValue& value = row[column];
  if (value.tag != wmi::kVtBstr || !value.value) return std::nullopt;
  return std::get<wmi::kText>(*value.value);
}

}  // namespace

std::vector<wmi::WmiRow> DetectionWmi::QueryCimv2(const char16_t* wql) {
  if (!gathered_) {
    gathered_ = true;
    // The call blocks its script thread: its session goes ahead of queued
    // requests, and on the main thread ahead of every other claim.
    wmi::WmiSession session;
    pnp_ = session.Query(wmi::WmiNamespace::RootCimv2, kPnpDeviceQuery);
    disks_ = session.Query(wmi::WmiNamespace::RootCimv2, kQemuDiskQuery);
    bios_ = session.Query(wmi::WmiNamespace::RootCimv2, kBiosVersionQuery);
  }
  const std::u16string_view text(wql);
  if (text == kPnpDeviceQuery) return pnp_;
  if (text == kQemuDiskQuery) return disks_;
  if (text == kBiosVersionQuery) return bios_;
  return {};
}

std::vector<DiskDriveRow> SystemQemuSources::QemuDiskDrives() {
  std::vector<DiskDriveRow> rows;
  for (wmi::WmiRow& row : wmi_.QueryCimv2(kQemuDiskQuery)) {
    rows.push_back({TextColumn(row, "Model"), TextColumn(row, "DeviceID")});
  }
  return rows;
}

std::vector<BiosRow> SystemQemuSources::BiosVersions() {
  std::vector<BiosRow> rows;
  for (wmi::WmiRow& row : wmi_.QueryCimv2(kBiosVersionQuery)) {
    rows.push_back({TextColumn(row, "BIOSVersion"), TextColumn(row, "SMBIOSBIOSVersion")});
  }
  return rows;
}

uint32_t SystemQemuSources::ReadRegistryString(std::u16string_view key_path,
                                               std::u16string_view value_name,
                                               std::u16string& value) {
  return sysinfo::ReadRegistryString(std::u16string(key_path), std::u16string(value_name), value);
}

bool SystemQemuSources::FindProcesses(const WideTable& names, std::vector<std::u16string>& found) {
  const desktop::NameList wanted(names.begin(), names.end());
  desktop::ProcessList entries;
  if (desktop::FindProcessesByNames(desktop::SystemProcesses(), wanted, entries) !=
      desktop::ProcessOpStatus::Ok) {
    return false;
  }
  for (const desktop::ProcessEntry& entry : entries)
    found.emplace_back(desktop::ExeFileName(entry));
  return true;
}

void GatherPnpDeviceIds(DetectionWmi& wmi, std::vector<std::string>& ids) {
  ids.clear();
  for (wmi::WmiRow& row : wmi.QueryCimv2(kPnpDeviceQuery)) {
    if (WmiText id = TextColumn(row, "DeviceID")) ids.push_back(std::move(*id));
  }
}

}  // namespace qv::vmdetect
