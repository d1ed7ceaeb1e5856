#include "sysinfo/cpu_brand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sysinfo/raw_data.h"

namespace qv::sysinfo {
namespace {

// A processor whose brand leaves hold the given 48 bytes.
struct FakeProcessor final : system::ProcessorIdentification {
  FakeProcessor(uint32_t highest_leaf, const char* text) : highest(highest_leaf) {
    std::strncpy(brand, text, sizeof brand);
  }
  uint32_t highest;
  char brand[48] = {};
  std::vector<uint32_t> leaves;
  system::CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) override {
    EXPECT_EQ(subleaf, 0u);
    leaves.push_back(leaf);
    system::CpuidRegisters r;
    if (leaf == 0x80000000u) {
      r.eax = highest;
    } else if (leaf >= 0x80000002u && leaf <= 0x80000004u) {
      std::memcpy(&r, brand + 16 * (leaf - 0x80000002u), 16);
    }
    return r;
  }
};

std::optional<std::string> BrandOf(FakeProcessor& p) { return ProcessorBrand(p); }

TEST(ProcessorBrand, FullBrandKeepsLeadingAndTrailingSpaces) {
  FakeProcessor p(0x80000008u, "   Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz  ");
  EXPECT_EQ(BrandOf(p),
            std::optional<std::string>("   Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz  "));
}

TEST(ProcessorBrand, AllFortyEightBytesWithoutNul) {
  FakeProcessor p(0x80000004u, "");
  std::memset(p.brand, 'x', sizeof p.brand);
  EXPECT_EQ(BrandOf(p), std::optional<std::string>(std::string(48, 'x')));
}

TEST(ProcessorBrand, OnlyTheLeavesTheProcessorHas) {
  FakeProcessor two(0x80000002u, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(BrandOf(two), std::optional<std::string>("ABCDEFGHIJKLMNOP"));
  FakeProcessor three(0x80000003u, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(BrandOf(three), std::optional<std::string>("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
}

TEST(ProcessorBrand, NoBrandLeaves) {
  FakeProcessor low(0x80000001u, "ignored");
  EXPECT_EQ(BrandOf(low), std::nullopt);
  FakeProcessor none(0x0000000Du, "ignored");  // no extended leaves at all
  EXPECT_EQ(BrandOf(none), std::nullopt);
  EXPECT_EQ(none.leaves, (std::vector<uint32_t>{0x80000000u}));
}

TEST(ProcessorBrand, AHugeHighestLeafEndsAfterTheBrand) {
  FakeProcessor p(0xFFFFFFFFu, "Brand");
  EXPECT_EQ(BrandOf(p), std::optional<std::string>("Brand"));
  EXPECT_EQ(p.leaves.back(), 0x80000004u);
}

TEST(RawData, SsidAndScale) {
  const uint8_t ssid[32] = {'h', 'o', 0,  'm', 'e', 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                            12,  13,  14, 15,  16,  17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
  EXPECT_EQ(SsidBytes(ssid, 5), std::string("ho\0me", 5));
  EXPECT_EQ(SsidBytes(ssid, 32).size(), 32u);
  EXPECT_EQ(SsidBytes(ssid, 200).size(), 32u);  // never past the SSID field
  EXPECT_EQ(SsidBytes(ssid, 0), "");
  EXPECT_EQ(ScaleFromDpi(96), 1.0);
  EXPECT_EQ(ScaleFromDpi(120), 1.25);
  EXPECT_EQ(ScaleFromDpi(144), 1.5);
  EXPECT_DOUBLE_EQ(ScaleFromDpi(100), 100.0 / 96.0);
}

}  // namespace
}  // namespace qv::sysinfo
