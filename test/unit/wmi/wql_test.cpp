#include "wmi/wql.h"

#include <gtest/gtest.h>

namespace qv::wmi {
namespace {

struct ParseCase {
  const char* what;
  std::u16string wql;
  bool parses;
  std::u16string class_name;
  std::vector<std::u16string> columns;
};

TEST(ParseWqlSelect, ReadsTheClassAndTheColumns) {
  const ParseCase cases[] = {
      {"one column",
       u"SELECT Description FROM Win32_processor",
       true,
       u"Win32_processor",
       {u"Description"}},
      {"columns in order, spaces trimmed",
       u"SELECT Name ,Vendor,  Size FROM C",
       true,
       u"C",
       {u"Name", u"Vendor", u"Size"}},
      {"keywords in any case, a WHERE clause",
       u"select GUID from x where GUID IS NOT NULL",
       true,
       u"x",
       {u"GUID"}},
      {"all columns", u"SELECT * FROM Win32_Bios", true, u"Win32_Bios", {u"*"}},
      {"surrounding space", u"  SELECT a FROM b  ", true, u"b", {u"a"}},
      {"a column named like a keyword's tail", u"SELECT FROMx FROM b", true, u"b", {u"FROMx"}},
      {"no SELECT", u"SELEKT a FROM b", false, u"", {}},
      {"no FROM", u"SELECT a b", false, u"", {}},
      {"no class", u"SELECT a FROM ", false, u"", {}},
      {"an empty column", u"SELECT a,, b FROM c", false, u"", {}},
      {"no columns", u"SELECT FROM c", false, u"", {}},
      {"two words for a class", u"SELECT a FROM b c", false, u"", {}},
  };
  for (const ParseCase& c : cases) {
    const auto parsed = ParseWqlSelect(c.wql);
    ASSERT_EQ(parsed.has_value(), c.parses) << c.what;
    if (!parsed) continue;
    EXPECT_EQ(parsed->class_name, c.class_name) << c.what;
    EXPECT_EQ(parsed->columns, c.columns) << c.what;
  }
}

}  // namespace
}  // namespace qv::wmi
