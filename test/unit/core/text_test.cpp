#include "core/text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct EncodeCase {
  const char* what;
  std::u16string utf16;
  std::string utf8;
};

TEST(Utf16ToUtf8, EncodesEveryKindOfCodePoint) {
  const EncodeCase cases[] = {
      {"empty", u"", ""},
      {"ascii path", u"C:\\Windows\\explorer.exe", "C:\\Windows\\explorer.exe"},
      {"accented", u"caf\u00e9", "caf\xc3\xa9"},
      {"two-byte upper edge", u"\u07ff", "\xdf\xbf"},
      {"three-byte lower edge", u"\u0800", "\xe0\xa0\x80"},
      {"non-Latin", u"\u6587\u4ef6.txt", "\xe6\x96\x87\xe4\xbb\xb6.txt"},
      {"surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
      {"highest code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      {"lone high surrogate", std::u16string{u'a', char16_t(0xD800), u'b'},
       "a\xef\xbf\xbd"
       "b"},
      {"lone low surrogate", std::u16string{char16_t(0xDC00)}, "\xef\xbf\xbd"},
      {"high surrogate at the end", std::u16string{u'x', char16_t(0xDBFF)}, "x\xef\xbf\xbd"},
      {"reversed pair", std::u16string{char16_t(0xDC00), char16_t(0xD800)},
       "\xef\xbf\xbd\xef\xbf\xbd"},
      {"embedded NUL kept", std::u16string{u'a', u'\0', u'b'}, std::string("a\0b", 3)},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(core::Utf16ToUtf8(c.utf16), c.utf8) << c.what;
  }
}

TEST(AsciiFolding, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(core::EqualsIgnoreAsciiCase("EXPLORER.EXE", "explorer.exe"));
  EXPECT_TRUE(core::EqualsIgnoreAsciiCase(u"Node.EXE", u"node.exe"));
  EXPECT_FALSE(core::EqualsIgnoreAsciiCase("explorer.exe", "explorer.ex"));
  EXPECT_FALSE(core::EqualsIgnoreAsciiCase("@", "`"));  // neighbours of A and a are not letters
  EXPECT_FALSE(core::EqualsIgnoreAsciiCase("[", "{"));
  // No Unicode folding: É (U+00C9) and é (U+00E9) stay different.
  EXPECT_FALSE(core::EqualsIgnoreAsciiCase(u"\u00c9", u"\u00e9"));
  EXPECT_EQ(core::AsciiLowered("C:\\WINDOWS\\Caf\xc3\x89"), "c:\\windows\\caf\xc3\x89");
  EXPECT_EQ(core::AsciiLowered(u"AZaz@[\u00c9"), u"azaz@[\u00c9");
}

}  // namespace
}  // namespace qv
