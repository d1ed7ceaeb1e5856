#include "vmdetect/detection_wmi_win.h"

#include <iterator>
#include <memory>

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
  // requests, and on the main thread ahead of every other claim. The three
  // queries share one session when it opens; one whose opening failed is
  // closed and the next query opens its own (and reports its own failure),
  // while a session that went without for want of time (a missed turn, or
  // an opening or connect past its budget, whose thread still holds the
  // turn) ends the call's WMI: a second claim would wait its whole bound for
  // nothing.
  std::vector<wmi::WmiRow>* const results[] = {&pnp_, &disks_, &bios_};
  const char16_t* const queries[] = {kPnpDeviceQuery, kQemuDiskQuery, kBiosVersionQuery};
  std::unique_ptr<wmi::WmiSession> session;
  for (size_t i = 0; i < std::size(queries); ++i) {
    if (!session) session = std::make_unique<wmi::WmiSession>();
    *results[i] = session->Query(wmi::WmiNamespace::RootCimv2, queries[i]);
    if (session->timed_out()) break;
    // Closed before the next opens: a session holds the turn until it closes.
    if (!session->ready()) session.reset();
  }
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
