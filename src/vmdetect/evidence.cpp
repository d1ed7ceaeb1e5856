#include "vmdetect/evidence.h"

#include <cstring>

#include "vmdetect/system_api.h"

namespace qv::vmdetect {

void DetectionEvidence::BeginCall() {
  pciEntries.clear();
  pnpDeviceIds.clear();
  firmTokens.clear();
  rsmbTokens.clear();
}

void DetectionEvidence::EndCall() {
  pnpDeviceIds.clear();
  std::vector<std::string>().swap(firmTokens);
  std::vector<std::string>().swap(rsmbTokens);
}

DetectionEvidence& DetectionEvidence::Current() {
  static DetectionEvidence store;
  return store;
}

SystemFacts& SystemFacts::Current() {
  static SystemFacts facts;
  return facts;
}

SystemFacts RecordSystemFacts(SystemFactsSource& source) {
  SystemFacts facts;

  // The extended basic information: its size first, the flags word at byte
  // 28, bit 1 of which says WOW64.
  uint8_t extended[32] = {};
  StoreLe32(extended, sizeof extended);
  if (source.QueryProcessBasicInformation(extended, sizeof extended) >= 0) {
    facts.wow64 = (LoadLe32(extended + 28) & 0x2) != 0;
  }

  ApplicationAddressRange range = source.SystemInfo(facts.wow64);
  facts.minimumApplicationAddress = range.minimum;
  facts.maximumApplicationAddress = range.maximum;

  std::memset(&facts.version, 0, sizeof facts.version);
  facts.version.size = sizeof(OsVersionRecord);
  if (source.GetVersion(&facts.version) < 0) {
    std::memset(&facts.version, 0, sizeof facts.version);
    facts.version.size = sizeof(OsVersionRecord);
  } else if (facts.version.majorVersion < 6) {
    source.EnableDebugPrivilege();
    facts.debugPrivilegeRequested = true;
  }
  return facts;
}

}  // namespace qv::vmdetect
