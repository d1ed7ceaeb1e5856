#include "sysinfo/wifi.h"

#include "core/text.h"

namespace qv::sysinfo {

std::vector<WifiConnection> CollectWifiConnections(WlanSource& source) {
  std::vector<WifiConnection> out;
  if (!source.Open()) return out;
  std::vector<WlanInterface> interfaces;
  if (!source.Interfaces(interfaces)) return out;
  for (size_t i = 0; i < interfaces.size(); ++i) {
    const WlanInterface& item = interfaces[i];
    if (item.state != kWlanInterfaceConnected) continue;
    WlanAssociation association;
    if (!source.CurrentConnection(i, association)) continue;
    WifiConnection connection;
    if (item.guid_text) connection.id = core::Utf16ToUtf8(*item.guid_text);
    connection.ssid = SsidBytes(association.ssid.data(), association.ssid_length);
    connection.bssid = association.bssid;
    // Vendor-specific algorithms (0x80000000 and up) read as negative numbers.
    connection.security = static_cast<int32_t>(association.auth_algorithm);
    out.push_back(std::move(connection));
  }
  return out;
}

}  // namespace qv::sysinfo
