// The WQL texts detectVM sends, against this machine's WMI service.
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"
#include "vmdetect/detection_wmi_win.h"
#include "wmi/service_checks_win.h"

namespace qv::vmdetect {
namespace {

using wmi::testing::Accepted;
using wmi::testing::MissingFromSchema;
using wmi::testing::UnderWine;

constexpr const char16_t* kDetectionQueries[] = {kQemuDiskQuery, kBiosVersionQuery,
                                                 kPnpDeviceQuery};

TEST(DetectionWql, TheWmiServiceAcceptsEveryText) {
  for (const char16_t* wql : kDetectionQueries)
    EXPECT_TRUE(Accepted(wmi::WmiNamespace::RootCimv2, wql)) << Utf16ToUtf8(wql);
}

// Wine's WMI answers an unknown class with no rows rather than an error, so
// the class lookup tells a misspelt class apart there. Wine 8's Win32_BIOS
// has no BIOSVersion; under Wine that one gap is allowed, on Windows none is.
TEST(DetectionWql, TheServiceKnowsEveryClassAndColumn) {
  for (const char16_t* wql : kDetectionQueries) {
    std::vector<std::string> missing = MissingFromSchema(wmi::WmiNamespace::RootCimv2, wql);
    if (UnderWine() && missing == std::vector<std::string>{"Win32_Bios.BIOSVersion"}) continue;
    EXPECT_TRUE(missing.empty()) << Utf16ToUtf8(wql) << ": " << (missing.empty() ? "" : missing[0]);
  }
  // The lookup can fail: a misspelt class or column is not known.
  EXPECT_EQ(MissingFromSchema(wmi::WmiNamespace::RootCimv2, u"SELECT DeviceID FROM Win32_PnPEntit"),
            std::vector<std::string>{"class Win32_PnPEntit"});
  EXPECT_EQ(
      MissingFromSchema(wmi::WmiNamespace::RootCimv2, u"SELECT DeviceId2 FROM Win32_PnPEntity"),
      std::vector<std::string>{"Win32_PnPEntity.DeviceId2"});
}

TEST(DetectionWql, TheTextsAsTheyAreSent) {
  // What the service accepts but would answer differently (a pattern, a column).
  EXPECT_EQ(std::u16string(kQemuDiskQuery),
            u"SELECT Model, DeviceID FROM Win32_DiskDrive WHERE Model LIKE '%QEMU%'");
  EXPECT_EQ(std::u16string(kBiosVersionQuery),
            u"SELECT BIOSVersion, SMBIOSBIOSVersion FROM Win32_Bios");
  EXPECT_EQ(std::u16string(kPnpDeviceQuery), u"SELECT DeviceID FROM Win32_PnPEntity");
}

}  // namespace
}  // namespace qv::vmdetect
