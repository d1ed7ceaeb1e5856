#include "lockdown/key_decision.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::lockdown {
namespace {

struct KeyCase {
  std::uint32_t vk;
  bool alt;
  bool ctrl;
  bool block;
  const char* name;
};

// The verdicts written out by hand: every key of the lock under every
// combination of modifiers. Any key not listed here passes.
const KeyCase kCases[] = {
    {0x09, false, false, false, ""},
    {0x09, false, true, false, ""},
    {0x09, true, false, true, "ALT_TAB_KEY"},
    {0x09, true, true, true, "ALT_TAB_KEY"},
    {0x1B, false, false, false, ""},
    {0x1B, false, true, true, "CTRL_ESC_KEY"},
    {0x1B, true, false, true, "ALT_ESC_KEY"},
    {0x1B, true, true, true, "CTRL_ESC_KEY"},  // Ctrl+Alt+Esc
    {0x2C, false, false, true, "PRINT_SCREEN"},
    {0x2C, false, true, true, "PRINT_SCREEN"},
    {0x2C, true, false, true, "PRINT_SCREEN"},
    {0x2C, true, true, true, "PRINT_SCREEN"},
    {0x5B, false, false, true, "WINDOWS_KEY"},
    {0x5B, false, true, true, "WINDOWS_KEY"},
    {0x5B, true, false, true, "WINDOWS_KEY"},
    {0x5B, true, true, true, "WINDOWS_KEY"},
    {0x5C, false, false, true, "WINDOWS_KEY"},
    {0x5C, false, true, true, "WINDOWS_KEY"},
    {0x5C, true, false, true, "WINDOWS_KEY"},
    {0x5C, true, true, true, "WINDOWS_KEY"},
    {0xE7, false, false, true, "VK_PACKET"},
    {0xE7, false, true, true, "VK_PACKET"},
    {0xE7, true, false, true, "VK_PACKET"},
    {0xE7, true, true, true, "VK_PACKET"},
};

// The hand table's verdict for a key and modifiers; a key it does not list
// passes.
KeyCase Expected(std::uint32_t vk, bool alt, bool ctrl) {
  for (const KeyCase& c : kCases)
    if (c.vk == vk && c.alt == alt && c.ctrl == ctrl) return c;
  return {vk, alt, ctrl, false, ""};
}

TEST(DecideKey, EveryRowUnderEveryModifierCombination) {
  for (const KeyCase& c : kCases) {
    const KeyDecision d = DecideKey(c.vk, c.alt, c.ctrl);
    EXPECT_EQ(d.block, c.block) << std::hex << c.vk << " alt=" << c.alt << " ctrl=" << c.ctrl;
    EXPECT_EQ(std::string(d.key_name), c.name)
        << std::hex << c.vk << " alt=" << c.alt << " ctrl=" << c.ctrl;
  }
}

TEST(DecideKey, EveryOtherKeyPassesWhateverTheModifiers) {
  for (std::uint32_t vk = 0; vk <= 0x1FF; ++vk) {
    bool in_table = false;
    for (const KeyCase& c : kCases) in_table |= (c.vk == vk);
    if (in_table) continue;
    for (int mods = 0; mods < 4; ++mods) {
      const KeyDecision d = DecideKey(vk, mods & 1, mods & 2);
      EXPECT_FALSE(d.block) << std::hex << vk;
      EXPECT_TRUE(d.key_name.empty()) << std::hex << vk;
    }
  }
  // Only the low byte is a virtual key: codes above it are not folded onto the table.
  EXPECT_FALSE(DecideKey(0x109, true, false).block);
  EXPECT_FALSE(DecideKey(0x1005B, false, false).block);
  EXPECT_FALSE(DecideKey(0xFFFFFFFFu, true, true).block);
}

}  // namespace
}  // namespace qv::lockdown

namespace qv::lockdown {
namespace {

TEST(DecideKeyEvent, OnlyHookCodeZeroIsDecidedAndCtrlIsReadOnlyForEsc) {
  struct Case {
    int code;
    std::uint32_t vk;
    std::uint32_t flags;
    bool ctrl;
    bool block;
    const char* name;
    int reads;
  };
  const Case cases[] = {
      {0, 0x5B, 0x00, false, true, "WINDOWS_KEY", 0},
      {0, 0x5B, 0x00, true, true, "WINDOWS_KEY", 0},
      {3, 0x5B, 0x00, false, false, "", 0},  // HC_NOREMOVE: passed on even for a Windows key
      {-1, 0x5B, 0x00, false, false, "", 0},
      {1, 0x2C, 0x20, true, false, "", 0},
      {3, 0x1B, 0x00, true, false, "", 0},  // not decided, so not read either
      {0, 0x41, 0x00, true, false, "", 0},  // a key that passes: nothing read
      {0, 0x2C, 0x00, true, true, "PRINT_SCREEN", 0},
      {0, 0xE7, 0x00, true, true, "VK_PACKET", 0},
      {0, 0x09, 0x20, false, true, "ALT_TAB_KEY", 0},
      {0, 0x09, 0x20, true, true, "ALT_TAB_KEY", 0},
      {0, 0x09, 0xFF & ~0x20u, true, false, "", 0},  // every flag but the Alt bit
      {0, 0x1B, 0x00, false, false, "", 1},
      {0, 0x1B, 0x00, true, true, "CTRL_ESC_KEY", 1},
      {0, 0x1B, 0x20, false, true, "ALT_ESC_KEY", 1},
      {0, 0x1B, 0x20, true, true, "CTRL_ESC_KEY", 1},  // Ctrl+Alt+Esc
      {0, 0x11B, 0x00, true, false, "", 0},            // not Esc: only the low byte is a key
  };
  for (const Case& c : cases) {
    int reads = 0;
    const KeyDecision d = DecideKeyEvent(c.code, c.vk, c.flags, [&] {
      ++reads;
      return c.ctrl;
    });
    EXPECT_EQ(d.block, c.block) << c.code << " " << std::hex << c.vk;
    EXPECT_EQ(std::string(d.key_name), c.name) << c.code << " " << std::hex << c.vk;
    EXPECT_EQ(reads, c.reads) << c.code << " " << std::hex << c.vk;
  }
}

// Reading Ctrl for Esc alone changes no verdict: every key, under every Alt
// bit and Ctrl state, gets the hand table's verdict, and only Esc reads.
TEST(DecideKeyEvent, EveryKeyDecidedAsTheTableWithCtrlReadOnlyForEsc) {
  for (std::uint32_t vk = 0; vk <= 0x1FF; ++vk) {
    for (int mods = 0; mods < 4; ++mods) {
      const bool alt = (mods & 1) != 0;
      const bool ctrl = (mods & 2) != 0;
      int reads = 0;
      const KeyDecision d = DecideKeyEvent(0, vk, alt ? kAltDownFlag : 0u, [&] {
        ++reads;
        return ctrl;
      });
      const KeyCase expected = Expected(vk, alt, ctrl);
      EXPECT_EQ(d.block, expected.block) << std::hex << vk << " alt=" << alt << " ctrl=" << ctrl;
      EXPECT_EQ(std::string(d.key_name), expected.name) << std::hex << vk;
      EXPECT_EQ(reads, vk == 0x1Bu ? 1 : 0) << std::hex << vk;
    }
  }
}

}  // namespace
}  // namespace qv::lockdown
