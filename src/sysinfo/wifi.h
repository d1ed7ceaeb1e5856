// The connected wireless interfaces as the WLAN service reports them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sysinfo/raw_data.h"

namespace qv::sysinfo {

constexpr uint32_t kWlanInterfaceConnected = 1;

struct WlanInterface {
  // The interface GUID as braced text, or none when it could not be formatted.
  std::optional<std::u16string> guid_text;
  uint32_t state = 0;
};

struct WlanAssociation {
  std::array<uint8_t, 32> ssid{};
  uint32_t ssid_length = 0;
  std::array<uint8_t, 6> bssid{};
  uint32_t auth_algorithm = 0;  // DOT11_AUTH_ALGORITHM
};

// The WLAN client of one request: opened once, then its interfaces in list
// order and the current connection of one of them.
class WlanSource {
 public:
  virtual ~WlanSource() = default;
  virtual bool Open() = 0;
  virtual bool Interfaces(std::vector<WlanInterface>& out) = 0;
  virtual bool CurrentConnection(size_t index, WlanAssociation& out) = 0;
};

// One record per connected interface whose connection can be read, in
// interface order; nothing when the service, the list or every query fails.
std::vector<WifiConnection> CollectWifiConnections(WlanSource& source);

}  // namespace qv::sysinfo
