#include "vmdetect/evidence.h"

#include <cstring>

#include "vmdetect/system_api.h"

namespace qv::vmdetect {

template <core::PointerWidth W>
bool ReadWow64Flag(HostFactsSource& source) {
  using Layout = ExtendedBasicInformationLayout<W>;
  // The size field's high half, on 64-bit, stays 0.
  uint8_t extended[Layout::kSize] = {};
  StoreLe32(extended, Layout::kSize);
  if (source.QueryProcessBasicInformation(extended, Layout::kSize) < 0) return false;
  return (LoadLe32(extended + Layout::kFlagsOffset) & 0x2) != 0;
}

template bool ReadWow64Flag<core::PointerWidth::k32>(HostFactsSource&);
template bool ReadWow64Flag<core::PointerWidth::k64>(HostFactsSource&);

HostFacts RecordHostFacts(HostFactsSource& source) {
  HostFacts facts;
  facts.wow64 = ReadWow64Flag<core::kTargetPointerWidth>(source);

  ApplicationAddressRange range = source.ApplicationAddresses(facts.wow64);
  facts.minimum_application_address = range.minimum;
  facts.maximum_application_address = range.maximum;
  return facts;
}

void GatherPnpDeviceIds(PnpDeviceSource& source, std::vector<std::string>& ids) {
  ids.clear();
  for (WmiText& id : source.PnpDeviceIds()) {
    if (id) ids.push_back(std::move(*id));
  }
}

}  // namespace qv::vmdetect
