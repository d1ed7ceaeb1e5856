#include "vmdetect/evidence.h"

#include <cstring>

#include "vmdetect/system_api.h"

namespace qv::vmdetect {

HostFacts RecordHostFacts(HostFactsSource& source) {
  HostFacts facts;

  // The extended basic information: its size first, the flags word at byte
  // 28, bit 1 of which says WOW64.
  uint8_t extended[32] = {};
  StoreLe32(extended, sizeof extended);
  if (source.QueryProcessBasicInformation(extended, sizeof extended) >= 0) {
    facts.wow64 = (LoadLe32(extended + 28) & 0x2) != 0;
  }

  ApplicationAddressRange range = source.ApplicationAddresses(facts.wow64);
  facts.minimum_application_address = range.minimum;
  facts.maximum_application_address = range.maximum;

  std::memset(&facts.version, 0, sizeof facts.version);
  facts.version.size = sizeof(OsVersionRecord);
  if (source.GetVersion(&facts.version) < 0) {
    std::memset(&facts.version, 0, sizeof facts.version);
    facts.version.size = sizeof(OsVersionRecord);
  }
  return facts;
}

void GatherPnpDeviceIds(PnpDeviceSource& source, std::vector<std::string>& ids) {
  ids.clear();
  for (WmiText& id : source.PnpDeviceIds()) {
    if (id) ids.push_back(std::move(*id));
  }
}

}  // namespace qv::vmdetect
