#include "vmdetect/evidence.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qv::vmdetect {
namespace {

class FakeFacts : public HostFactsSource {
 public:
  win::NtStatus basic_status = 0;
  uint32_t flags = 0;
  std::vector<bool> system_info_asked;  // native?
  uint32_t record_size_seen = 0;
  uint32_t length_seen = 0;
  // The record as Windows of this width fills it: refused at another size.
  size_t record_size = TargetExtendedBasicInformation::kSize;
  size_t flags_offset = TargetExtendedBasicInformation::kFlagsOffset;

  win::NtStatus QueryProcessBasicInformation(void* record, uint32_t length) override {
    auto* b = static_cast<uint8_t*>(record);
    record_size_seen = LoadLe32(b);
    length_seen = length;
    if (length != record_size) return static_cast<win::NtStatus>(0xC0000004);
    StoreLe32(b + flags_offset, flags);
    return basic_status;
  }
  ApplicationAddressRange ApplicationAddresses(bool native) override {
    system_info_asked.push_back(native);
    return native ? ApplicationAddressRange{0x10000, 0xFFFEFFFF}
                  : ApplicationAddressRange{0x10000, 0x7FFEFFFF};
  }

 private:
  static uint32_t LoadLe32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
  }
  static void StoreLe32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
};

TEST(RecordHostFacts, Wow64FromTheExtendedBasicInformation) {
  FakeFacts source;
  source.flags = 0x2;
  HostFacts facts = RecordHostFacts(source);
  EXPECT_EQ(source.record_size_seen, TargetExtendedBasicInformation::kSize);
  EXPECT_EQ(source.length_seen, TargetExtendedBasicInformation::kSize);
  EXPECT_TRUE(facts.wow64);
  EXPECT_EQ(source.system_info_asked, std::vector<bool>{true});
  EXPECT_EQ(facts.maximum_application_address, 0xFFFEFFFFu);

  source.flags = 0x1;  // protected, not WOW64
  source.system_info_asked.clear();
  EXPECT_FALSE(RecordHostFacts(source).wow64);
  EXPECT_EQ(source.system_info_asked, std::vector<bool>{false});
}

// Each width asks for its own record and reads the flag where that width
// puts it; asked at the other's size, the system refuses (a 32-bit record
// from a 64-bit process read "not WOW64" only by that refusal).
TEST(ReadWow64Flag, EachWidthsRecordAndFlag) {
  using core::PointerWidth;
  struct Case {
    const char* what;
    size_t system_size, system_flags_at;
    bool (*read)(HostFactsSource&);
    bool wow64;
  };
  const Case cases[] = {
      {"32-bit reads a 32-bit record", 32, 28, &ReadWow64Flag<PointerWidth::k32>, true},
      {"64-bit reads a 64-bit record", 64, 56, &ReadWow64Flag<PointerWidth::k64>, true},
      {"32-bit asks a 64-bit system's size wrong", 64, 56, &ReadWow64Flag<PointerWidth::k32>,
       false},
      {"64-bit asks a 32-bit system's size wrong", 32, 28, &ReadWow64Flag<PointerWidth::k64>,
       false},
  };
  for (const Case& c : cases) {
    FakeFacts source;
    source.flags = 0x2;
    source.record_size = c.system_size;
    source.flags_offset = c.system_flags_at;
    EXPECT_EQ(c.read(source), c.wow64) << c.what;
    source.flags = 0x1;
    EXPECT_FALSE(c.read(source)) << c.what << ": protected, not WOW64";
  }
}

TEST(RecordHostFacts, ARefusedRecordMeansPlainSystemInformation) {
  FakeFacts source;
  source.flags = 0x2;
  source.basic_status =
      static_cast<win::NtStatus>(0xC0000004);  // as Wine answers the 32-byte record
  HostFacts facts = RecordHostFacts(source);
  EXPECT_FALSE(facts.wow64);
  EXPECT_EQ(source.system_info_asked, std::vector<bool>{false});
  EXPECT_EQ(facts.maximum_application_address, 0x7FFEFFFFu);
}

}  // namespace
}  // namespace qv::vmdetect
