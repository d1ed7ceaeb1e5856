// The raw-data queries against the WMI schema Windows documents for their
// classes: each class is asked of the namespace that holds it, for columns it
// has. Wine's WMI lacks some of these classes and accepts any class name, so
// this is where a misspelt class or a swapped namespace shows on every run;
// queries_wintest.cpp asks the service itself.
#include "sysinfo/queries.h"

#include "sysinfo/all_queries.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/text.h"
#include "wmi/wql.h"

namespace qv::sysinfo {
namespace {

struct SchemaClass {
  const char16_t* name;
  wmi::WmiNamespace ns;
  std::set<std::u16string> properties;  // those the add-on reads, as documented
};

const SchemaClass kWindowsSchema[] = {
    {u"Win32_Processor", WmiNamespace::RootCimv2, {u"Description"}},
    {u"Win32_OperatingSystem", WmiNamespace::RootCimv2, {u"Caption"}},
    {u"Win32_ComputerSystemProduct", WmiNamespace::RootCimv2, {u"Name", u"Vendor"}},
    {u"Win32_BIOS", WmiNamespace::RootCimv2, {u"Version", u"SerialNumber", u"SMBIOSBIOSVersion"}},
    {u"Win32_Process", WmiNamespace::RootCimv2, {u"Name", u"ExecutablePath", u"CommandLine"}},
    {u"WmiMonitorConnectionParams",
     WmiNamespace::RootWmi,
     {u"InstanceName", u"VideoOutputTechnology"}},
    {u"WmiMonitorBasicDisplayParams",
     WmiNamespace::RootWmi,
     {u"InstanceName", u"MaxHorizontalImageSize", u"MaxVerticalImageSize"}},
    {u"Win32_LogicalDisk",
     WmiNamespace::RootCimv2,
     {u"Caption", u"FileSystem", u"FreeSpace", u"Size"}},
    {u"Win32_Battery", WmiNamespace::RootCimv2, {u"BatteryStatus", u"EstimatedChargeRemaining"}},
    {u"Win32_NetworkAdapter", WmiNamespace::RootCimv2, {u"NetConnectionID", u"GUID"}},
};

const SchemaClass* FindClass(std::u16string_view name) {
  for (const SchemaClass& c : kWindowsSchema)
    if (core::EqualsIgnoreAsciiCase(name, std::u16string_view(c.name))) return &c;
  return nullptr;
}

TEST(RawDataQueries, AskEachClassOfItsNamespaceForColumnsItHas) {
  for (const RawDataQuery& query : testing::kRawDataQueries) {
    const std::string text = core::Utf16ToUtf8(query.wql);
    const auto select = wmi::ParseWqlSelect(query.wql);
    ASSERT_TRUE(select) << text;
    const SchemaClass* schema = FindClass(select->class_name);
    ASSERT_NE(schema, nullptr) << "no such class: " << text;
    EXPECT_EQ(query.ns, schema->ns) << "asked of the wrong namespace: " << text;
    for (const std::u16string& column : select->columns) {
      bool known = false;
      for (const std::u16string& p : schema->properties)
        known = known ||
                core::EqualsIgnoreAsciiCase(std::u16string_view(column), std::u16string_view(p));
      EXPECT_TRUE(known) << "no such column " << core::Utf16ToUtf8(column) << ": " << text;
    }
  }
}

TEST(RawDataQueries, EveryClassOfTheSchemaIsAsked) {
  std::set<std::u16string> asked;
  for (const RawDataQuery& query : testing::kRawDataQueries)
    asked.insert(
        core::AsciiLowered(std::u16string_view(wmi::ParseWqlSelect(query.wql)->class_name)));
  for (const SchemaClass& c : kWindowsSchema)
    EXPECT_EQ(asked.count(core::AsciiLowered(std::u16string_view(c.name))), 1u)
        << core::Utf16ToUtf8(c.name);
}

}  // namespace
}  // namespace qv::sysinfo
