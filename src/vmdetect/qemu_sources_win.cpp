#include "vmdetect/qemu_sources_win.h"

#include "desktop/process.h"
#include "desktop/process_win.h"
#include "sysinfo/registry_win.h"
#include "wmi/wmi_session_win.h"

namespace qv::vmdetect {
namespace {

// Each use opens and closes its own session on this thread.
std::vector<wmi::WmiRow> QueryCimv2(const char16_t* wql) {
  wmi::WmiSession session;
  return session.Query(wmi::WmiNamespace::RootCimv2, wql);
}

// A column's text when it is text holding a value; a missing column, a null
// or any other kind (an array of texts, say) is no text.
WmiText TextColumn(wmi::WmiRow& row, const char* column) {
  const wmi::WmiValue& value = row[column];
  if (value.tag != wmi::kVtBstr || !value.value) return std::nullopt;
  return std::get<wmi::kText>(*value.value);
}

}  // namespace

std::vector<DiskDriveRow> SystemQemuSources::QemuDiskDrives() {
  std::vector<DiskDriveRow> rows;
  for (wmi::WmiRow& row :
       QueryCimv2(u"SELECT Model, DeviceID FROM Win32_DiskDrive WHERE Model LIKE '%QEMU%'")) {
    rows.push_back({TextColumn(row, "Model"), TextColumn(row, "DeviceID")});
  }
  return rows;
}

std::vector<BiosRow> SystemQemuSources::BiosVersions() {
  std::vector<BiosRow> rows;
  for (wmi::WmiRow& row : QueryCimv2(u"SELECT BIOSVersion, SMBIOSBIOSVersion FROM Win32_Bios")) {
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
  if (desktop::FindProcessesByNames(desktop::win::SystemProcesses(), wanted, entries) !=
      desktop::ProcessOpStatus::Ok) {
    return false;
  }
  for (const desktop::ProcessEntry& entry : entries)
    found.emplace_back(desktop::ExeFileName(entry));
  return true;
}

void GatherPnpDeviceIds(std::vector<std::string>& ids) {
  ids.clear();
  for (wmi::WmiRow& row : QueryCimv2(u"SELECT DeviceID FROM Win32_PnPEntity")) {
    if (WmiText id = TextColumn(row, "DeviceID")) ids.push_back(std::move(*id));
  }
}

}  // namespace qv::vmdetect
