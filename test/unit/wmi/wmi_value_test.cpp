#include "wmi/wmi_value.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::wmi {
namespace {

VariantFields Of(uint16_t vt) {
  VariantFields f;
  f.vt = vt;
  return f;
}

TEST(ToWmiValue, AcceptedTypesLandInTheirAlternative) {
  VariantFields i2 = Of(kVtI2);
  i2.i2 = -1;
  WmiValue v = ToWmiValue(i2);
  EXPECT_EQ(v.tag, kVtI2);
  ASSERT_TRUE(v.value);
  ASSERT_EQ(v.value->index(), kShort);
  EXPECT_EQ(std::get<kShort>(*v.value), -1);

  VariantFields i4 = Of(kVtI4);
  i4.i4 = INT32_MIN;  // an unsigned WMI property with its top bit set
  v = ToWmiValue(i4);
  EXPECT_EQ(v.tag, kVtI4);
  ASSERT_EQ(v.value->index(), kLong);
  EXPECT_EQ(std::get<kLong>(*v.value), INT32_MIN);

  VariantFields ui1 = Of(kVtUi1);
  ui1.ui1 = 255;
  v = ToWmiValue(ui1);
  EXPECT_EQ(v.tag, kVtUi1);
  ASSERT_EQ(v.value->index(), kByte);
  EXPECT_EQ(std::get<kByte>(*v.value), 255u);

  VariantFields uint_ = Of(kVtUint);
  uint_.uint_value = 4000000000u;
  v = ToWmiValue(uint_);
  EXPECT_EQ(v.tag, kVtUint);
  ASSERT_EQ(v.value->index(), kUnsigned);
  EXPECT_EQ(std::get<kUnsigned>(*v.value), 4000000000u);

  VariantFields r4 = Of(kVtR4);
  r4.r4 = 1.5f;
  v = ToWmiValue(r4);
  EXPECT_EQ(v.tag, kVtR4);
  ASSERT_EQ(v.value->index(), kSingle);
  EXPECT_EQ(std::get<kSingle>(*v.value), 1.5f);

  VariantFields r8 = Of(kVtR8);
  r8.r8 = -0.25;
  v = ToWmiValue(r8);
  EXPECT_EQ(v.tag, kVtR8);
  ASSERT_EQ(v.value->index(), kDouble);
  EXPECT_EQ(std::get<kDouble>(*v.value), -0.25);
}

TEST(ToWmiValue, TextStopsAtTheFirstNulAndKeepsEveryCharacter) {
  const char16_t text[] = u"C:\\Caf\u00e9\\\u65e5\u672c\0tail";
  VariantFields f = Of(kVtBstr);
  f.bstr = text;
  WmiValue v = ToWmiValue(f);
  EXPECT_EQ(v.tag, kVtBstr);
  ASSERT_TRUE(v.value);
  ASSERT_EQ(v.value->index(), kText);
  EXPECT_EQ(std::get<kText>(*v.value), "C:\\Caf\xc3\xa9\\\xe6\x97\xa5\xe6\x9c\xac");
}

TEST(ToWmiValue, NullBstrGivesEmptyText) {
  WmiValue v = ToWmiValue(Of(kVtBstr));
  EXPECT_EQ(v.tag, kVtBstr);
  ASSERT_TRUE(v.value);
  EXPECT_EQ(std::get<kText>(*v.value), "");
}

TEST(ToWmiValue, EmptyAndNullCarryNoValue) {
  WmiValue empty = ToWmiValue(Of(kVtEmpty));
  EXPECT_EQ(empty.tag, kVtEmpty);
  EXPECT_FALSE(empty.value);
  WmiValue null = ToWmiValue(Of(kVtNull));
  EXPECT_EQ(null.tag, kVtNull);
  EXPECT_FALSE(null.value);
}

TEST(ToWmiValue, RefusedTypesGiveTagZeroWithoutValue) {
  constexpr uint16_t kArray = 0x2000, kByRef = 0x4000;
  const std::vector<uint16_t> refused = {11 /*BOOL*/,
                                         16 /*I1*/,
                                         18 /*UI2*/,
                                         19 /*UI4*/,
                                         20 /*I8*/,
                                         21 /*UI8*/,
                                         22 /*INT*/,
                                         7 /*DATE*/,
                                         13 /*UNKNOWN*/,
                                         9 /*DISPATCH*/,
                                         6 /*CY*/,
                                         14 /*DECIMAL*/,
                                         12 /*VARIANT*/,
                                         kArray | kVtBstr,
                                         kArray | kVtI4,
                                         kByRef | kVtI4,
                                         kByRef | kVtBstr,
                                         kArray | kByRef | kVtUi1,
                                         0x8000 | kVtI4 /*reserved bit*/,
                                         0xFFFF};
  for (uint16_t vt : refused) {
    VariantFields f = Of(vt);
    f.i4 = 7;
    f.i2 = 7;
    WmiValue v = ToWmiValue(f);
    EXPECT_EQ(v.tag, kVtEmpty) << "vt " << vt;
    EXPECT_FALSE(v.value) << "vt " << vt;
  }
}

TEST(ToColumnName, EncodesUpToTheFirstNul) {
  EXPECT_EQ(ToColumnName(u"Description"), "Description");
  const char16_t with_nul[] = u"Na\u00efve\0Ignored";
  EXPECT_EQ(ToColumnName(with_nul), "Na\xc3\xafve");
  EXPECT_EQ(ToColumnName(nullptr), "");
}

TEST(WmiRow, ColumnsAreInByteWiseOrder) {
  WmiRow row;
  row["Name"];
  row["ExecutablePath"];
  row["CommandLine"];
  row["caption"];
  row["EstimatedChargeRemaining"];
  row["BatteryStatus"];
  row["\xc3\x89tat"];  // a non-ASCII first byte sorts after every ASCII name
  std::vector<std::string> names;
  for (const auto& [name, value] : row) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"BatteryStatus", "CommandLine", "EstimatedChargeRemaining",
                                      "ExecutablePath", "Name", "caption", "\xc3\x89tat"}));
}

TEST(WmiRow, IndexingAMissingColumnInsertsADefaultValue) {
  WmiRow row;
  VariantFields f = Of(kVtBstr);
  f.bstr = u"x86 Family";
  row.emplace("Description", ToWmiValue(f));
  const WmiValue& missing = row["Caption"];
  EXPECT_EQ(missing.tag, kVtEmpty);
  EXPECT_FALSE(missing.value);
  EXPECT_EQ(row.size(), 2u);
  EXPECT_EQ(row.count("Caption"), 1u);
  EXPECT_EQ(std::get<kText>(*row["Description"].value), "x86 Family");
}

TEST(WmiRow, CopiesOwnTheirText) {
  WmiRow a;
  VariantFields f = Of(kVtBstr);
  f.bstr = u"first";
  a.emplace("Name", ToWmiValue(f));
  WmiRow b = a;
  std::get<kText>(*a["Name"].value) = "changed";
  EXPECT_EQ(std::get<kText>(*b["Name"].value), "first");
}

}  // namespace
}  // namespace qv::wmi
