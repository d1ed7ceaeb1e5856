#include "core/diagnostics.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(StatusLine, LowerCaseHexWithoutLeadingZeros) {
  EXPECT_EQ(core::StatusLine("Failed to initialize security. Error code = 0x", 0x80010119u),
            "Failed to initialize security. Error code = 0x80010119\n");
  EXPECT_EQ(core::StatusLine("x = 0x", 0xABCu), "x = 0xabc\n");
  EXPECT_EQ(core::StatusLine("x = 0x", 0u), "x = 0x0\n");
  EXPECT_EQ(core::StatusLine("x = 0x", 0xFFFFFFFFu), "x = 0xffffffff\n");
}

TEST(ComFallbackText, IDispatchRangeAndUnknown) {
  const struct {
    uint32_t status;
    const char* text;
  } cases[] = {
      {0x80040201u, "IDispatch error #1"},
      {0x8004100Eu, "IDispatch error #3598"},
      {0x8004FFFFu, "IDispatch error #65023"},
      {0x80040200u, "Unknown error 0x80040200"},  // just below the range
      {0x80050000u, "Unknown error 0x80050000"},  // just above it
      {0x8007000Eu, "Unknown error 0x8007000E"},
      {0x1u, "Unknown error 0x1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core::ComFallbackText(c.status), c.text) << std::hex << c.status;
}

TEST(WithoutTrailingLineBreak, RemovesOnlyTheEnd) {
  EXPECT_EQ(core::WithoutTrailingLineBreak("Access is denied.\r\n"), "Access is denied.");
  EXPECT_EQ(core::WithoutTrailingLineBreak("a\r\nb\n"), "a\r\nb");
  EXPECT_EQ(core::WithoutTrailingLineBreak("two breaks\r\n\r\n"), "two breaks\r\n")
      << "only one line break goes";
  EXPECT_EQ(core::WithoutTrailingLineBreak("cr only\r"), "cr only");
  EXPECT_EQ(core::WithoutTrailingLineBreak(""), "");
}

TEST(ComFailureLines, StatusLineThenTheTextOnALineOfItsOwn) {
  EXPECT_EQ(core::ComFailureLines("Could not connect WMI. Error code = 0x", 0x8004100Eu,
                                  "IDispatch error #3598"),
            "Could not connect WMI. Error code = 0x8004100e\nIDispatch error #3598\n");
  EXPECT_EQ(core::ComFailureLines("x = 0x", 5u, "Zugriff verweigert \xc3\xa4"),
            "x = 0x5\nZugriff verweigert \xc3\xa4\n");
  EXPECT_EQ(core::ComFailureLines("x = 0x", 0u, ""), "x = 0x0\n\n")
      << "an empty text keeps its line";
}

}  // namespace
}  // namespace qv
