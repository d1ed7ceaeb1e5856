#include "vmdetect/detection_wmi_win.h"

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

void DetectionWmi::Gather() {
  if (gathered_) return;
  gathered_ = true;
  // The call blocks its script thread: its session goes ahead of queued
  // requests, and on the main thread ahead of every other claim.
  wmi::WmiSession session;
  pnp_ = session.Query(wmi::WmiNamespace::RootCimv2, kPnpDeviceQuery);
  disks_ = session.Query(wmi::WmiNamespace::RootCimv2, kQemuDiskQuery);
  bios_ = session.Query(wmi::WmiNamespace::RootCimv2, kBiosVersionQuery);
}

std::vector<WmiText> DetectionWmi::PnpDeviceIds() {
  Gather();
  std::vector<WmiText> ids;
  for (wmi::WmiRow& row : pnp_) ids.push_back(TextColumn(row, "DeviceID"));
  return ids;
}

std::vector<DiskDriveRow> DetectionWmi::QemuDiskDrives() {
  Gather();
  std::vector<DiskDriveRow> rows;
  for (wmi::WmiRow& row : disks_) {
    rows.push_back({TextColumn(row, "Model"), TextColumn(row, "DeviceID")});
  }
  return rows;
}

std::vector<BiosRow> DetectionWmi::BiosVersions() {
  Gather();
  std::vector<BiosRow> rows;
  for (wmi::WmiRow& row : bios_) {
    rows.push_back({TextColumn(row, "BIOSVersion"), TextColumn(row, "SMBIOSBIOSVersion")});
  }
  return rows;
}

}  // namespace qv::vmdetect
