#include "vmdetect/evidence.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qv::vmdetect {
namespace {

class FakeFacts : public SystemFactsSource {
 public:
  NtStatus basicStatus = 0;
  uint32_t flags = 0;
  NtStatus versionStatus = 0;
  uint32_t major = 10;
  std::vector<bool> systemInfoAsked;  // native?
  uint32_t recordSizeSeen = 0;
  uint32_t lengthSeen = 0;
  uint32_t versionSizeSeen = 0;
  int debugRequests = 0;

  NtStatus QueryProcessBasicInformation(void* record, uint32_t length) override {
    auto* b = static_cast<uint8_t*>(record);
    recordSizeSeen = LoadLe32(b);
    lengthSeen = length;
    StoreLe32(b + 28, flags);
    return basicStatus;
  }
  ApplicationAddressRange SystemInfo(bool native) override {
    systemInfoAsked.push_back(native);
    return native ? ApplicationAddressRange{0x10000, 0xFFFEFFFF}
                  : ApplicationAddressRange{0x10000, 0x7FFEFFFF};
  }
  NtStatus GetVersion(OsVersionRecord* version) override {
    versionSizeSeen = version->size;
    version->majorVersion = major;  // written even by a call that then fails
    version->buildNumber = 2600;
    return versionStatus;
  }
  void EnableDebugPrivilege() override { ++debugRequests; }

 private:
  static uint32_t LoadLe32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
  }
  static void StoreLe32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
};

TEST(RecordSystemFacts, Wow64FromTheExtendedBasicInformation) {
  FakeFacts source;
  source.flags = 0x2;
  SystemFacts facts = RecordSystemFacts(source);
  EXPECT_EQ(source.recordSizeSeen, 32u);
  EXPECT_EQ(source.lengthSeen, 32u);
  EXPECT_TRUE(facts.wow64);
  EXPECT_EQ(source.systemInfoAsked, std::vector<bool>{true});
  EXPECT_EQ(facts.maximumApplicationAddress, 0xFFFEFFFFu);

  source.flags = 0x1;  // protected, not WOW64
  source.systemInfoAsked.clear();
  EXPECT_FALSE(RecordSystemFacts(source).wow64);
  EXPECT_EQ(source.systemInfoAsked, std::vector<bool>{false});
}

TEST(RecordSystemFacts, ARefusedRecordMeansPlainSystemInformation) {
  FakeFacts source;
  source.flags = 0x2;
  source.basicStatus = static_cast<NtStatus>(0xC0000004);  // as Wine answers the 32-byte record
  SystemFacts facts = RecordSystemFacts(source);
  EXPECT_FALSE(facts.wow64);
  EXPECT_EQ(source.systemInfoAsked, std::vector<bool>{false});
  EXPECT_EQ(facts.maximumApplicationAddress, 0x7FFEFFFFu);
}

TEST(RecordSystemFacts, DebugPrivilegeOnlyBelowMajorVersionSix) {
  struct Case {
    uint32_t major;
    NtStatus status;
    int requests;
    uint32_t recordedMajor;
  };
  const Case cases[] = {{5, 0, 1, 5},
                        {4, 0, 1, 4},
                        {6, 0, 0, 6},
                        {10, 0, 0, 10},
                        {5, static_cast<NtStatus>(0xC0000001), 0, 0}};
  for (const Case& c : cases) {
    FakeFacts source;
    source.major = c.major;
    source.versionStatus = c.status;
    SystemFacts facts = RecordSystemFacts(source);
    EXPECT_EQ(source.versionSizeSeen, 276u);
    EXPECT_EQ(source.debugRequests, c.requests) << c.major;
    EXPECT_EQ(facts.debugPrivilegeRequested, c.requests == 1);
    EXPECT_EQ(facts.version.majorVersion, c.recordedMajor);
    EXPECT_EQ(facts.version.size, 276u);
    if (c.status < 0) {
      EXPECT_EQ(facts.version.buildNumber, 0u) << "a failed query leaves a zeroed record";
    }
  }
}

TEST(DetectionEvidence, EachCallStartsEmptyAndLeavesOnlyThePciList) {
  DetectionEvidence evidence;
  evidence.pciEntries = {{0x80EE, u"VEN_80EE"}};
  evidence.pnpDeviceIds = {"ROOT\\VBOX"};
  evidence.firmTokens = {"a"};
  evidence.rsmbTokens = {"b"};
  evidence.EndCall();
  EXPECT_EQ(evidence.pciEntries.size(), 1u);
  EXPECT_TRUE(evidence.pnpDeviceIds.empty());
  EXPECT_TRUE(evidence.firmTokens.empty());
  EXPECT_TRUE(evidence.rsmbTokens.empty());
  EXPECT_EQ(evidence.firmTokens.capacity(), 0u) << "the token storage is released";
  evidence.pnpDeviceIds = {"x"};
  evidence.BeginCall();
  EXPECT_TRUE(evidence.pciEntries.empty());
  EXPECT_TRUE(evidence.pnpDeviceIds.empty());
}

}  // namespace
}  // namespace qv::vmdetect
