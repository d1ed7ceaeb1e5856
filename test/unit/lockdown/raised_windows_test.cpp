#include "lockdown/raised_windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::lockdown {
namespace {

using Windows = std::vector<std::uint32_t>;

TEST(RaisedWindows, TakesEveryWindowRaisedWhateverTheReferenceIsByThen) {
  struct Case {
    const char* what;
    Windows raised;
    std::uint32_t reference;
    Windows taken;
  };
  const Case cases[] = {
      {"nothing raised, no reference", {}, 0, {}},
      {"nothing raised: the reference still leaves the band", {}, 7, {7}},
      {"reference reset to 0", {7}, 0, {7}},
      {"reference naming another window", {7}, 0x7ffffff0, {7, 0x7ffffff0}},
      {"reference moved to another raised window", {7, 9}, 9, {7, 9}},
      {"raised again: once, as the one raised last", {7, 9, 7}, 9, {9, 7}},
      {"0 names no window", {0, 7, 0}, 0, {7}},
  };
  for (const Case& c : cases) {
    RaisedWindows raised;
    for (std::uint32_t w : c.raised) EXPECT_EQ(raised.Add(w), 0u) << c.what;
    EXPECT_EQ(raised.TakeWith(c.reference), c.taken) << c.what;
    EXPECT_EQ(raised.TakeWith(0), Windows{}) << c.what << ": taken once";
  }
}

TEST(RaisedWindows, StaysBoundedDroppingTheWindowRaisedLongestAgo) {
  // The bound the README states.
  EXPECT_EQ(RaisedWindows::kCapacity, 8u);
  RaisedWindows raised;
  for (std::uint32_t w = 1; w <= RaisedWindows::kCapacity; ++w) EXPECT_EQ(raised.Add(w), 0u);
  // Window 1 raised again: 2 is now the oldest.
  EXPECT_EQ(raised.Add(1), 0u);
  EXPECT_EQ(raised.Add(100), 2u);
  EXPECT_EQ(raised.Add(101), 3u);
  Windows expected;
  for (std::uint32_t w = 4; w <= RaisedWindows::kCapacity; ++w) expected.push_back(w);
  expected.insert(expected.end(), {1, 100, 101});
  EXPECT_EQ(raised.TakeWith(101), expected);
}

TEST(RaisedWindows, TheWindowRaisedLastIsNeverTheOneDropped) {
  RaisedWindows raised;
  // Two references taking turns, among many others raised once each.
  for (std::uint32_t round = 0; round < 100; ++round) {
    const std::uint32_t current = round % 2 == 0 ? 1 : 2;
    EXPECT_NE(raised.Add(current), current);
    EXPECT_NE(raised.Add(1000 + round), current);
    EXPECT_NE(raised.Add(current), current);
  }
  const Windows taken = raised.TakeWith(0);
  EXPECT_EQ(taken.size(), RaisedWindows::kCapacity);
  EXPECT_EQ(taken.back(), 2u) << "the reference raised last";
}

}  // namespace
}  // namespace qv::lockdown
